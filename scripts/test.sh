#!/usr/bin/env bash
# Installs what is missing, builds with tests, and runs every test: once as an
# optimised build, once under AddressSanitizer + UndefinedBehaviorSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
"$root/scripts/setup.sh"
"$root/scripts/build-ui.sh"
"$root/scripts/check_format.sh"
python3 "$root/scripts/check_layers.py"

"$root/scripts/build.sh" build -DCMAKE_BUILD_TYPE=Release -DKESTRUNE_BUILD_TESTS=ON -DKESTRUNE_BUILD_BENCHMARKS=ON
(cd "$root/build" && ctest --output-on-failure --parallel "$jobs")

# Interface: unit tests, then the browser tests against browser mode with the real engine.
(cd "$root/ui" && npm test)
if [ -x "$root/build/bin/kestrune" ]; then
  (cd "$root/ui" && KESTRUNE_BIN="$root/build/bin/kestrune" npm run test:e2e)
else
  echo "test.sh: build/bin/kestrune was not built; the interface's browser tests did not run" >&2
  exit 1
fi

"$root/scripts/build.sh" build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRUNE_SANITIZE=ON -DKESTRUNE_BUILD_TESTS=ON -DKESTRUNE_BUILD_BENCHMARKS=OFF
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd "$root/build-asan" && ctest --output-on-failure --parallel "$jobs")

# Bounded fuzzing of the input readers (about a minute in all), after the test suites.
"$root/tests/fuzz/run.sh" "$root/build-fuzz" 30
