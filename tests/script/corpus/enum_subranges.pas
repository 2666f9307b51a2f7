program EnumSubranges;
{ Subranges of enumerations and of named constants: as types, as set bases, with Low,
  High, Ord and loops. }
type
  TColor = (Red, Orange, Yellow, Green, Blue, Violet);
  TWarm = Red..Yellow;
  TCool = Green..Violet;
const
  First = 2;
  Last = 5;
var
  warm: set of TWarm;
  cool: set of Green..Violet;
  digits: set of First..Last;
  c: TColor;
  w: TWarm;
  s: string;
  n: Integer;
begin
  warm := [Red, Yellow];
  cool := [Blue];
  Include(cool, Violet);
  digits := [First, 4];
  s := '';
  for c := Low(TColor) to High(TColor) do
  begin
    if c in warm then s := s + 'w' + IntToStr(Ord(c));
    if c in cool then s := s + 'c' + IntToStr(Ord(c));
  end;
  AddMsgDebug(s);
  n := 0;
  for w := Low(TWarm) to High(TWarm) do n := n + Ord(w);
  AddMsgDebug(IntToStr(Ord(Low(TCool))) + ' ' + IntToStr(Ord(High(TCool))) + ' ' + IntToStr(n));
  for n := 0 to 6 do
    if n in digits then AddMsgDebug('digit ' + IntToStr(n));
end.
