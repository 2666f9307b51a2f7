program CopyDynArray;
{ Copy on dynamic arrays (whole, from an index, a slice, clamped), copies being independent,
  arrays of strings and of records, and constructors assigned to dynamic arrays. }
type
  TInts = array of Integer;
  TPoint = record
    x, y: Integer;
  end;
var
  a, b, c: TInts;
  names, part: array of string;
  pts, pts2: array of TPoint;
  i: Integer;

function Show(const v: TInts): string;
var
  i: Integer;
begin
  Result := '(';
  for i := 0 to High(v) do
  begin
    if i > 0 then Result := Result + ',';
    Result := Result + IntToStr(v[i]);
  end;
  Result := Result + ') len ' + IntToStr(Length(v));
end;

begin
  SetLength(a, 6);
  for i := 0 to 5 do
    a[i] := (i + 1) * 11;
  b := Copy(a);
  b[0] := -1;
  AddMsgDebug('a ' + Show(a));
  AddMsgDebug('b ' + Show(b));
  AddMsgDebug('slice ' + Show(Copy(a, 2, 3)));
  AddMsgDebug('tail ' + Show(Copy(a, 4, 100)));
  AddMsgDebug('past end ' + Show(Copy(a, 10, 2)));
  AddMsgDebug('negative count ' + Show(Copy(a, 1, -3)));
  c := a;
  c[1] := 0;
  AddMsgDebug('shared a ' + Show(a));
  a := [5, 6, 7];
  AddMsgDebug('assigned ' + Show(a) + ' ' + Show(Copy(a, 1, 1)));
  SetLength(names, 4);
  names[0] := 'one';
  names[1] := 'two';
  names[2] := 'three';
  names[3] := 'four';
  part := Copy(names, 1, 2);
  part[0] := part[0] + '!';
  AddMsgDebug(names[1] + ' ' + part[0] + ' ' + part[1] + ' ' + IntToStr(Length(part)));
  SetLength(pts, 3);
  for i := 0 to 2 do
  begin
    pts[i].x := i;
    pts[i].y := i * 10;
  end;
  pts2 := Copy(pts, 1, 2);
  pts2[0].x := 99;
  AddMsgDebug(IntToStr(pts[1].x) + ' ' + IntToStr(pts2[0].x) + ' ' + IntToStr(pts2[1].y) + ' ' +
    IntToStr(Length(pts2)));
end.
