program OpenArrayStringsReals;
{ Open arrays of strings, Char, Double and Boolean from constructors and static arrays:
  Concat-like joins, StringOfChar padding, UpCase, Max/Min over reals, Str with width and
  decimals, and BoolToStr of a table. }
var
  names: array[0..3] of string;
  temps: array[1..5] of Double;
  i: Integer;

function Pad(const items: array of string; width: Integer): string;
var
  i: Integer;
begin
  Result := '';
  for i := 0 to High(items) do
    Result := Result + items[i] + StringOfChar('.', width - Length(items[i])) + '|';
end;

function Initials(const words: array of string): string;
var
  i: Integer;
begin
  Result := '';
  for i := 0 to High(words) do
    if Length(words[i]) > 0 then Result := Result + UpCase(words[i][1]);
end;

function Range(const xs: array of Double): string;
var
  i: Integer;
  lo, hi: Double;
  s1, s2: string;
begin
  lo := xs[0];
  hi := xs[0];
  for i := 1 to High(xs) do
  begin
    lo := Min(lo, xs[i]);
    hi := Max(hi, xs[i]);
  end;
  Str(lo:8:2, s1);
  Str(hi:0:3, s2);
  Result := s1 + ' .. ' + s2;
end;

function AllTrue(const flags: array of Boolean): Boolean;
var
  i: Integer;
begin
  Result := True;
  for i := 0 to High(flags) do
    Result := Result and flags[i];
end;

function Letters(const cs: array of Char): string;
var
  i: Integer;
begin
  Result := '';
  for i := High(cs) downto 0 do
    Result := Result + cs[i];
end;

begin
  names[0] := 'ada';
  names[1] := 'brian';
  names[2] := 'grace';
  names[3] := 'ken';
  AddMsgDebug(Pad(names, 7));
  AddMsgDebug(Pad(['x', 'long one', ''], 4));
  AddMsgDebug(Initials(names) + ' ' + Initials(['free', 'pascal', '', 'mode']));
  temps[1] := 21.5;
  temps[2] := -3.25;
  temps[3] := 17;
  temps[4] := 30.125;
  temps[5] := 0;
  AddMsgDebug(Range(temps));
  AddMsgDebug(Range([1, 2.5, -0.5]));
  AddMsgDebug(BoolToStr(AllTrue([True, 1 < 2, 'a' < 'b']), True) + ' ' +
    BoolToStr(AllTrue([True, False]), True) + ' ' + BoolToStr(AllTrue([]), True));
  AddMsgDebug(Letters(['a', 'b', 'c']) + ' ' + Letters([]));
  for i := 0 to 3 do
    names[i] := UpperCase(names[i]);
  AddMsgDebug(Concat(names[0], '-', names[3]) + ' ' + Pad(names, 6));
end.
