#!/usr/bin/env bash
# qt-mingw.sh PREFIX: makes sure PREFIX holds Qt 6.4.2 (Core, Gui, Widgets, Test), static, for
# x86_64 Windows, built with Debian's mingw-w64, and prints PREFIX.
#
# The build takes about 50 CPU-minutes, so a ready one is used when there is one: an archive of
# it, qt6-base-6.4.2-mingw-w64-static.tar.xz (unpacking to install/), named by KV_QT_MINGW_ARCHIVE
# or found in shared/toolchains/ beside this checkout or beside one of its parent folders. Without
# one, Qt is built here from Debian's own qt6-base source package with
# scripts/configure-qt6-base-mingw.sh.
set -euo pipefail
prefix=${1:?install folder}
root=$(cd "$(dirname "$0")/.." && pwd)
version=6.4.2
archiveName=qt6-base-$version-mingw-w64-static.tar.xz
stamp="$prefix/.kelvaro-qt-$version"

if [ -f "$stamp" ] && [ -f "$prefix/lib/cmake/Qt6/Qt6Config.cmake" ]; then
  echo "$prefix"
  exit 0
fi

find_archive() {
  if [ -n "${KV_QT_MINGW_ARCHIVE:-}" ]; then
    echo "$KV_QT_MINGW_ARCHIVE"
    return
  fi
  local dir=$root
  while [ "$dir" != / ]; do
    if [ -f "$dir/shared/toolchains/$archiveName" ]; then
      echo "$dir/shared/toolchains/$archiveName"
      return
    fi
    dir=$(dirname "$dir")
  done
}

rm -rf "$prefix"
mkdir -p "$prefix"
archive=$(find_archive)
if [ -n "$archive" ]; then
  echo "qt-mingw: unpacking $archive" >&2
  work=$(mktemp -d)
  tar -xJf "$archive" -C "$work"
  cp -a "$work/install/." "$prefix/"
  rm -rf "$work"
else
  echo "qt-mingw: no ready Qt for Windows; building it from Debian's qt6-base (about 50 CPU-minutes)" >&2
  work="${KV_QT_MINGW_WORK:-$HOME/.cache/kelvaro-qt-mingw-build}"
  bash "$root/scripts/deb-source.sh" qt6-base "$work" >&2
  bash "$root/scripts/configure-qt6-base-mingw.sh" "$work/source" "$work/build" "$prefix" >&2
  ninja -C "$work/build" -j "${JOBS:-2}" >&2
  cmake --install "$work/build" >&2
fi
touch "$stamp"
echo "$prefix"
