#!/usr/bin/env bash
# take_screenshots.sh APP_BINARY OUTPUT_DIR STEP...
# Starts the desktop application on a private X server (Xvfb, 1920x1080) and session bus and
# photographs its window step by step (screenshot_window.py describes the steps), so that the
# desktop window can be compared with browser mode.
set -eu
app=$(realpath "$1")
out=$(realpath -m "$2")
shift 2
mkdir -p "$out"
for tool in Xvfb dbus-run-session xdotool; do
  command -v "$tool" >/dev/null || { echo "take_screenshots: $tool is needed (Debian: xvfb, dbus, xdotool)" >&2; exit 1; }
done
displayfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$displayfile" >"$out/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null; rm -f "$displayfile"' EXIT
for _ in $(seq 100); do
  [ -s "$displayfile" ] && break
  sleep 0.1
done
[ -s "$displayfile" ] || { echo "take_screenshots: no X server could be started (see $out/xvfb.log)" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$displayfile")"
unset WAYLAND_DISPLAY
export NO_AT_BRIDGE=1
dbus-run-session -- /usr/bin/python3 "$(dirname "$0")/screenshot_window.py" "$app" "$out" "$@"
