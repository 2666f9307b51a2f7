program RandomRange;
{ Random stays in its range (the numbers themselves differ between implementations). }
var
  i, r, lo, hi: Integer;
  x: Double;
  ok: Boolean;
begin
  Randomize;
  lo := 100;
  hi := -1;
  for i := 1 to 10000 do
  begin
    r := Random(10);
    if r < lo then lo := r;
    if r > hi then hi := r;
  end;
  AddMsgDebug(IntToStr(lo) + ' ' + IntToStr(hi));
  ok := True;
  for i := 1 to 1000 do
  begin
    x := Random;
    if (x < 0) or (x >= 1) then ok := False;
  end;
  AddMsgDebug(BoolToStr(ok, True));
end.
