#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer (with AddressSanitizer and
# UndefinedBehaviorSanitizer), replays every committed case, then fuzzes each target for a
# bounded time starting from its seed corpus. Exits non-zero on the first crash, leak or
# failed check; the crashing input is left in the build directory (add it to regressions/).
#   tests/fuzz/run.sh [BUILD_DIR] [SECONDS_PER_TARGET]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-"$root/build-fuzz"}
seconds=${2:-30}
fuzz="$root/tests/fuzz"
mkdir -p "$out"

# Each target is built from the reader it exercises only.
declare -A sources=(
  [payload_reader]="host/protocol/starting_params.cpp"
  [command_arguments]="host/protocol/starting_params.cpp host/protocol/command_arguments.cpp"
  [solution_file]="engine/storage/solution_file.cpp"
  [request_head]="shell/http/request_head.cpp"
)
declare -A libraries=(
  [solution_file]="-lbrotlienc -lbrotlidec"
)

for target in payload_reader command_arguments solution_file request_head; do
  binary="$out/${target}_fuzz"
  srcs=("$fuzz/${target}_fuzz.cpp")
  for s in ${sources[$target]}; do srcs+=("$root/$s"); done
  clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I"$root" "${srcs[@]}" ${libraries[$target]:-} -o "$binary"

  # Committed cases first: seeds and every input that once crashed.
  cases=("$fuzz/corpus/$target"/*)
  if [ -d "$fuzz/regressions/$target" ]; then cases+=("$fuzz/regressions/$target"/*); fi
  "$binary" -runs=0 "${cases[@]}" >"$out/${target}_replay.log" 2>&1 ||
    { cat "$out/${target}_replay.log"; echo "fuzz: $target fails on a committed case"; exit 1; }

  # New inputs go to a scratch corpus, never into the repository.
  work="$out/${target}_corpus"
  rm -rf "$work"
  mkdir -p "$work"
  (cd "$out" && "$binary" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 "$work" "$fuzz/corpus/$target" >"$out/${target}_fuzz.log" 2>&1) ||
    { tail -n 60 "$out/${target}_fuzz.log"; echo "fuzz: $target crashed; see $out"; exit 1; }
  echo "fuzz: $target clean ($(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$out/${target}_fuzz.log" | grep -o '[0-9]*$') runs in ${seconds} s)"
done
