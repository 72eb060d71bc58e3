#!/usr/bin/env bash
# deb-source.sh PACKAGE DIR: unpacks Debian's source package PACKAGE, with
# Debian's patches applied, into DIR/source (once: an existing DIR/source is
# kept). apt-get source needs deb-src entries with the system's own URIs and
# suites; they are added when missing (as root).
set -euo pipefail
package=${1:?source package}
work=${2:?work folder}
mkdir -p "$work"
[ -d "$work/source" ] && exit 0
if ! apt-get source --print-uris "$package" >/dev/null 2>&1; then
  sources=/etc/apt/sources.list.d/kelvaro-deb-src.sources
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources >"$sources"
  else
    grep -h '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' >/etc/apt/sources.list.d/kelvaro-deb-src.list
  fi
  apt-get update -qq
fi
(cd "$work" && apt-get source -qq "$package")
mv "$(find "$work" -maxdepth 1 -type d -name "$package-*" | head -1)" "$work/source"
