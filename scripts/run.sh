#!/usr/bin/env bash
# Installs what is missing, builds, and starts Kestrune on the built-in default spot: the desktop
# application, or browser mode (printing the URL to open) when there is no display.
#   ./scripts/run.sh [--port N] [--bind ADDR]     (the options apply to browser mode)
#   ./scripts/run.sh --cli [SPOT.json] [options]  solves with the command-line tool instead
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build-ui.sh"
"$root/scripts/build.sh" build -DCMAKE_BUILD_TYPE=Release -DKESTRUNE_BUILD_TESTS=OFF -DKESTRUNE_BUILD_BENCHMARKS=OFF
if [ "${1:-}" = "--cli" ]; then
  shift
  exec "$root/build/bin/kestrune-cli" solve "$@"
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display (DISPLAY and WAYLAND_DISPLAY are unset): starting browser mode."
  exec "$root/build/bin/kestrune" --serve "$@"
fi
exec "$root/build/bin/kestrune" "$@"
