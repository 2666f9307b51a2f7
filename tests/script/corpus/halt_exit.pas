program HaltExit;
{ Exit with a value from functions of several result types, and Halt from a nested call. }
function Sign(x: Integer): Integer;
begin
  if x < 0 then Exit(-1);
  if x = 0 then Exit(0);
  Result := 1;
end;

function Name(n: Integer): string;
begin
  case n of
    1: Exit('one');
    2: Exit('two');
  end;
  Result := 'many';
end;

function Half(x: Double): Double;
begin
  Exit(x / 2);
end;

procedure Stop(n: Integer);
begin
  AddMsgDebug('stopping at ' + IntToStr(n));
  if n = 3 then Halt;
  AddMsgDebug('not yet');
end;

var
  i: Integer;
begin
  AddMsgDebug(IntToStr(Sign(-5)) + ' ' + IntToStr(Sign(0)) + ' ' + IntToStr(Sign(9)));
  AddMsgDebug(Name(1) + ' ' + Name(2) + ' ' + Name(3));
  AddMsgDebug(FloatToStr(Half(5)));
  for i := 1 to 5 do Stop(i);
  AddMsgDebug('never printed');
end.
