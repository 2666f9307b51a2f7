#!/usr/bin/env bash
# Start-up of the windowed program on the simulated bench: from the process start to the
# main window shown (the program quits right after showing it). Prints the median of N runs.
#   bench/gui_startup.sh [BUILD_DIR] [RUNS]     (target: under one second)
set -euo pipefail
build=${1:-build}
runs=${2:-10}
bin="$build/varnix22"
[ -x "$bin" ] || { echo "no $bin; build first" >&2; exit 2; }
export XDG_CONFIG_HOME=$(mktemp -d)
trap 'rm -rf "$XDG_CONFIG_HOME"' EXIT
# Calibrated settings, so that no reminder waits for a click.
"$bin" calibrate --save --bench bench >/dev/null 2>&1
platform=offscreen
[ -n "${DISPLAY:-}" ] && platform=xcb
times=()
for _ in $(seq "$runs"); do
  t0=$(date +%s%N)
  VARNIX_QUIT_WHEN_SHOWN=1 QT_QPA_PLATFORM=$platform "$bin" gui --bench bench 2>/dev/null
  t1=$(date +%s%N)
  times+=($(( (t1 - t0) / 1000000 )))
done
sorted=($(printf '%s\n' "${times[@]}" | sort -n))
median=${sorted[$(( runs / 2 ))]}
echo "start-up to main window shown ($platform, $runs runs): median ${median} ms," \
     "min ${sorted[0]} ms, max ${sorted[$(( runs - 1 ))]} ms; target < 1000 ms:" \
     "ratio $(awk "BEGIN{printf \"%.2f\", $median/1000}")"
