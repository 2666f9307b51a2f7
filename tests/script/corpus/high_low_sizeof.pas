program HighLowSizeOf;
{ High and Low of ordinal types and of variables; SizeOf of types, variables and records. }
type
  TPoint = record
    X, Y: Integer;
  end;
  TMixed = record
    B: Byte;
    D: Double;
    W: Word;
  end;
  TRow = array[1..10] of Word;
var
  i: Integer;
  b: Byte;
  s: ShortInt;
  w: Word;
  c: Cardinal;
  q: Int64;
  ch: Char;
  f: Boolean;
  p: TPoint;
  m: TMixed;
  row: TRow;
begin
  AddMsgDebug(IntToStr(High(Integer)) + ' ' + IntToStr(Low(Integer)) + ' ' + IntToStr(High(Byte)) +
    ' ' + IntToStr(Low(ShortInt)) + ' ' + IntToStr(High(Word)) + ' ' + IntToStr(High(Cardinal)));
  AddMsgDebug(IntToStr(High(i)) + ' ' + IntToStr(Low(b)) + ' ' + IntToStr(High(b)) + ' ' +
    IntToStr(Low(s)) + ' ' + IntToStr(High(w)) + ' ' + IntToStr(High(c)) + ' ' + IntToStr(High(q)));
  AddMsgDebug(IntToStr(Ord(High(ch))) + ' ' + IntToStr(Ord(Low(ch))) + ' ' +
    IntToStr(Ord(High(f))) + ' ' + IntToStr(Ord(Low(Boolean))));
  AddMsgDebug(IntToStr(Low(row)) + ' ' + IntToStr(High(row)) + ' ' + IntToStr(High(TRow)));
  b := 0;
  for i := Low(b) to High(b) do b := i;
  AddMsgDebug(IntToStr(b));
  AddMsgDebug(IntToStr(SizeOf(Integer)) + ' ' + IntToStr(SizeOf(Byte)) + ' ' +
    IntToStr(SizeOf(Int64)) + ' ' + IntToStr(SizeOf(Double)) + ' ' + IntToStr(SizeOf(Single)) +
    ' ' + IntToStr(SizeOf(Char)) + ' ' + IntToStr(SizeOf(Boolean)) + ' ' + IntToStr(SizeOf(Word)));
  AddMsgDebug(IntToStr(SizeOf(p)) + ' ' + IntToStr(SizeOf(TMixed)) + ' ' + IntToStr(SizeOf(m)) +
    ' ' + IntToStr(SizeOf(row)) + ' ' + IntToStr(SizeOf(q)) + ' ' + IntToStr(SizeOf(string)));
end.
