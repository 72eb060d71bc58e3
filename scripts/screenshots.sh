#!/usr/bin/env bash
# Saves a PNG of each window into BUILD/screenshots: the main window narrow
# and wide, the forensic window and the help window. Without a display the
# windows are drawn on a virtual X display (Xvfb) at 96 dots per inch.
set -eu
build=${1:-build}
cmake --build "$build" --target kv-screenshots >/dev/null
exe="$build/tools/kv-screenshots"
out="$build/screenshots"
if [ -n "${DISPLAY:-}" ]; then
  exec "$exe" "$out"
fi
xvfb-run -a -s "-screen 0 1280x1024x24 -dpi 96" "$exe" "$out"
