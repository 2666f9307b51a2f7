program OpenArrays;
{ Open-array parameters fed from static arrays, dynamic arrays and constructors, with
  Length, High and Low inside; value and const parameters; arrays of reals and strings. }
type
  TInts = array of Integer;
var
  fixed: array[1..5] of Integer;
  zeroBased: array[0..2] of Integer;
  dyn: TInts;
  words: array[1..3] of string;
  reals: array of Double;
  i: Integer;

function Sum(const a: array of Integer): Integer;
var
  i: Integer;
begin
  Result := 0;
  for i := Low(a) to High(a) do
    Result := Result + a[i];
end;

function Describe(a: array of Integer): string;
var
  i: Integer;
begin
  Result := IntToStr(Length(a)) + ':' + IntToStr(Low(a)) + '..' + IntToStr(High(a)) + ' [';
  for i := 0 to High(a) do
  begin
    if i > 0 then Result := Result + ' ';
    Result := Result + IntToStr(a[i]);
  end;
  Result := Result + ']';
end;

procedure Doubled(a: array of Integer);
var
  i: Integer;
begin
  for i := 0 to High(a) do
    a[i] := a[i] * 2;
  AddMsgDebug('inside ' + Describe(a));
end;

procedure DoubledShared(a: TInts);
var
  i: Integer;
begin
  for i := 0 to High(a) do
    a[i] := a[i] * 2;
end;

function Joined(const parts: array of string; const sep: string): string;
var
  i: Integer;
begin
  Result := '';
  for i := 0 to High(parts) do
  begin
    if i > 0 then Result := Result + sep;
    Result := Result + parts[i];
  end;
end;

function Mean(const xs: array of Double): Double;
var
  i: Integer;
begin
  Result := 0;
  if Length(xs) = 0 then Exit;
  for i := 0 to High(xs) do
    Result := Result + xs[i];
  Result := Result / Length(xs);
end;

function MaxOf(const a: array of Integer): Integer;
var
  i: Integer;
begin
  Result := a[0];
  for i := 1 to High(a) do
    if a[i] > Result then Result := a[i];
end;

begin
  for i := 1 to 5 do
    fixed[i] := i * i;
  zeroBased[0] := 7;
  zeroBased[1] := 8;
  zeroBased[2] := 9;
  AddMsgDebug('static ' + IntToStr(Sum(fixed)) + ' ' + Describe(fixed));
  AddMsgDebug('zero based ' + Describe(zeroBased));
  SetLength(dyn, 4);
  for i := 0 to 3 do
    dyn[i] := 10 - i;
  AddMsgDebug('dynamic ' + IntToStr(Sum(dyn)) + ' ' + Describe(dyn));
  AddMsgDebug('constructor ' + IntToStr(Sum([1, 2, 3])) + ' ' + Describe([4, 5, 6, 7]));
  AddMsgDebug('computed ' + Describe([fixed[2], dyn[0] * 3, Length(dyn), -1]));
  AddMsgDebug('empty ' + Describe([]) + ' ' + IntToStr(Sum([])));
  AddMsgDebug('large ' + Describe([1000, -2000, 300000]));
  Doubled(fixed);
  AddMsgDebug('after ' + Describe(fixed));
  Doubled(dyn);
  AddMsgDebug('open array is a copy ' + Describe(dyn));
  DoubledShared(dyn);
  AddMsgDebug('dynamic array type is shared ' + Describe(dyn));
  words[1] := 'alpha';
  words[2] := 'beta';
  words[3] := 'gamma';
  AddMsgDebug(Joined(words, ', ') + ' / ' + Joined(['x', 'yz', 'w'], '-') + ' / ' +
    Joined([], '+'));
  SetLength(reals, 3);
  reals[0] := 1.5;
  reals[1] := 2.25;
  reals[2] := 4;
  AddMsgDebug(FloatToStr(Mean(reals)) + ' ' + FloatToStr(Mean([1, 2.5, 4])) + ' ' +
    FloatToStr(Mean([])));
  AddMsgDebug('max ' + IntToStr(MaxOf([3, 9, 2])) + ' ' + IntToStr(MaxOf(fixed)));
end.
