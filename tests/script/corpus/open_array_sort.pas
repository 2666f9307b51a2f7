program OpenArraySort;
{ Open arrays passed on from routine to routine, a merge sort built on Copy of dynamic
  arrays, binary search over an open array, and results returned as dynamic arrays. }
type
  TInts = array of Integer;
var
  data: array[1..10] of Integer;
  sorted: TInts;
  i: Integer;

function Show(const a: array of Integer): string;
var
  i: Integer;
begin
  Result := '';
  for i := 0 to High(a) do
    Result := Result + IntToStr(a[i]) + ' ';
  Result := Trim(Result);
end;

function ToDyn(const a: array of Integer): TInts;
var
  i: Integer;
begin
  SetLength(Result, Length(a));
  for i := 0 to High(a) do
    Result[i] := a[i];
end;

function Merge(const a, b: TInts): TInts;
var
  i, j, k: Integer;
begin
  SetLength(Result, Length(a) + Length(b));
  i := 0;
  j := 0;
  k := 0;
  while (i < Length(a)) or (j < Length(b)) do
  begin
    if (j >= Length(b)) or ((i < Length(a)) and (a[i] <= b[j])) then
    begin
      Result[k] := a[i];
      Inc(i);
    end
    else
    begin
      Result[k] := b[j];
      Inc(j);
    end;
    Inc(k);
  end;
end;

function SortOf(const a: TInts): TInts;
var
  half: Integer;
begin
  if Length(a) <= 1 then
  begin
    Result := Copy(a);
    Exit;
  end;
  half := Length(a) div 2;
  Result := Merge(SortOf(Copy(a, 0, half)), SortOf(Copy(a, half, Length(a) - half)));
end;

function SortedCopy(const a: array of Integer): TInts;
begin
  Result := SortOf(ToDyn(a));
end;

function Find(const a: array of Integer; x: Integer): Integer;
var
  lo, hi, mid: Integer;
begin
  lo := 0;
  hi := High(a);
  Result := -1;
  while lo <= hi do
  begin
    mid := (lo + hi) div 2;
    if a[mid] = x then
    begin
      Result := mid;
      Exit;
    end;
    if a[mid] < x then lo := mid + 1 else hi := mid - 1;
  end;
end;

function CountIn(const a: array of Integer; lo, hi: Integer): Integer;
var
  i: Integer;
begin
  Result := 0;
  for i := Low(a) to High(a) do
    if (a[i] >= lo) and (a[i] <= hi) then Inc(Result);
end;

begin
  for i := 1 to 10 do
    data[i] := (i * 37) mod 23 - 5;
  AddMsgDebug('data ' + Show(data));
  sorted := SortedCopy(data);
  AddMsgDebug('sorted ' + Show(sorted));
  AddMsgDebug('constructor ' + Show(SortedCopy([9, -1, 4, 4, 0, 12, 3])));
  AddMsgDebug('empty ' + Show(SortedCopy([])) + '| one ' + Show(SortedCopy([5])));
  AddMsgDebug('find ' + IntToStr(Find(sorted, 9)) + ' ' + IntToStr(Find(sorted, 100)) + ' ' +
    IntToStr(Find([1, 3, 5, 7], 7)));
  AddMsgDebug('count ' + IntToStr(CountIn(data, 0, 10)) + ' ' + IntToStr(CountIn(sorted, -5, 0)) +
    ' ' + IntToStr(CountIn(Copy(sorted, 2, 3), -100, 100)));
end.
