#!/usr/bin/env bash
# The instruments on the simulated bench, set against measured: the frequency meter on bench
# clocks from 10 Hz up to half the sampling rate, and the pulse generator's train as the
# bench's probe measures it. Shows where the meter's one-pass resolution starts to tell.
#   bench/instruments.sh [BUILD_DIR]     (target: within 0.5 % up to 100 kHz)
set -euo pipefail
build=${1:-build}
bin="$build/varnix22"
[ -x "$bin" ] || { echo "no $bin; build first" >&2; exit 2; }
export XDG_CONFIG_HOME=$(mktemp -d)
trap 'rm -rf "$XDG_CONFIG_HOME"' EXIT
"$bin" calibrate --save --bench bench >/dev/null 2>&1

printf '%-10s %16s %9s\n' "clock" "meter reads" "error"
for f in 10 100 1000 10000 100000 200000 250000 300000 333333 400000 500000; do
  out=$("$bin" freq --bench bench --input IN1 --seconds 1 --source "clock:${f}Hz,duty=25%" 2>/dev/null || true)
  hz=$(echo "$out" | awk '{print $1}')
  printf '%-10s %16s %8.2f%%\n' "${f}" "$out" "$(awk -v m="${hz:-0}" -v f="$f" 'BEGIN{print (m-f)/f*100}')"
done

echo
printf '%-16s %12s %12s %12s %12s\n' "train" "period us" "measured" "width us" "measured"
for case_ in "100Hz 50%" "1kHz 25%" "10kHz 50%" "50kHz 50%"; do
  set -- $case_
  out=$("$bin" pulse --bench bench --line OUT3 --period "$1" --width "$2" --seconds 0.5 2>/dev/null)
  set_p=$(echo "$out" | sed -n 's/.*period \([0-9]*\) us.*/\1/p' | head -1)
  set_w=$(echo "$out" | sed -n 's/.*, width \([0-9]*\) us.*/\1/p' | head -1)
  m_w=$(echo "$out" | sed -n 's/^probe:.*mean width \([0-9.]*\) us.*/\1/p')
  m_p=$(echo "$out" | sed -n 's/^probe:.*mean period \([0-9.]*\) us.*/\1/p')
  printf '%-16s %12s %12s %12s %12s\n' "$case_" "$set_p" "$m_p" "$set_w" "$m_w"
done
