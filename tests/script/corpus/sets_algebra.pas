program SetsAlgebra;
{ Set algebra checked over every pair of a family of small sets of Byte: De Morgan's laws,
  subset and superset against union and intersection, and cardinalities. }
type
  TByteSet = set of Byte;
var
  family: array[0..5] of TByteSet;
  universe: TByteSet;
  i, j, agree, subsets, n: Integer;

function Card(const s: TByteSet): Integer;
var
  b: Byte;
begin
  Result := 0;
  for b := 0 to 255 do
    if b in s then Inc(Result);
end;

function Image(const s: TByteSet): string;
var
  b: Integer;
begin
  Result := '';
  for b := 0 to 40 do
    if b in s then Result := Result + IntToStr(b) + ' ';
  Result := '{' + Trim(Result) + '}';
end;

begin
  universe := [0..40];
  family[0] := [];
  family[1] := [1, 3, 5, 7, 9];
  family[2] := [0..10];
  family[3] := [5..15, 30];
  family[4] := [2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37];
  family[5] := universe - family[4];
  for i := 0 to 5 do
    AddMsgDebug(IntToStr(i) + ' ' + IntToStr(Card(family[i])) + ' ' + Image(family[i]));
  agree := 0;
  subsets := 0;
  for i := 0 to 5 do
    for j := 0 to 5 do
    begin
      if (universe - (family[i] + family[j]) = (universe - family[i]) * (universe - family[j])) and
        (universe - family[i] * family[j] = (universe - family[i]) + (universe - family[j])) and
        ((family[i] <= family[j]) = (family[i] * family[j] = family[i])) and
        ((family[i] >= family[j]) = (family[i] + family[j] = family[i])) then
        Inc(agree);
      if (family[i] <= family[j]) and (family[i] <> family[j]) then Inc(subsets);
    end;
  AddMsgDebug('laws hold for ' + IntToStr(agree) + ' pairs, proper subsets ' + IntToStr(subsets));
  n := Card(family[1] + family[4]) + Card(family[1] * family[4]);
  AddMsgDebug('inclusion-exclusion ' + IntToStr(n) + ' = ' +
    IntToStr(Card(family[1]) + Card(family[4])));
  AddMsgDebug('symmetric difference ' +
    Image((family[2] - family[3]) + (family[3] - family[2])));
end.
