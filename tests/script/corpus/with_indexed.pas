program WithIndexed;
{ with on an indexed record finds the record once: changing the index inside the statement
  does not move it; nested with, with over a record in a record of an array, and in a
  routine over an open array of records. }
type
  TItem = record
    name: string;
    qty: Integer;
    price: Double;
  end;
  TBox = record
    label_: string;
    items: array[1..3] of TItem;
  end;
var
  items: array[1..4] of TItem;
  boxes: array of TBox;
  i, j, calls: Integer;

function Next: Integer;
begin
  Inc(calls);
  Result := calls;
end;

procedure Restock(list: array of TItem; k: Integer);
begin
  with list[k] do
  begin
    k := 0;
    qty := qty + 100;
    name := name + '!';
  end;
  AddMsgDebug('restocked copy ' + list[1].name + ' ' + IntToStr(list[1].qty) + ' ' +
    IntToStr(Length(list)));
end;

begin
  for i := 1 to 4 do
    with items[i] do
    begin
      name := 'item' + IntToStr(i);
      qty := i * 3;
      price := i * 1.25;
    end;
  i := 2;
  with items[i] do
  begin
    i := 4;
    qty := -1;
    name := name + '*';
  end;
  for i := 1 to 4 do
    AddMsgDebug(items[i].name + ' ' + IntToStr(items[i].qty) + ' ' + FloatToStr(items[i].price));
  calls := 0;
  with items[Next] do
  begin
    qty := qty + 10;
    price := price * 2;
    name := name + '+';
  end;
  AddMsgDebug('calls ' + IntToStr(calls) + ' ' + items[1].name + ' ' + IntToStr(items[1].qty) +
    ' ' + FloatToStr(items[1].price));
  SetLength(boxes, 2);
  for i := 0 to 1 do
    with boxes[i] do
    begin
      label_ := 'box' + IntToStr(i);
      for j := 1 to 3 do
        with items[j] do
        begin
          name := label_ + '.' + IntToStr(j);
          qty := i * 10 + j;
        end;
    end;
  j := 1;
  with boxes[1], items[j + 1] do
  begin
    j := 3;
    AddMsgDebug(label_ + ' ' + name + ' ' + IntToStr(qty));
  end;
  Restock(items, 1);
  AddMsgDebug('original ' + items[2].name + ' ' + IntToStr(items[2].qty));
  AddMsgDebug(boxes[0].items[3].name + ' ' + IntToStr(boxes[1].items[2].qty));
end.
