#!/usr/bin/env bash
# Installs, through apt-get, whatever the build, the program and its tests need
# and is not installed yet. Safe to run again: it does nothing when all is there.
set -eu

packages=(
  build-essential cmake pkg-config git
  # Digests (SHA-256) from OpenSSL's libcrypto.
  libssl-dev
  # The journal (SQLite; the sqlite3 tool is the benchmark's reference),
  # zip archives of evidence, journald's native protocol; the system-log
  # test's own syslog daemon, and python3 to read exports back in tests.
  libsqlite3-dev sqlite3 libarchive-dev libsystemd-dev rsyslog python3
  # The kernel-events helper: libbpf, and bpftool for vmlinux.h and the
  # skeleton; clang (below) compiles the BPF object.
  libbpf-dev bpftool linux-libc-dev libelf-dev zlib1g-dev
  # The events benchmark's reference: bpftrace on the same tracepoint.
  bpftrace
  qt6-base-dev qt6-base-dev-tools libgl-dev qt6-webengine-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang clang-format libclang-rt-14-dev
  xvfb xauth xdotool x11-utils imagemagick openbox libx11-dev
  iproute2 iputils-ping traceroute libcap2-bin procps psmisc passwd util-linux
  # A container-like test host behind NAT (the capture of every namespace).
  nftables
  fonts-liberation fonts-dejavu-core fonts-comic-neue libfontconfig-dev
  xdg-utils dpkg-dev file
  # The Windows build and its tests: mingw-w64 with posix threads (static Qt
  # for Windows is built with it), Wine, NSIS for the installer; ninja and
  # xz for the Qt build or its archive; tclsh makes SQLite's amalgamation
  # for the Windows build.
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  wine wine64 nsis ninja-build xz-utils binutils tcl
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "installing: ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  SUDO=sudo
else
  SUDO=
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
