#!/usr/bin/env bash
# Builds the Debian package from a finished build, installs it, starts the
# installed program once on the offscreen platform (and, installed for real,
# a copy of it from another folder), and removes it again.
#
# As root with dpkg it installs for real (dpkg -i), so the post-install step
# is checked too: the echo helper, and nothing else, gets the raw-socket
# capability, and an ordinary user probes and traces through the installed
# helper (the unprivileged tests of kv_test_probe, pointed at it); elsewhere
# it unpacks the package into a fresh directory and runs the program from
# there.
#
# usage: package_test.sh BUILD_DIR
set -u
build=$(cd "$1" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/kv package.XXXXXX")
installed_for_real=no
cleanup() {
  if [ "$installed_for_real" = yes ]; then dpkg -r kelvaro >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

command -v cpack >/dev/null || { echo "SKIP: cpack is not installed"; exit 77; }
command -v dpkg-deb >/dev/null || { echo "SKIP: dpkg-deb is not installed"; exit 77; }

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack failed"; }
deb=$(ls "$work"/out/kelvaro_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || fail "no package was made"
echo "package: $(basename "$deb")"

contents=$(dpkg-deb -c "$deb")
# The package installs under the prefix the build was configured with
# (`make package`: /usr); the programs look for their helpers there.
bindir=$(grep -o ' \./.*/bin/vantrel$' <<<"$contents" | head -n 1)
bindir=${bindir# .}
bindir=${bindir%/vantrel}
[ -n "$bindir" ] || fail "the package holds no vantrel in a bin folder"
prefix=${bindir%/bin}
echo "installs to: $bindir"
for f in "$bindir/vantrel-netstat" "$bindir/vantrel-ping" \
         "$prefix/share/applications/kelvaro.desktop" \
         "$prefix/share/icons/hicolor/48x48/apps/kelvaro.png"; do
  grep -q " \.$f\$" <<<"$contents" || fail "the package lacks $f"
done
# The kernel-events helper, where the build machine could make it (BTF).
if [ -e "$build/vantrel-events" ]; then
  grep -q " \.$bindir/vantrel-events\$" <<<"$contents" || fail "the package lacks $bindir/vantrel-events"
fi
# The embedded browser's engine, where the build has it, is found from the
# program as ../lib/kelvaro/ beside its bin/.
if [ -e "$build/kv-webengine.so" ]; then
  grep -q " \.$prefix/lib/kelvaro/kv-webengine.so\$" <<<"$contents" || fail "the package lacks the browser's engine module"
fi
dpkg-deb -I "$deb" postinst >/dev/null 2>&1 || fail "the package has no post-install step"
grep -q '^Categories=.*Network;.*Security;' <(dpkg-deb --fsys-tarfile "$deb" | tar -xO ".$prefix/share/applications/kelvaro.desktop") \
  || fail "the desktop entry is not in the Network and Security categories"

# A package removed but not purged (its configuration files or its removal
# script kept) is known to dpkg without being installed: it does not stop
# an install for real.
installed() { dpkg-query -W -f='${Status}' kelvaro 2>/dev/null | grep -q ' installed$'; }
if [ "$(id -u)" -eq 0 ] && command -v dpkg >/dev/null && ! installed; then
  dpkg -i "$deb" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -i failed"; }
  installed_for_real=yes
  root=""
  if command -v getcap >/dev/null; then
    # Rights sit in the helpers only: the window program holds none, the
    # capture helper only those that let it name every socket's owner.
    [ -z "$(getcap "$bindir/vantrel")" ] \
      || fail "the window program holds a capability: $(getcap "$bindir/vantrel")"
    case "$(getcap "$bindir/vantrel-netstat")" in
      "" | *"cap_dac_read_search,cap_sys_ptrace=ep") ;;
      *) fail "the capture helper holds other rights: $(getcap "$bindir/vantrel-netstat")" ;;
    esac
    if [ -e "$bindir/vantrel-events" ]; then
      case "$(getcap "$bindir/vantrel-events")" in
        *"cap_perfmon,cap_bpf=ep") ;;
        "") grep -q "Note: could not give" "$work/dpkg.log" || fail "the events helper has no capability and no note about it" ;;
        *) fail "the events helper holds other rights: $(getcap "$bindir/vantrel-events")" ;;
      esac
    fi
    caps=$(getcap "$bindir/vantrel-ping")
    case "$caps" in
      *cap_net_raw*) echo "capability: $caps" ;;
      *) grep -q "Note: could not give" "$work/dpkg.log" || fail "no capability and no note about it" ;;
    esac
    # An ordinary user in a test host without datagram ICMP sockets: the
    # installed helper carries the probe and the trace; a copy of it without
    # the capability gives the message.
    if [ -n "$caps" ] && [ -x "$build/tests/kv_test_probe" ]; then
      KV_INSTALLED_ECHO_HELPER="$bindir/vantrel-ping" QT_QPA_PLATFORM=offscreen \
        "$build/tests/kv_test_probe" --gtest_filter='UnprivilegedTest.*' >"$work/unprivileged.log" 2>&1 \
        || { cat "$work/unprivileged.log"; fail "an ordinary user cannot probe through the installed helper"; }
      grep -q "PASSED" "$work/unprivileged.log" || { cat "$work/unprivileged.log"; fail "the unprivileged tests did not run"; }
      echo "an ordinary user probes and traces through the installed helper"
    fi
  fi
else
  root="$work/root"
  dpkg-deb -x "$deb" "$root" || fail "cannot unpack the package"
fi

# One start-up of a program: its capture helper must be found and write the
# first capture into a TEMP of its own.
# usage: starts_and_captures PROGRAM NAME
starts_and_captures() {
  local temp="$work/temp $2"
  mkdir -p "$temp"
  TEMP="$temp" KV_REFERENCE_HOST=0.0.0.0 QT_QPA_PLATFORM=offscreen "$1" >"$work/run $2.log" 2>&1 &
  local pid=$!
  for _ in $(seq 1 100); do
    grep -q "Active Connections" "$temp/list.txt" 2>/dev/null && break
    sleep 0.1
  done
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  grep -q "Active Connections" "$temp/list.txt" 2>/dev/null || { cat "$work/run $2.log"; fail "$2 wrote no capture"; }
}
starts_and_captures "$root$bindir/vantrel" "the installed program"
echo "installed program started and captured"
# A copy of the program elsewhere (a user's own bin folder) has no helper
# beside it: it takes the installed ones.
if [ "$installed_for_real" = yes ]; then
  mkdir -p "$work/copy"
  cp "$bindir/vantrel" "$work/copy/vantrel"
  starts_and_captures "$work/copy/vantrel" "a copy of the installed program"
  echo "a copy of the installed program found the installed helpers"
else
  echo "SKIP: a copy of the installed program: it needs the package installed with dpkg -i"
fi

# Another user's suspicious program as an ordinary user sees it with the
# installed package: red, or "(owner not visible)" and never green without
# the helper's rights. It needs the package installed for real (the rights
# are given by its post-install step).
if [ "$installed_for_real" = yes ]; then
  tests="$build/tests/kv_test_app"
  if [ -x "$tests" ]; then
    KV_INSTALLED_BINDIR="$bindir" QT_QPA_PLATFORM=offscreen "$tests" \
      --gtest_filter='InstalledPackage.*' >"$work/installed.log" 2>&1 \
      || { cat "$work/installed.log"; fail "the installed package does not show another user's suspicious program"; }
    if grep -q '^\[  SKIPPED \]' "$work/installed.log"; then
      echo "SKIP: installed-package trust tests:"
      grep -A1 'Skipped$' "$work/installed.log" | grep -v '^--$' | grep -v 'Skipped$' | sed 's/^/  /'
    else
      echo "installed package: a root-owned putty.exe is red for an ordinary user, also when it connects for 50 ms, never green without the helper's rights"
    fi
  else
    echo "SKIP: installed-package trust tests: $tests is not built"
  fi
else
  echo "SKIP: installed-package trust tests: they need the package installed with dpkg -i (root with dpkg, kelvaro not installed already)"
fi

if [ "$installed_for_real" = yes ]; then
  dpkg -r kelvaro >/dev/null 2>&1 || fail "dpkg -r failed"
  installed_for_real=no
  for f in "$bindir/vantrel" "$bindir/vantrel-netstat" "$bindir/vantrel-ping" "$bindir/vantrel-events" "$prefix/share/applications/kelvaro.desktop"; do
    [ ! -e "$f" ] || fail "$f is still there after removal"
  done
  echo "removed cleanly"
fi
echo "package test passed"
