program PowerMaxMin;
{ Power, Max and Min over integers and reals. }
var
  a, b: Integer;
  x, y: Double;
  big: Int64;
begin
  AddMsgDebug(FloatToStr(Power(2, 10)) + ' ' + FloatToStr(Power(2.5, 0.5)) + ' ' +
    FloatToStr(Power(-8, 3)) + ' ' + FloatToStr(Power(4, -1)) + ' ' + FloatToStr(Power(0, 0)));
  a := 3;
  b := 7;
  AddMsgDebug(IntToStr(Max(a, b)) + ' ' + IntToStr(Min(a, b)) + ' ' + IntToStr(Max(-a, -b)) +
    ' ' + IntToStr(Min(-a, -b)));
  x := 1.5;
  y := -2.25;
  AddMsgDebug(FloatToStr(Max(x, y)) + ' ' + FloatToStr(Min(x, y)) + ' ' + FloatToStr(Max(1.5, 2)));
  big := 5000000000;
  AddMsgDebug(IntToStr(Max(big, 3)) + ' ' + IntToStr(Min(big, -big)));
  AddMsgDebug(IntToStr(Max(Max(1, 9), Min(20, 8))));
end.
