program NestedRoutines;
{ Routines inside routines: the enclosing locals and parameters (also var ones), several
  levels, recursion and nested routines calling each other. }
function SumOfSquares(n: Integer): Integer;
var
  total: Integer;

  procedure Add(x: Integer);
  begin
    total := total + x * x;
  end;

var
  i: Integer;
begin
  total := 0;
  for i := 1 to n do Add(i);
  Result := total;
end;

procedure Counter(var count: Integer; const prefix: string);
var
  log: string;

  procedure Step(k: Integer);

    procedure Note;
    begin
      log := log + prefix + IntToStr(k) + ' ';
      Inc(count);
    end;

  begin
    Note;
    if k > 1 then Step(k - 1);
  end;

begin
  log := '';
  Step(3);
  AddMsgDebug(log + IntToStr(count));
end;

function Fib(n: Integer): Int64;
var
  memo: array[0..50] of Int64;

  function F(k: Integer): Int64;
  begin
    if memo[k] >= 0 then Exit(memo[k]);
    if k < 2 then
      Result := k
    else
      Result := F(k - 1) + F(k - 2);
    memo[k] := Result;
  end;

var
  i: Integer;
begin
  for i := 0 to 50 do memo[i] := -1;
  Result := F(n);
end;

function Outer(a: Integer): Integer;
var
  b: Integer;

  function Middle(c: Integer): Integer;

    function Inner(d: Integer): Integer;
    begin
      Inner := a * 1000 + b * 100 + c * 10 + d;
    end;

  begin
    Middle := Inner(c + 1);
  end;

  function Twice: Integer;
  begin
    Result := Middle(2) * 2;
  end;

begin
  b := a + 1;
  Result := Twice;
end;

var
  n: Integer;
begin
  AddMsgDebug(IntToStr(SumOfSquares(10)));
  n := 5;
  Counter(n, '#');
  AddMsgDebug(IntToStr(n));
  AddMsgDebug(IntToStr(Fib(50)));
  AddMsgDebug(IntToStr(Outer(1)));
end.
