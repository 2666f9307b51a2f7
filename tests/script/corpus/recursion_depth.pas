program RecursionDepth;
{ Recursion far deeper than a fixed call limit would allow. }
function Depth(n: Integer): Integer;
begin
  if n = 0 then
    Result := 0
  else
    Result := Depth(n - 1) + 1;
end;

function SumTo(n: Int64): Int64;
begin
  if n = 0 then Exit(0);
  Result := n + SumTo(n - 1);
end;

begin
  AddMsgDebug(IntToStr(Depth(100000)));
  AddMsgDebug(IntToStr(SumTo(50000)));
end.
