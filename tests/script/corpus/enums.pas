program Enums;
{ Enumerations: Ord, Succ, Pred, Low, High, case, for loops and arrays indexed by them. }
type
  TColor = (Red, Green, Blue, Yellow);
  TSwitch = (Off, On);
var
  c: TColor;
  s: TSwitch;
  counts: array[TColor] of Integer;
  words: array[Boolean] of string;
  total: Integer;

function Name(c: TColor): string;
begin
  case c of
    Red: Result := 'red';
    Green: Result := 'green';
    Blue, Yellow: Result := 'other';
  end;
end;

begin
  for c := Low(TColor) to High(TColor) do
    AddMsgDebug(IntToStr(Ord(c)) + ' ' + Name(c));
  c := Green;
  c := Succ(c);
  AddMsgDebug(Name(c) + ' ' + IntToStr(Ord(Pred(c))) + ' ' + Name(Pred(Pred(c))));
  s := High(TSwitch);
  AddMsgDebug(IntToStr(Ord(s)) + ' ' + IntToStr(Ord(Low(c))) + ' ' + IntToStr(Ord(High(c))));
  total := 0;
  for c := Red to Yellow do
  begin
    counts[c] := Ord(c) * 10;
    total := total + counts[c];
  end;
  AddMsgDebug(IntToStr(counts[Blue]) + ' ' + IntToStr(Length(counts)) + ' ' + IntToStr(total));
  words[False] := 'no';
  words[True] := 'yes';
  AddMsgDebug(words[3 > 2] + ' ' + words[1 > 2]);
  c := Yellow;
  if c > Blue then AddMsgDebug('after blue');
  if (c <> Red) and (Ord(c) = 3) then AddMsgDebug('yellow is 3');
end.
