#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs them.
#   scripts/fuzz.sh [SECONDS]
#       each target for SECONDS (default 20) from a copy of its kept corpus
#   scripts/fuzz.sh --campaign [RUNS] [TARGET...]
#       each target (default: all) for RUNS executions (default 10,000,000); inputs that
#       reach new code are merged into the kept corpus (fuzz/corpus/TARGET), crashes are
#       kept in build-fuzz/artifacts/, and a table of executions, coverage and result is
#       printed and written to build-fuzz/campaign.txt. Exit status 1 when any target
#       crashed, hung or ran out of memory.
# Limits for every run: 2048 MB resident, no single allocation above 1024 MB, 25 s per
# input. A reader that allocates what an input claims (a record at 4 GiB) fails here.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=short
secs=20
runs=10000000
targets=()
if [ "${1:-}" = "--campaign" ]; then
  mode=campaign
  shift
  if [[ "${1:-}" =~ ^[0-9]+$ ]]; then runs=$1; shift; fi
  targets=("$@")
elif [ -n "${1:-}" ]; then
  secs=$1
fi
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVARNIX_FUZZ=ON -DVARNIX_TESTS=OFF -DVARNIX_BENCH=OFF -DVARNIX_GUI=OFF >/dev/null
cmake --build build-fuzz
limits=(-rss_limit_mb=2048 -malloc_limit_mb=1024 -timeout=25)
if [ ${#targets[@]} -eq 0 ]; then
  for src in fuzz/*_fuzz.cpp; do targets+=("$(basename "$src" .cpp)"); done
fi

if [ "$mode" = short ]; then
  for name in "${targets[@]}"; do
    corpus="fuzz/corpus/$name"
    work=$(mktemp -d)
    [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/
    echo "== $name ($secs s)"
    "build-fuzz/fuzz/$name" -max_total_time="$secs" "${limits[@]}" "$work" 2>&1 | tail -n 3
    rm -rf "$work"
  done
  exit 0
fi

summary=${VARNIX_FUZZ_SUMMARY:-build-fuzz/campaign.txt}  # one per stream when run side by side
failed=0
printf '%-26s %12s %8s %8s %8s %7s  %s\n' target executions seconds cov ft corpus result \
  | tee "$summary"
for name in "${targets[@]}"; do
  corpus="fuzz/corpus/$name"
  mkdir -p "$corpus" "build-fuzz/artifacts/$name"
  work="build-fuzz/campaign-corpus/$name"
  mkdir -p "$work"
  cp -r "$corpus"/. "$work"/
  log="build-fuzz/campaign-$name.log"
  start=$(date +%s)
  set +e
  "build-fuzz/fuzz/$name" -runs="$runs" "${limits[@]}" -print_final_stats=1 \
    -artifact_prefix="build-fuzz/artifacts/$name/" "$work" >"$log" 2>&1
  rc=$?
  set -e
  took=$(($(date +%s) - start))
  result=ok
  if [ $rc -ne 0 ]; then
    failed=1
    if grep -q "out-of-memory\|malloc(.*) exceeds limit" "$log"; then
      result=out-of-memory
    elif grep -q "libFuzzer: timeout" "$log"; then
      result=hang
    else
      result=crash
    fi
  fi
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1)
  stats=$(grep -E '^#[0-9]+.*cov: ' "$log" | tail -1)
  cov=$(sed -n 's/.*cov: \([0-9]*\).*/\1/p' <<<"$stats")
  ft=$(sed -n 's/.*ft: \([0-9]*\).*/\1/p' <<<"$stats")
  # Keep what reached new code, and only that.
  "build-fuzz/fuzz/$name" -merge=1 "${limits[@]}" "$corpus" "$work" >"$log.merge" 2>&1 || true
  kept=$(find "$corpus" -type f | wc -l)
  printf '%-26s %12s %8s %8s %8s %7s  %s\n' "$name" "${execs:-?}" "$took" "${cov:-?}" \
    "${ft:-?}" "$kept" "$result" | tee -a "$summary"
done
exit $failed
