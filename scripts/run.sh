#!/usr/bin/env bash
# Installs what Varnix needs on Debian 12, builds it and starts it: the windowed program
# (on the simulated bench when no adapter is found). Arguments go to varnix22, e.g.
# `scripts/run.sh read 24C02 -o chip.hex`.
set -euo pipefail
cd "$(dirname "$0")/.."
"$(dirname "$0")/install-deps.sh"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build
[ $# -gt 0 ] && exec ./build/varnix22 "$@"

settings="${XDG_CONFIG_HOME:-$HOME/.config}/varnix/Varnix2.2.conf"
if ! grep -qs '"Delay"="[1-9]' "$settings"; then
  # First start: measure the timing and keep it, so every command has its waits.
  echo "Calibrating (on the simulated bench when no adapter is found):" >&2
  ./build/varnix22 calibrate --save
fi
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "No display for the window; the command line works without one:" >&2
  exec ./build/varnix22 --help
fi
exec ./build/varnix22
