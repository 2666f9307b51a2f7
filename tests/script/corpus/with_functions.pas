program WithFunctions;
{ with inside routines, on var parameters and on array elements chosen by a loop. }
type
  TItem = record
    Name: string;
    Price, Qty: Integer;
  end;

procedure Restock(var it: TItem; extra: Integer);
begin
  with it do
  begin
    Qty := Qty + extra;
    Name := UpperCase(Name);
  end;
end;

function Value(const it: TItem): Integer;
begin
  with it do Result := Price * Qty;
end;

var
  items: array[1..3] of TItem;
  i, total: Integer;
begin
  for i := 1 to 3 do
    with items[i] do
    begin
      Name := 'item' + IntToStr(i);
      Price := i * 10;
      Qty := i;
    end;
  Restock(items[2], 5);
  total := 0;
  for i := 1 to 3 do total := total + Value(items[i]);
  AddMsgDebug(items[2].Name + ' ' + IntToStr(items[2].Qty) + ' ' + IntToStr(total));
end.
