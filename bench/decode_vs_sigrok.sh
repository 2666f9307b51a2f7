#!/usr/bin/env bash
# Decoding I2C from a Value Change Dump, whole process, side by side: varnix22 decode
# against sigrok-cli -I vcd -P i2c on the same file of 20,000 data bytes (100 kHz, 1 us
# time scale, written by tests/data/analyser/make_i2c_vcd.py). Prints seconds (best of N
# runs), the ratio (target: at least 50, goal 100) and whether both found the same bytes.
#   bench/decode_vs_sigrok.sh [VARNIX22] [RUNS] [BYTES]   (default build/varnix22, 3, 20000)
set -euo pipefail
cd "$(dirname "$0")/.."
varnix=${1:-build/varnix22}
runs=${2:-3}
bytes=${3:-20000}
command -v sigrok-cli >/dev/null || { echo "sigrok-cli (Debian package sigrok-cli) is not installed" >&2; exit 2; }
[ -x "$varnix" ] || { echo "no $varnix: build first (cmake --build build)" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work"

python3 tests/data/analyser/make_i2c_vcd.py "$bytes" "$work/bus.vcd" >"$work/written.txt"

best() {
  local best_ns="" t0 t1 i
  for ((i = 0; i < runs; i++)); do
    t0=$(date +%s%N)
    "$@" >"$work/out.txt" 2>/dev/null
    t1=$(date +%s%N)
    if [ -z "$best_ns" ] || [ $((t1 - t0)) -lt "$best_ns" ]; then best_ns=$((t1 - t0)); fi
  done
  echo "$best_ns"
}

ours=$(best "$varnix" decode i2c 24C02 "$work/bus.vcd" --channels SCL=In1,SDA=In2)
awk '($2 == "Write" || $2 == "Addr") && $4 == "Ack" { print $3 }' "$work/out.txt" | tr a-f A-F >"$work/ours.txt"
theirs=$(best sigrok-cli -I vcd -i "$work/bus.vcd" -P i2c:scl=scl:sda=sda -A i2c=data-write)
sed -n 's/.*Data write: //p' "$work/out.txt" >"$work/theirs.txt"

printf "%s: %d data bytes, %d bytes of VCD, best of %d runs\n" "bus.vcd" "$bytes" \
  "$(stat -c %s "$work/bus.vcd")" "$runs"
awk -v a="$ours" -v b="$theirs" 'BEGIN {
  printf "varnix22 decode   %8.3f s\nsigrok-cli -P i2c %8.3f s\nratio             %8.1fx\n",
         a / 1e9, b / 1e9, b / a }'
if cmp -s "$work/ours.txt" "$work/theirs.txt"; then
  echo "same data bytes: yes ($(wc -l <"$work/ours.txt"))"
else
  echo "same data bytes: NO"
  exit 1
fi
