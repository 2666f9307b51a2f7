program TypedConstants;
{ Typed constants of array and record types, nested, read like variables. }
type
  TPoint = record
    X, Y: Integer;
  end;
  TColor = (Red, Green, Blue);
const
  Primes: array[1..5] of Integer = (2, 3, 5, 7, 11);
  Names: array[0..2] of string = ('zero', 'one', 'two');
  Grid: array[1..2, 1..3] of Byte = ((1, 2, 3), (4, 5, 6));
  Origin: TPoint = (X: 0; Y: 0);
  Corners: array[1..2] of TPoint = ((X: 1; Y: 2), (X: 3; Y: 4));
  ColorNames: array[TColor] of string = ('red', 'green', 'blue');
  Scale: array[Boolean] of Double = (0.5, 2.0);
  Letters: array[1..3] of Char = ('a', 'b', 'c');
var
  i, j, sum: Integer;
  c: TColor;
  s: string;
begin
  sum := 0;
  for i := Low(Primes) to High(Primes) do sum := sum + Primes[i];
  AddMsgDebug(IntToStr(sum) + ' ' + Names[2] + ' ' + Names[0]);
  s := '';
  for i := 1 to 2 do
    for j := 1 to 3 do s := s + IntToStr(Grid[i, j]);
  AddMsgDebug(s);
  AddMsgDebug(IntToStr(Origin.X + Origin.Y) + ' ' + IntToStr(Corners[2].X * Corners[1].Y));
  for c := Red to Blue do AddMsgDebug(ColorNames[c]);
  AddMsgDebug(FloatToStr(Scale[True] * Scale[False]) + ' ' + Letters[1] + Letters[3]);
end.
