#!/usr/bin/env bash
# Installs what is missing, builds, and solves the built-in default spot (or the spot given).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build-ui.sh"
"$root/scripts/build.sh" build -DCMAKE_BUILD_TYPE=Release -DKESTRUNE_BUILD_TESTS=OFF -DKESTRUNE_BUILD_BENCHMARKS=OFF
exec "$root/build/bin/kestrune-cli" solve "$@"
