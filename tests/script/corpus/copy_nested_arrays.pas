program CopyNestedArrays;
{ Copy of dynamic arrays is shallow: inner dynamic arrays stay shared, strings are values;
  a grid as an array of arrays, rows copied and grown independently. }
type
  TRow = array of Integer;
  TGrid = array of TRow;
var
  grid, copied: TGrid;
  row: TRow;
  words, w2: array of string;
  i, j: Integer;

function RowText(const r: TRow): string;
var
  i: Integer;
begin
  Result := '';
  for i := 0 to High(r) do
    Result := Result + IntToStr(r[i]) + ' ';
  Result := '[' + Trim(Result) + ']';
end;

function GridText(const g: TGrid): string;
var
  i: Integer;
begin
  Result := '';
  for i := 0 to High(g) do
    Result := Result + RowText(g[i]);
end;

begin
  SetLength(grid, 3);
  for i := 0 to 2 do
  begin
    SetLength(grid[i], i + 2);
    for j := 0 to High(grid[i]) do
      grid[i][j] := i * 10 + j;
  end;
  AddMsgDebug('grid ' + GridText(grid));
  copied := Copy(grid);
  copied[0][0] := 99;
  AddMsgDebug('shared inner ' + GridText(grid));
  SetLength(copied, 2);
  AddMsgDebug('outer is own ' + IntToStr(Length(grid)) + ' ' + IntToStr(Length(copied)));
  row := Copy(grid[2]);
  row[0] := -1;
  AddMsgDebug('copied row ' + RowText(row) + ' original ' + RowText(grid[2]));
  row := Copy(grid[2], 1, 2);
  AddMsgDebug('slice ' + RowText(row) + ' ' + RowText(Copy(grid[1], 5, 1)));
  SetLength(words, 3);
  words[0] := 'red';
  words[1] := 'green';
  words[2] := 'blue';
  w2 := Copy(words, 1, 5);
  w2[0] := w2[0] + '!';
  AddMsgDebug(words[1] + ' ' + w2[0] + ' ' + w2[1] + ' ' + IntToStr(Length(w2)));
end.
