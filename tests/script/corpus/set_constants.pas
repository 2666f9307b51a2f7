program SetConstants;
{ Sets in typed constants (arrays and records of sets), set-typed fields, sets as function
  results compared in case-like chains, and set constants built from others. }
type
  TDay = (Mon, Tue, Wed, Thu, Fri, Sat, Sun);
  TDays = set of TDay;
  TShift = record
    name: string;
    days: TDays;
    hours: set of 0..23;
  end;
const
  Weekend = [Sat, Sun];
  Weekdays = [Mon..Sun] - Weekend;
  Plans: array[1..3] of TDays = ([Mon, Wed, Fri], [Tue, Thu], [Sat]);
  Early: TShift = (name: 'early'; days: [Mon..Fri]; hours: [6..13]);
  Hex: set of Char = ['0'..'9', 'A'..'F', 'a'..'f'];
var
  late: TShift;
  d: TDay;
  i, h, total: Integer;
  s: string;

function Describe(const ds: TDays): string;
begin
  if ds = [] then Result := 'never'
  else if ds = Weekdays then Result := 'weekdays'
  else if ds <= Weekend then Result := 'weekend only'
  else if ds * Weekend = [] then Result := 'some weekdays'
  else Result := 'mixed';
end;

function IsHex(const t: string): Boolean;
var
  i: Integer;
begin
  Result := Length(t) > 0;
  for i := 1 to Length(t) do
    if not (t[i] in Hex) then Result := False;
end;

begin
  for i := 1 to 3 do
    AddMsgDebug('plan ' + IntToStr(i) + ': ' + Describe(Plans[i]));
  AddMsgDebug(Describe(Weekdays) + ' / ' + Describe([]) + ' / ' + Describe([Fri, Sat]));
  late := Early;
  late.name := 'late';
  late.hours := [14..22];
  Include(late.days, Sat);
  Exclude(late.days, Mon);
  total := 0;
  for d := Mon to Sun do
    for h := 0 to 23 do
    begin
      if (d in Early.days) and (h in Early.hours) then Inc(total);
      if (d in late.days) and (h in late.hours) then Inc(total);
    end;
  AddMsgDebug(Early.name + ' ' + Describe(Early.days) + ', ' + late.name + ' ' +
    Describe(late.days) + ', hours ' + IntToStr(total));
  AddMsgDebug(BoolToStr(Early.hours * late.hours = [], True) + ' ' +
    BoolToStr(13 in Early.hours, True) + ' ' + BoolToStr(14 in Early.hours, True));
  s := '';
  for i := 1 to 4 do
    s := s + BoolToStr(IsHex(Copy('7fFFzz10C0', i * 2 - 1, 2 + i)), True) + ' ';
  AddMsgDebug(s);
end.
