#!/usr/bin/env bash
# Starts the windowed program under Xvfb on the simulated bench, reads a virtual 24C02
# through the programmer panel and saves screenshots of the main window, the hex editor
# with its programmer panel, the message window and the options dialog.
#   scripts/screenshots.sh [OUTPUT_DIR]      (default: build/screenshots)
set -euo pipefail
cd "$(dirname "$0")/.."
"$(dirname "$0")/install-deps.sh"
out=${1:-build/screenshots}
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target varnix_screenshots
mkdir -p "$out"
xvfb-run -a -s "-screen 0 1280x900x24" ./build/varnix_screenshots "$out"
ls -l "$out"/*.png
