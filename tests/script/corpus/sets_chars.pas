program SetsChars;
{ Sets of Char: constructors with ranges, in, union, difference, intersection, relations,
  Include and Exclude, typed and untyped set constants. }
type
  TCharSet = set of Char;
const
  Digits = ['0'..'9'];
  Vowels: TCharSet = ['a', 'e', 'i', 'o', 'u'];
var
  letters, seen, s: TCharSet;
  c: Char;
  line, shown: string;
  i, nv, nd: Integer;

function Show(const s: TCharSet): string;
var
  c: Char;
begin
  Result := '';
  for c := #0 to #255 do
    if c in s then
      Result := Result + c;
  Result := '[' + Result + ']';
end;

begin
  letters := ['a'..'z', 'A'..'Z'];
  line := 'Hello World 2024, quiet ages';
  nv := 0;
  nd := 0;
  seen := [];
  for i := 1 to Length(line) do
  begin
    c := line[i];
    if c in Vowels then Inc(nv);
    if c in Digits then Inc(nd);
    if c in letters then Include(seen, UpCase(c));
  end;
  AddMsgDebug('vowels ' + IntToStr(nv) + ' digits ' + IntToStr(nd));
  AddMsgDebug('seen ' + Show(seen));
  Exclude(seen, 'H');
  Exclude(seen, 'Z');
  AddMsgDebug('without H ' + Show(seen));
  s := ['a'..'f'] * Vowels;
  AddMsgDebug('a..f * vowels ' + Show(s));
  s := ['a'..'f'] - Vowels;
  AddMsgDebug('a..f - vowels ' + Show(s));
  s := Vowels + Digits - ['1'..'8'];
  AddMsgDebug('union ' + Show(s));
  AddMsgDebug(BoolToStr(Vowels <= letters, True) + ' ' + BoolToStr(letters >= Vowels, True) + ' ' +
    BoolToStr(Vowels <= Digits, True) + ' ' + BoolToStr(['a', 'e'] = ['e', 'a'], True) + ' ' +
    BoolToStr(s <> Vowels, True) + ' ' + BoolToStr([] <= Digits, True));
  c := 'q';
  if c in ['a'..'m'] + ['p'..'r'] then AddMsgDebug('q in a..m + p..r');
  if not ('z' in Vowels) then AddMsgDebug('z is no vowel');
  s := [];
  for c := 'a' to 'e' do
    s := s + [c, Chr(Ord(c) + 10)];
  AddMsgDebug('built ' + Show(s));
  shown := Show([]);
  AddMsgDebug('empty ' + shown + ' ' + BoolToStr(s = [], True));
end.
