program SetsEnums;
{ Sets of enumerations, of Byte subranges and of Boolean: set variables, parameters (value,
  var and const), function results, records holding sets, Include/Exclude in loops. }
type
  TDay = (Mon, Tue, Wed, Thu, Fri, Sat, Sun);
  TDays = set of TDay;
  TSmall = set of 0..31;
  TTask = record
    name: string;
    days: TDays;
  end;
const
  Weekend: TDays = [Sat, Sun];
var
  work, free, all: TDays;
  d: TDay;
  primes, odds: TSmall;
  i, n: Integer;
  tasks: array[1..3] of TTask;
  flags: set of Boolean;

function DayName(d: TDay): string;
begin
  case d of
    Mon: Result := 'Mon';
    Tue: Result := 'Tue';
    Wed: Result := 'Wed';
    Thu: Result := 'Thu';
    Fri: Result := 'Fri';
    Sat: Result := 'Sat';
  else
    Result := 'Sun';
  end;
end;

function Names(days: TDays): string;
var
  d: TDay;
begin
  Result := '';
  for d := Low(TDay) to High(TDay) do
    if d in days then
    begin
      if Result <> '' then Result := Result + ',';
      Result := Result + DayName(d);
    end;
  if Result = '' then Result := '-';
end;

function Count(const days: TDays): Integer;
var
  d: TDay;
begin
  Result := 0;
  for d := Mon to Sun do
    if d in days then Inc(Result);
end;

procedure AddDay(var days: TDays; d: TDay);
begin
  Include(days, d);
end;

function Complement(days: TDays): TDays;
begin
  Result := [Mon..Sun] - days;
end;

begin
  all := [Low(TDay)..High(TDay)];
  work := all - Weekend;
  AddMsgDebug('work ' + Names(work) + ' ' + IntToStr(Count(work)));
  free := Complement(work);
  AddMsgDebug('free ' + Names(free) + ' ' + BoolToStr(free = Weekend, True));
  AddDay(free, Wed);
  AddMsgDebug('free ' + Names(free));
  for d := Mon to Sun do
    if Odd(Ord(d)) then Exclude(all, d);
  AddMsgDebug('even days ' + Names(all));
  tasks[1].name := 'gym';
  tasks[1].days := [Mon, Thu];
  tasks[2].name := 'shop';
  tasks[2].days := [Sat];
  tasks[3].name := 'read';
  tasks[3].days := all * [Wed..Sun];
  for i := 1 to 3 do
    AddMsgDebug(tasks[i].name + ': ' + Names(tasks[i].days) + ' on weekend ' +
      BoolToStr(tasks[i].days * Weekend <> [], True));
  primes := [];
  for i := 2 to 31 do
  begin
    primes := primes + [i];
    for n := 2 to i - 1 do
      if i mod n = 0 then
      begin
        Exclude(primes, i);
        Break;
      end;
  end;
  odds := [];
  for i := 0 to 15 do
    Include(odds, 2 * i + 1);
  n := 0;
  for i := 0 to 31 do
    if i in primes * odds then n := n + i;
  AddMsgDebug('sum of odd primes ' + IntToStr(n) + ' ' + BoolToStr(2 in primes - odds, True));
  i := 300;
  AddMsgDebug('300 in primes ' + BoolToStr(i in primes, True) + ' ' + BoolToStr(i - 299 in primes, True));
  AddMsgDebug('sizes ' + IntToStr(SizeOf(TDays)) + ' ' + IntToStr(SizeOf(work)) + ' ' +
    IntToStr(SizeOf(flags)) + ' ' + IntToStr(SizeOf(primes)));
  flags := [True];
  AddMsgDebug(BoolToStr(False in flags, True) + ' ' + BoolToStr(True in flags, True));
end.
