program WithRecords;
{ with on records: fields named directly, nested and listed withs, fields before globals. }
type
  TPoint = record
    X, Y: Integer;
  end;
  TRect = record
    TopLeft, BottomRight: TPoint;
    Name: string;
  end;
var
  p: TPoint;
  r: TRect;
  pts: array[1..3] of TPoint;
  X: Integer;
  i: Integer;
begin
  X := 100;
  with p do
  begin
    X := 3;
    Y := X * 2;
  end;
  AddMsgDebug(IntToStr(p.X) + ' ' + IntToStr(p.Y) + ' ' + IntToStr(X));
  with r do
  begin
    Name := 'box';
    with TopLeft do
    begin
      X := 1;
      Y := 2;
    end;
    BottomRight.X := 10;
    BottomRight.Y := 20;
  end;
  with r, BottomRight do
    AddMsgDebug(Name + ' ' + IntToStr(X - TopLeft.X) + 'x' + IntToStr(Y - TopLeft.Y));
  for i := 1 to 3 do
    with pts[i] do
    begin
      X := i;
      Y := i * i;
    end;
  AddMsgDebug(IntToStr(pts[2].Y + pts[3].X));
end.
