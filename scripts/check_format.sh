#!/usr/bin/env bash
# Checks that the C++ lines changed since a base commit follow .clang-format (clang-format 14).
# Base: $KESTRUNE_FORMAT_BASE, else the merge base with main when this branch has left it, else
# the previous commit. Only changed lines are checked, so older code is reformatted as it is
# touched rather than all at once. Prints the fixes and exits 1 when a changed line is off.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
formatter=$(command -v clang-format-diff-14 || command -v clang-format-diff || true)
if [ -z "$formatter" ]; then
  echo "check_format: clang-format-diff-14 not found (Debian package clang-format-14)" >&2
  exit 1
fi
base=${KESTRUNE_FORMAT_BASE:-}
if [ -z "$base" ]; then
  if git rev-parse -q --verify main >/dev/null && [ "$(git merge-base HEAD main)" != "$(git rev-parse HEAD)" ]; then
    base=$(git merge-base HEAD main)
  elif git rev-parse -q --verify HEAD~1 >/dev/null; then
    base=HEAD~1
  else
    exit 0
  fi
fi
fixes=$(git diff -U0 --no-color "$base" -- '*.cpp' '*.h' | "$formatter" -p1 -binary "$(command -v clang-format-14 || command -v clang-format)")
if [ -n "$fixes" ]; then
  printf '%s\n' "$fixes"
  echo "check_format: lines changed since $base do not follow .clang-format (apply the diff above)" >&2
  exit 1
fi
