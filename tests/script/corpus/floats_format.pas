program FloatsFormat;
{ FloatToStr over magnitudes and signs, and Str with widths and decimals in a table. }
var
  values: array[1..8] of Double;
  i: Integer;
  s, line: string;
begin
  values[1] := 0;
  values[2] := -0.5;
  values[3] := 123.456;
  values[4] := 1e-7;
  values[5] := 98765.4321;
  values[6] := -1e15;
  values[7] := 2 / 3;
  values[8] := 1e100;
  for i := 1 to 8 do
  begin
    line := FloatToStr(values[i]);
    Str(values[i]:0:3, s);
    line := line + ' | ' + s;
    Str(values[i]:14, s);
    line := line + ' | ' + s;
    AddMsgDebug(line);
  end;
end.
