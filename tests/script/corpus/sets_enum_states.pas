program SetsEnumStates;
{ A small state machine whose transitions are sets of enumerated states: allowed moves,
  reachability by repeated union, and case over the current state. }
type
  TState = (Idle, Starting, Running, Paused, Stopping, Stopped, Failed);
  TStates = set of TState;
var
  next: array[TState] of TStates;
  reach, frontier, step: TStates;
  s, t: TState;
  rounds: Integer;
  path: string;

function Name(s: TState): string;
begin
  case s of
    Idle: Result := 'Idle';
    Starting: Result := 'Starting';
    Running: Result := 'Running';
    Paused: Result := 'Paused';
    Stopping: Result := 'Stopping';
    Stopped: Result := 'Stopped';
  else
    Result := 'Failed';
  end;
end;

function List(const ss: TStates): string;
var
  s: TState;
begin
  Result := '';
  for s := Low(TState) to High(TState) do
    if s in ss then Result := Result + Name(s) + ' ';
  Result := Trim(Result);
end;

function Move(var cur: TState; target: TState): Boolean;
begin
  Result := target in next[cur];
  if Result then cur := target;
end;

begin
  next[Idle] := [Starting];
  next[Starting] := [Running, Failed];
  next[Running] := [Paused, Stopping, Failed];
  next[Paused] := [Running, Stopping];
  next[Stopping] := [Stopped];
  next[Stopped] := [Idle];
  next[Failed] := [];
  for s := Low(TState) to High(TState) do
  begin
    reach := [];
    frontier := [s];
    rounds := 0;
    while frontier <> [] do
    begin
      step := [];
      for t := Low(TState) to High(TState) do
        if t in frontier then step := step + next[t];
      frontier := step - reach;
      reach := reach + step;
      Inc(rounds);
    end;
    AddMsgDebug(Name(s) + ' -> ' + List(reach) + ' in ' + IntToStr(rounds) + ' rounds, loops ' +
      BoolToStr(s in reach, True));
  end;
  s := Idle;
  path := Name(s);
  if Move(s, Starting) then path := path + '>' + Name(s);
  if not Move(s, Stopped) then path := path + ' (no ' + Name(Stopped) + ')';
  if Move(s, Running) then path := path + '>' + Name(s);
  if Move(s, Paused) then path := path + '>' + Name(s);
  if Move(s, Stopping) then path := path + '>' + Name(s);
  AddMsgDebug(path);
  AddMsgDebug('terminal ' + List([Low(TState)..High(TState)] - [Idle..Stopped]) + ' ord ' +
    IntToStr(Ord(High(TState))) + ' ' + Name(Succ(Idle)) + ' ' + Name(Pred(Failed)));
end.
