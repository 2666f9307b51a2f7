program SetsText;
{ Character classes with sets of Char: a small tokenizer, counting classes, removing
  characters, and a set of the letters a text uses. }
const
  Letters = ['A'..'Z', 'a'..'z', '_'];
  Digits = ['0'..'9'];
  Blanks = [' ', #9];
  Operators = ['+', '-', '*', '/', '=', '<', '>', '(', ')', ';', ':'];
var
  src, tok, kinds: string;
  i, start, words, numbers, ops: Integer;
  used: set of Char;
  c: Char;

function Kind(c: Char): string;
begin
  if c in Letters then Result := 'word'
  else if c in Digits then Result := 'number'
  else if c in Operators then Result := 'op'
  else Result := 'other';
end;

function Without(const s: string; drop: array of Char): string;
var
  i, k: Integer;
  gone: set of Char;
begin
  gone := [];
  for k := 0 to High(drop) do
    Include(gone, drop[k]);
  Result := '';
  for i := 1 to Length(s) do
    if not (s[i] in gone) then Result := Result + s[i];
end;

begin
  src := 'count := count + 42 * (rate_1 - 7); done';
  words := 0;
  numbers := 0;
  ops := 0;
  kinds := '';
  i := 1;
  while i <= Length(src) do
  begin
    c := src[i];
    if c in Blanks then
    begin
      Inc(i);
      Continue;
    end;
    start := i;
    if c in Letters then
      while (i <= Length(src)) and (src[i] in Letters + Digits) do Inc(i)
    else if c in Digits then
      while (i <= Length(src)) and (src[i] in Digits) do Inc(i)
    else
      Inc(i);
    if (c = ':') and (i <= Length(src)) and (src[i] = '=') then Inc(i);
    tok := Copy(src, start, i - start);
    if Kind(c) = 'word' then Inc(words)
    else if Kind(c) = 'number' then Inc(numbers)
    else Inc(ops);
    kinds := kinds + '[' + tok + ']';
  end;
  AddMsgDebug(kinds);
  AddMsgDebug(IntToStr(words) + ' words ' + IntToStr(numbers) + ' numbers ' + IntToStr(ops) + ' ops');
  AddMsgDebug(Without(src, [' ', ';', '_']));
  AddMsgDebug(Without('banana', ['a']) + ' ' + Without('keep', []));
  used := [];
  for i := 1 to Length(src) do
    if src[i] in Letters then Include(used, UpCase(src[i]));
  tok := '';
  for c := 'A' to 'Z' do
    if c in used then tok := tok + c;
  AddMsgDebug('letters used ' + tok + ' missing vowels ' +
    BoolToStr(['A', 'E', 'I', 'O', 'U'] <= used, True));
end.
