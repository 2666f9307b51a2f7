program NestedStringsArrays;
{ Nested routines that change the enclosing routine's strings, dynamic arrays and records. }
type
  TStats = record
    Count: Integer;
    Total: Int64;
  end;

procedure Collect(n: Integer);
var
  text: string;
  values: array of Integer;
  stats: TStats;

  procedure Push(v: Integer);
  begin
    SetLength(values, Length(values) + 1);
    values[High(values)] := v;
    stats.Count := stats.Count + 1;
    stats.Total := stats.Total + v;
    if text <> '' then text := text + ',';
    text := text + IntToStr(v);
  end;

  function Describe: string;
  begin
    Result := text + ' (' + IntToStr(stats.Count) + ' values, sum ' + IntToStr(stats.Total) + ')';
  end;

var
  i: Integer;
begin
  text := '';
  stats.Count := 0;
  stats.Total := 0;
  for i := 1 to n do
    if i mod 2 = 1 then Push(i * i);
  AddMsgDebug(Describe);
  AddMsgDebug(IntToStr(Length(values)) + ' ' + IntToStr(values[0]) + ' ' + IntToStr(values[High(values)]));
end;

begin
  Collect(9);
  Collect(1);
end.
