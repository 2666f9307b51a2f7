program ConcatBoolToStr;
{ Concat of strings and characters; BoolToStr in its three forms. }
var
  s: string;
  c: Char;
  ok: Boolean;
begin
  c := '!';
  s := Concat('ab', 'cd');
  AddMsgDebug(Concat(s, ' ', 'ef', c));
  AddMsgDebug(Concat('single'));
  ok := 3 > 2;
  AddMsgDebug(BoolToStr(ok) + ' ' + BoolToStr(not ok));
  AddMsgDebug(BoolToStr(ok, True) + ' ' + BoolToStr(not ok, True) + ' ' + BoolToStr(ok, False));
  AddMsgDebug(BoolToStr(ok, 'yes', 'no') + ' ' + BoolToStr(1 = 2, 'yes', 'no'));
end.
