#!/usr/bin/env bash
# kestrune-cli's lookup-table cache: written once, read afterwards, regenerated when damaged,
# and never a reason for a solve to fail.
. "$(dirname "$0")/lib.sh"

cache="$tmp/cache/kestrune/hand-table.bin"
export KESTRUNE_TABLE_CACHE="$cache"
limits=(--max-iterations 2 --threads 2 --target 0)

run first solve "${limits[@]}"
expect_status first 0
expect_stderr_has first 'Look Up Table Built!'
[ -s "$cache" ] && [ -s "$cache.ids" ] || fail "first: the cache files were not written"
[ -z "$(find "$tmp/cache" -name '*.tmp-*')" ] || fail "first: temporary files left: $(ls "$tmp/cache/kestrune")"
grep -qF 'not kept' "$tmp/first.err" && fail "first: $(grep -F 'not kept' "$tmp/first.err")"

run second solve "${limits[@]}"
expect_status second 0
expect_stderr_has second "Look Up Table Opened From $cache"
grep -qF 'Generating Look Up Table' "$tmp/second.err" && fail "second: generated the table although the cache holds it"
# The answer does not depend on where the table came from.
[ "$(sed -E 's/.*"exploitability":([^,]+),.*/\1/' "$tmp/first.out")" = \
  "$(sed -E 's/.*"exploitability":([^,]+),.*/\1/' "$tmp/second.out")" ] ||
  fail "second: exploitability differs from the generated table's: $(cat "$tmp/first.out") / $(cat "$tmp/second.out")"

# A damaged table (its list intact) and a truncated list: generated again and rewritten whole.
for damage in table ids; do
  if [ "$damage" = table ]; then
    printf 'garbage' | dd of="$cache" bs=1 seek=4096 conv=notrunc status=none
  else
    truncate -s 1000 "$cache.ids"
  fi
  run "damaged_$damage" solve "${limits[@]}"
  expect_status "damaged_$damage" 0
  expect_stderr_has "damaged_$damage" 'Not Used'
  expect_stderr_has "damaged_$damage" 'Look Up Table Built!'
  run "after_$damage" solve "${limits[@]}"
  expect_status "after_$damage" 0
  expect_stderr_has "after_$damage" "Look Up Table Opened From $cache"
done

# A cache that cannot be written costs the time of a generation, not the solve.
touch "$tmp/plain-file"
KESTRUNE_TABLE_CACHE="$tmp/plain-file/hand-table.bin" run unwritable solve "${limits[@]}"
expect_status unwritable 0
expect_stderr_has unwritable 'the hand table cache is not kept (cannot create'

# An empty setting turns the cache off.
KESTRUNE_TABLE_CACHE= run off solve "${limits[@]}"
expect_status off 0
expect_stderr_has off 'Look Up Table Built!'
grep -qF 'Not Used' "$tmp/off.err" && fail "off: looked for a cache file"

finish
