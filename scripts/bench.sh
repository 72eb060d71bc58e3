#!/usr/bin/env bash
# Runs every benchmark program of the build. Each prints our figure beside the
# reference tool's figure from the same run, and the ratio.
set -u
build=${1:-build}
status=0
for b in "$build"/bench/*; do
  [ -f "$b" ] && [ -x "$b" ] || continue
  # The soak run takes minutes; `make soak` runs it on its own.
  [ "$(basename "$b")" = soak ] && continue
  echo "== $(basename "$b")"
  "$b" || status=1
done
exit $status
