#!/usr/bin/env bash
# Runs the three script benchmarks in our engine and in Lua 5.4 and prints the ratios
# (our time / Lua's time; the target is at most 2). Times are processor time of the
# algorithm alone (compile and start-up excluded), best of N runs:
#   bench/script_vs_lua.sh [BUILD_DIR] [RUNS] [--before REV]     (defaults: build-test, 3)
#  (a) loop_calls:   10 million iterations of an integer loop calling a user function
#  (b) string_build: a string of 200,000 numbers
#  (c) host_calls:   1 million calls of a host (library) routine with one argument
# It also reports the compile time of a generated 10,000-line script.
#
# With --before REV the engine of git revision REV and the engine of the working tree are
# built side by side with one compiler command (g++ -O2, as RelWithDebInfo) and measured in
# the same run: both times, their change, and whether the byte code of the benchmarks, the
# 10,000-line script and the test corpus is the same.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-test
runs=3
before=""
pos=0
while [ $# -gt 0 ]; do
  case $1 in
    --before) before=$2; shift 2 ;;
    *) if [ $pos -eq 0 ]; then build=$1; else runs=$1; fi; pos=$((pos + 1)); shift ;;
  esac
done
lua=$(command -v lua5.4 || true)
[ -n "$lua" ] || { echo "lua5.4 not found (apt-get install lua5.4)" >&2; exit 2; }

work="$build/script-bench"
mkdir -p "$work"
# A 10,000-line script: 500 routines of 20 lines with loops, strings and arithmetic.
big="$work/big10k.pas"
awk 'BEGIN {
  print "program Big;"; print "var total: Integer; s: string;"
  for (i = 0; i < 500; i++) {
    print "function F" i "(a, b: Integer): Integer;"; print "var i, k: Integer; t: string;"
    print "begin"; print "  k := 0;"; print "  t := '\'''\'';"
    print "  for i := a to b do"; print "  begin"
    print "    if (i mod 3 = 0) and (i <> b) then"; print "      k := k + i * " i " - (a div 2)"
    print "    else if i > 100 then"; print "      k := k - 1"
    print "    else"; print "      t := t + IntToStr(i);"; print "    while k > 1000 do k := k div 2;"
    print "  end;"; print "  if Length(t) > 10 then k := k + Length(t);"
    print "  Result := k + a * b;"; print "end;"; print ""
  }
  print "begin"; print "  total := 0;"
  for (i = 0; i < 500; i++) print "  total := total + F" i "(1, 10);"
  print "  AddMsgDebug(IntToStr(total));"; print "end."
}' > "$big"

if [ -z "$before" ]; then
  cmake --build "$build" --target script_engine_bench >/dev/null
  engines=("$build/bench/script_engine_bench")
  labels=(ours)
else
  # Both engines from sources, by the same command.
  for side in before after; do
    rm -rf "${work:?}/$side"
    mkdir -p "$work/$side"
  done
  git archive "$before" src/script/engine src/base | tar -x -C "$work/before"
  cp -r --parents src/script/engine src/base "$work/after"
  for side in before after; do
    d="$work/$side"
    g++ -std=c++20 -O2 -g -DNDEBUG -I"$d/src" "$d"/src/script/engine/*.cpp \
      "$d/src/base/convert.cpp" "$d/src/base/format.cpp" bench/script_engine_bench.cpp \
      -o "$d/script_engine_bench"
  done
  engines=("$work/before/script_engine_bench" "$work/after/script_engine_bench")
  labels=(before after)
fi

best() {  # best time_ms of $runs runs of a command; checks it printed the expected result
  local expect=$1; shift
  local t=""
  for _ in $(seq "$runs"); do
    local out err
    out=$("$@" 2>/tmp/script_bench_err.$$)
    err=$(cat /tmp/script_bench_err.$$)
    [ "$(echo "$out" | tail -n 1)" = "$expect" ] || { echo "unexpected output: $out" >&2; exit 1; }
    local ms
    ms=$(echo "$err" | sed -n 's/^time_ms //p' | tail -n 1)
    if [ -z "$t" ] || awk "BEGIN{exit !($ms < $t)}"; then t=$ms; fi
  done
  rm -f /tmp/script_bench_err.$$
  echo "$t"
}

status=0
if [ -z "$before" ]; then
  printf '%-14s %12s %12s %8s\n' benchmark "ours (ms)" "lua (ms)" ratio
else
  printf '%-14s %12s %12s %12s %8s %8s %8s\n' benchmark "before (ms)" "after (ms)" "lua (ms)" \
    "before" "after" change
fi
for b in loop_calls:4995000000 string_build:1288895 host_calls:500000500000; do
  name=${b%%:*}
  expect=${b#*:}
  theirs=$(best "$expect" "$lua" "bench/script/$name.lua")
  times=()
  for e in "${engines[@]}"; do times+=("$(best "$expect" "$e" "bench/script/$name.pas")"); done
  if [ -z "$before" ]; then
    ratio=$(awk "BEGIN{printf \"%.2f\", ${times[0]} / $theirs}")
    printf '%-14s %12.1f %12.1f %8s\n' "$name" "${times[0]}" "$theirs" "$ratio"
    awk "BEGIN{exit !($ratio > 2)}" && status=1
  else
    rb=$(awk "BEGIN{printf \"%.2f\", ${times[0]} / $theirs}")
    ra=$(awk "BEGIN{printf \"%.2f\", ${times[1]} / $theirs}")
    change=$(awk "BEGIN{printf \"%+.1f%%\", 100 * (${times[1]} / ${times[0]} - 1)}")
    printf '%-14s %12.1f %12.1f %12.1f %8s %8s %8s\n' "$name" "${times[0]}" "${times[1]}" \
      "$theirs" "$rb" "$ra" "$change"
    awk "BEGIN{exit !($ra > 2)}" && status=1
  fi
done

echo
for i in "${!engines[@]}"; do
  out=$("${engines[$i]}" "$big" --compile-only --repeat "$runs" 2>/tmp/script_bench_err.$$)
  ms=$(sed -n 's/^compile_ms //p' /tmp/script_bench_err.$$)
  rm -f /tmp/script_bench_err.$$
  printf 'compile %-7s 10,000 lines: %8.1f ms  (%s)\n' "${labels[$i]}" "$ms" "$out"
done

if [ -n "$before" ]; then
  same=0
  differ=0
  newer=0
  for f in bench/script/*.pas tests/script/corpus/*.pas "$big"; do
    a=$("${engines[0]}" "$f" --compile-only 2>/dev/null || echo "no code")
    b=$("${engines[1]}" "$f" --compile-only 2>/dev/null || echo "no code")
    if [ "$a" = "no code" ]; then
      newer=$((newer + 1))  # uses what the earlier engine lacks
    elif [ "$a" = "$b" ]; then
      same=$((same + 1))
    else
      differ=$((differ + 1))
      echo "byte code differs: $f"
    fi
  done
  echo "byte code: $same programs the same, $differ different, $newer only compiled after"
fi
exit $status
