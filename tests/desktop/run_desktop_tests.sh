#!/usr/bin/env bash
# run_desktop_tests.sh TEST_BINARY APP_BINARY PROBE_BINARY OUTPUT_DIR
# Runs the desktop tests on a private X server (Xvfb, 1920x1080) and a private session bus.
# Exits 77 (skipped) when no X server can be started.
set -u
test_binary=$1
app=$2
probe=$3
out=$4
mkdir -p "$out"
if ! command -v Xvfb >/dev/null || ! command -v dbus-run-session >/dev/null; then
  echo "SKIPPED: the desktop tests need Xvfb and dbus-run-session (scripts/setup.sh installs them)"
  exit 77
fi
displayfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$displayfile" >"$out/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null; rm -f "$displayfile"' EXIT
for _ in $(seq 100); do
  [ -s "$displayfile" ] && break
  kill -0 $xvfb 2>/dev/null || break
  sleep 0.1
done
if [ ! -s "$displayfile" ]; then
  echo "SKIPPED: no X server could be started (see $out/xvfb.log)"
  exit 77
fi
export DISPLAY=":$(head -n1 "$displayfile")"
unset WAYLAND_DISPLAY
export KESTRUNE_APP=$app KESTRUNE_PROBE_APP=$probe KESTRUNE_SCREENSHOT_DIR=$out
# The web view's subprocesses and GTK keep memory to the end of the process: leaks are not
# checked in the application under test.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
export NO_AT_BRIDGE=1
dbus-run-session -- "$test_binary"
