program StrValInt;
{ Str and Val with integers: widths, signs, hexadecimal, bad text and the variable's width. }
var
  s: string;
  i, code: Integer;
  b: Byte;
  big: Int64;
  w: Word;
begin
  Str(42, s);
  AddMsgDebug('[' + s + ']');
  Str(42:6, s);
  AddMsgDebug('[' + s + ']');
  Str(-42:2, s);
  AddMsgDebug('[' + s + ']');
  i := 12345;
  Str(i * 2:10, s);
  AddMsgDebug('[' + s + ']');
  Val('123', i, code);
  AddMsgDebug(IntToStr(i) + ' ' + IntToStr(code));
  Val('  -7', i, code);
  AddMsgDebug(IntToStr(i) + ' ' + IntToStr(code));
  Val('$1F', i, code);
  AddMsgDebug(IntToStr(i) + ' ' + IntToStr(code));
  Val('12x3', i, code);
  AddMsgDebug(IntToStr(i) + ' ' + IntToStr(code));
  Val('12 ', i, code);
  AddMsgDebug(IntToStr(i) + ' ' + IntToStr(code));
  Val('', i, code);
  AddMsgDebug(IntToStr(i) + ' ' + IntToStr(code));
  Val('300', b, code);
  AddMsgDebug(IntToStr(b) + ' ' + IntToStr(code));
  Val('70000', w, code);
  AddMsgDebug(IntToStr(w) + ' ' + IntToStr(code));
  Val('3000000000', big, code);
  AddMsgDebug(IntToStr(big) + ' ' + IntToStr(code));
end.
