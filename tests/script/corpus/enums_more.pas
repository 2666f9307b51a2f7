program EnumsMore;
{ Enumerations as parameters, results, record fields and loop bounds; Inc and Dec on them
  through Ord; comparisons. }
type
  TDay = (Mon, Tue, Wed, Thu, Fri, Sat, Sun);
  TTask = record
    Name: string;
    Day: TDay;
  end;

function IsWeekend(d: TDay): Boolean;
begin
  Result := d >= Sat;
end;

function NextDay(d: TDay): TDay;
begin
  if d = High(TDay) then
    Result := Low(TDay)
  else
    Result := Succ(d);
end;

var
  d: TDay;
  t: TTask;
  n: Integer;
  s: string;
begin
  n := 0;
  for d := Mon to Sun do
    if not IsWeekend(d) then Inc(n);
  AddMsgDebug(IntToStr(n) + ' work days');
  t.Name := 'backup';
  t.Day := Fri;
  t.Day := NextDay(NextDay(t.Day));
  AddMsgDebug(t.Name + ' on day ' + IntToStr(Ord(t.Day)));
  d := NextDay(Sun);
  AddMsgDebug(IntToStr(Ord(d)) + ' ' + BoolToStr(d < Tue, True) + ' ' + BoolToStr(IsWeekend(Sat), True));
  s := '';
  for d := High(TDay) downto Low(TDay) do s := s + IntToStr(Ord(d));
  AddMsgDebug(s);
  case t.Day of
    Mon..Fri: AddMsgDebug('weekday');
  else
    AddMsgDebug('weekend');
  end;
end.
