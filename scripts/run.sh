#!/usr/bin/env bash
# Starts the program. With no display it runs on a virtual X display, waits
# for the window, saves a screenshot of it to the build folder and stops.
set -eu
build=${1:-build}
exe="$build/vantrel"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$exe"
fi
echo "No display: starting vantrel on a virtual X display (Xvfb)."
# A headless demonstration keeps its start-up probe on this machine.
export KV_REFERENCE_HOST=${KV_REFERENCE_HOST:-0.0.0.0}
shot="$build/vantrel-screenshot.png"
xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  "$1" & pid=$!
  win=
  for i in $(seq 1 50); do
    win=$(xdotool search --name "^KV 3.3.1$" 2>/dev/null | head -n 1)
    [ -n "$win" ] && break
    sleep 0.2
  done
  sleep 1
  if [ -n "$win" ]; then import -window "$win" "$2"; else import -window root "$2"; fi
  kill $pid 2>/dev/null || true
  wait $pid 2>/dev/null || true
' _ "$exe" "$shot"
echo "Screenshot of the window: $shot"
