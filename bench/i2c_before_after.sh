#!/usr/bin/env bash
# The I2C engine and decoder, two builds side by side in one run: reading a whole 24C512 on
# the simulated bench (bus time, wall time) and DecodeI2CSamples on a 10-million-level
# trace. The two i2c_bench programs run in turns, ROUNDS times each, so a busy machine
# slows both alike; the best round of each counts. Fails (exit 1) when the second build is
# more than 5 % slower than the first in either, or when its bus time differs at all (the
# same edges and waits take the same virtual time).
#   bench/i2c_before_after.sh BEFORE_BUILD [AFTER_BUILD] [ROUNDS]
# Example, against an older commit in its own worktree and build folder:
#   git worktree add ../before <commit> --detach
#   cmake -S ../before -B ../before/build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
#   bench/i2c_before_after.sh ../before/build-test build-test
set -euo pipefail
cd "$(dirname "$0")/.."
before=${1:?usage: bench/i2c_before_after.sh BEFORE_BUILD [AFTER_BUILD] [ROUNDS]}
after=${2:-build-test}
rounds=${3:-3}
command -v python3 >/dev/null || { echo "python3 is needed to read the results" >&2; exit 2; }
for b in "$before" "$after"; do
  [ -f "$b/build.ninja" ] || [ -f "$b/Makefile" ] || { echo "no build folder $b" >&2; exit 2; }
  nice cmake --build "$b" --target i2c_bench -j2 >/dev/null
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for ((r = 0; r < rounds; r++)); do
  for side in before after; do
    dir=$before
    [ "$side" = after ] && dir=$after
    "$dir/bench/i2c_bench" --benchmark_out="$work/$side.$r.json" --benchmark_out_format=json \
      >/dev/null 2>&1
  done
done

python3 - "$work" "$rounds" <<'EOF'
import json, sys
work, rounds = sys.argv[1], int(sys.argv[2])
def load(side):
    read, decode = [], []
    for r in range(rounds):
        for b in json.load(open(f"{work}/{side}.{r}.json"))["benchmarks"]:
            if b["name"].startswith("BM_Read24C512OnTheBench"):
                read.append((b["wall_s"], b["bus_s"]))
            elif b["name"].startswith("BM_DecodeI2CSamples"):
                decode.append(b["levels_per_s"])
    return min(read), max(decode)
(bw, bb), bd = load("before")
(aw, ab), ad = load("after")
print(f"best of {rounds} rounds        before        after    change")
print(f"24C512 read, wall s   {bw:12.3f} {aw:12.3f} {100 * (aw / bw - 1):+8.1f} %")
print(f"24C512 read, bus s    {bb:12.3f} {ab:12.3f} {'same' if ab == bb else 'DIFFERS':>10}")
print(f"24C512 x real time    {bb / bw:12.1f} {ab / aw:12.1f}")
print(f"decoder, Mlevels/s    {bd / 1e6:12.1f} {ad / 1e6:12.1f} {100 * (ad / bd - 1):+8.1f} %")
ok = aw <= bw * 1.05 and ad >= bd / 1.05 and ab == bb
print("within 5 %, same bus time" if ok else "SLOWER by more than 5 %, or the bus time changed")
sys.exit(0 if ok else 1)
EOF
