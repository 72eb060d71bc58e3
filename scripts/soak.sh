#!/usr/bin/env bash
# Runs the application in watch mode for SOAK_MINUTES (default 10) inside a
# test host with connections coming and going, and prints its memory, open
# handles and pass times at the start and at the end. Needs root for the
# test hosts (network namespaces); says so and stops otherwise.
set -u
build=${1:-build}
minutes=${SOAK_MINUTES:-10}
program="$build/bench/soak"
if [ ! -x "$program" ]; then
  echo "soak: $program is not built" >&2
  exit 1
fi
exec "$program" "$minutes"
