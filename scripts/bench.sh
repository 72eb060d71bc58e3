#!/usr/bin/env bash
# Runs every benchmark program of the build. Each prints our figure beside the
# reference tool's figure from the same run, and the ratio. The machine's load
# before each, and how long each took, are shown with it: other work on the
# machine moves every figure.
set -u
build=${1:-build}
status=0
for b in "$build"/bench/*; do
  [ -f "$b" ] && [ -x "$b" ] || continue
  # The soak run takes minutes; `make soak` runs it on its own.
  [ "$(basename "$b")" = soak ] && continue
  echo "== $(basename "$b") (load average $(cut -d' ' -f1-3 /proc/loadavg))"
  start=$(date +%s)
  "$b" || { echo "!! $(basename "$b") failed or missed a goal"; status=1; }
  echo "   ($(( $(date +%s) - start )) s)"
done
exit $status
