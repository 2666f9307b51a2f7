program RealTypesPrint;
{ FloatToStr prints each real type with its own precision; StrToFloat and its error. }
var
  x: Single;
  d: Double;
  r: Real;
begin
  x := 0.1;
  d := 0.1;
  r := 2.5;
  AddMsgDebug(FloatToStr(x) + ' ' + FloatToStr(d) + ' ' + FloatToStr(r));
  x := 1 / 3;
  d := 1 / 3;
  AddMsgDebug(FloatToStr(x) + ' ' + FloatToStr(d));
  x := 1e20;
  d := 123456789012345678;
  AddMsgDebug(FloatToStr(x) + ' ' + FloatToStr(d));
  x := 100;
  AddMsgDebug(FloatToStr(x) + ' ' + FloatToStr(x / 8));
  x := 10000000;
  AddMsgDebug(FloatToStr(x));
  AddMsgDebug(FloatToStr(StrToFloat('3.25')) + ' ' + FloatToStr(StrToFloat('1e3')) + ' ' +
    FloatToStr(StrToFloat('-0.5')));
  try
    d := StrToFloat('x1');
    AddMsgDebug('no error');
  except
    on E: EConvertError do AddMsgDebug(E.ClassName + ': ' + E.Message);
  end;
end.
