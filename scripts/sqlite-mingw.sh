#!/usr/bin/env bash
# sqlite-mingw.sh PREFIX: makes sure PREFIX holds SQLite for x86_64 Windows
# (lib/libsqlite3.a, include/sqlite3.h), built with Debian's mingw-w64 from
# Debian's own sqlite3 source package with its patches, and prints PREFIX.
# The amalgamation sqlite3.c is made by the source's own tools (tclsh, a
# host compiler), then compiled for Windows: about a minute of CPU.
set -euo pipefail
prefix=${1:?install folder}
root=$(cd "$(dirname "$0")/.." && pwd)
stamp="$prefix/.kelvaro-sqlite"
if [ -f "$stamp" ] && [ -f "$prefix/lib/libsqlite3.a" ]; then
  echo "$prefix"
  exit 0
fi
work="${KV_SQLITE_MINGW_WORK:-$HOME/.cache/kelvaro-sqlite-mingw-build}"
bash "$root/scripts/deb-source.sh" sqlite3 "$work" >&2
rm -rf "$work/build" "$prefix"
mkdir -p "$work/build" "$prefix/lib" "$prefix/include"
(cd "$work/build" && ../source/configure --disable-tcl >/dev/null && make sqlite3.c >/dev/null)
# As Debian builds its own: threads safe, no double-quoted strings as literals.
x86_64-w64-mingw32-gcc-posix -O2 -DSQLITE_THREADSAFE=1 -DSQLITE_DQS=0 -DSQLITE_ENABLE_FTS5 \
  -c "$work/build/sqlite3.c" -o "$work/build/sqlite3.o"
x86_64-w64-mingw32-ar rcs "$prefix/lib/libsqlite3.a" "$work/build/sqlite3.o"
cp "$work/build/sqlite3.h" "$work/build/sqlite3ext.h" "$prefix/include/"
touch "$stamp"
echo "$prefix"
