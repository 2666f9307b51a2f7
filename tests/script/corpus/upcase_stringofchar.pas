program UpCaseStringOfChar;
{ UpCase of characters and strings, StringOfChar, and characters of string constants. }
var
  c: Char;
  s: string;
  i: Integer;
begin
  s := '';
  for c := 'a' to 'f' do s := s + UpCase(c);
  AddMsgDebug(s + UpCase('1') + UpCase('Z') + UpCase('_'));
  AddMsgDebug(UpCase('Mixed Case 42'));
  AddMsgDebug('[' + StringOfChar('*', 5) + '][' + StringOfChar('x', 0) + '][' +
    StringOfChar('-', -3) + ']');
  for i := 1 to 4 do AddMsgDebug(StringOfChar(' ', 4 - i) + StringOfChar('#', 2 * i - 1));
  AddMsgDebug('abc'[3] + 'xyz'[1]);
  i := 2;
  AddMsgDebug('hello'[i] + 'hello'[i + 3]);
end.
