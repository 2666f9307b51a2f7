program WithCallOnce;
{ with on a function's record result: the function runs once, whatever the statement
  names inside. }
type
  TPoint = record
    X, Y: Integer;
  end;
var
  calls: Integer;
  p: TPoint;

function Next: TPoint;
begin
  calls := calls + 1;
  p.X := p.X + 1;
  p.Y := p.Y + 10;
  Result := p;
end;

begin
  calls := 0;
  p.X := 0;
  p.Y := 0;
  with Next() do
    AddMsgDebug(IntToStr(X) + ' ' + IntToStr(Y) + ' ' + IntToStr(X + Y));
  with Next do
  begin
    AddMsgDebug(IntToStr(X * Y));
    AddMsgDebug(IntToStr(X - Y));
  end;
  AddMsgDebug('calls ' + IntToStr(calls));
end.
