program ValLoop;
{ Val over a list of texts: numbers summed, the first bad character reported. }
const
  Texts: array[1..7] of string = ('10', '-3', ' 42', '7x', '', '$10', '1e3');
var
  i, v, code, sum: Integer;
  d: Double;
begin
  sum := 0;
  for i := Low(Texts) to High(Texts) do
  begin
    Val(Texts[i], v, code);
    if code = 0 then
      sum := sum + v
    else
      AddMsgDebug('"' + Texts[i] + '" bad at ' + IntToStr(code));
  end;
  AddMsgDebug('sum ' + IntToStr(sum));
  Val('1e3', d, code);
  AddMsgDebug(FloatToStr(d) + ' ' + IntToStr(code));
end.
