#!/usr/bin/env bash
# kestrune-cli validate: default spot, files, standard input, and invalid input.
. "$(dirname "$0")/lib.sh"

run default validate
expect_status default 0
expect_stdout_has default '{"startingPot":25,"effectiveStack":50,"rake":0.0,"rakeCap":0,"allInThreshold":0.67'
expect_stdout_has default '"board":[52,40,34,26,44]'
[ "$(wc -l <"$tmp/default.out")" -eq 1 ] || fail "default: expected one line of JSON"

# The normalised output is itself a valid payload, from a file and from standard input.
cp "$tmp/default.out" "$tmp/spot.json"
run from_file validate "$tmp/spot.json"
expect_status from_file 0
cmp -s "$tmp/default.out" "$tmp/from_file.out" || fail "from_file: output differs from the default spot"
STDIN_FILE="$tmp/spot.json" run from_stdin validate -
expect_status from_stdin 0
cmp -s "$tmp/default.out" "$tmp/from_stdin.out" || fail "from_stdin: output differs from the default spot"

# Invalid payloads: status 2, nothing on stdout, one line per problem naming the member.
sed -e 's/"board":\[52,40,34,26,44\]/"board":[52,40,34,26,53]/' -e 's/"startingPot":25/"startingPot":-3/' \
  "$tmp/spot.json" >"$tmp/bad.json"
run bad validate "$tmp/bad.json"
expect_status bad 2
expect_stdout_empty bad
expect_stderr_has bad "startingPot: must not be negative, got -3"

sed -e 's/"board":\[52,40,34,26,44\]/"board":[52,40,34,26,53]/' "$tmp/spot.json" >"$tmp/bad_card.json"
run bad_card validate "$tmp/bad_card.json"
expect_status bad_card 2
expect_stdout_empty bad_card
expect_stderr_has bad_card "board[4]: 53 is not a card (1-52)"

printf '{"startingPot": 25' >"$tmp/truncated.json"
run truncated validate "$tmp/truncated.json"
expect_status truncated 2
expect_stdout_empty truncated
expect_stderr_has truncated "payload: not valid JSON"

# A misspelt member is refused, never taken for an absent one, by every command that reads a spot:
# status 2 and the one line naming it.
grep -qF '"compressedStorage":false' "$tmp/spot.json" || fail "spot.json: no compressedStorage member to misspell"
sed -e 's/"compressedStorage":false/"compresedStorage":true/' "$tmp/spot.json" >"$tmp/misspelt.json"
for command in validate estimate solve; do
  run "misspelt_$command" $command "$tmp/misspelt.json"
  expect_status "misspelt_$command" 2
  expect_stdout_empty "misspelt_$command"
  [ "$(cat "$tmp/misspelt_$command.err")" = "compresedStorage: unknown member" ] ||
    fail "misspelt_$command: stderr is not the one line: $(head -c 300 "$tmp/misspelt_$command.err")"
done

# A size of 0 would put a one-chip bet into the tree: refused, naming the entry.
sed -e 's/"oopRiverBets":\[{"value":0.55,"betType":0}\]/"oopRiverBets":[{"value":0.55,"betType":0},{"value":0.0,"betType":0}]/' \
  "$tmp/spot.json" >"$tmp/zero_size.json"
run zero_size validate "$tmp/zero_size.json"
expect_status zero_size 2
expect_stdout_empty zero_size
expect_stderr_has zero_size "oopRiverBets[1]: must be greater than 0"

# Deeply nested input is refused before it is built or printed, by every command that reads a
# spot, and the message stays short.
head -c 100000 /dev/zero | tr '\0' '[' >"$tmp/deep.json"
for command in validate estimate solve; do
  STDIN_FILE="$tmp/deep.json" run "deep_$command" $command -
  expect_status "deep_$command" 2
  expect_stdout_empty "deep_$command"
  expect_stderr_has "deep_$command" "payload: nested deeper than 64 levels"
  [ "$(wc -c <"$tmp/deep_$command.err")" -lt 400 ] || fail "deep_$command: error text is $(wc -c <"$tmp/deep_$command.err") bytes"
done
printf '{"startingPot": [[[[[[[[[[1]]]]]]]]]]}' >"$tmp/shallow_nest.json"
run shallow_nest validate "$tmp/shallow_nest.json"
expect_status shallow_nest 2
expect_stderr_has shallow_nest "startingPot: expected a whole number, got [[[[[[[[[[1]]]]]]]]]]"

# A number too large for a double is bad input, not a crash.
sed -e 's/"startingPot":25/"startingPot":1e999/' "$tmp/spot.json" >"$tmp/huge_number.json"
run huge_number validate "$tmp/huge_number.json"
expect_status huge_number 2
expect_stderr_has huge_number "payload: not valid JSON"

# Chips beyond what the engine can hold are refused here, not by the engine later.
sed -e 's/"effectiveStack":50/"effectiveStack":9223372036854775808/' "$tmp/spot.json" >"$tmp/huge_stack.json"
sed -e 's/"startingPot":25,"effectiveStack":50/"startingPot":9223372036854775808,"effectiveStack":4611686018427387904/' \
  "$tmp/spot.json" >"$tmp/huge_pot.json"
for command in validate estimate solve; do
  run "huge_stack_$command" $command "$tmp/huge_stack.json"
  expect_status "huge_stack_$command" 2
  expect_stderr_has "huge_stack_$command" "effectiveStack: must be at most 4294967295 chips, got 9223372036854775808"
done
run huge_pot validate "$tmp/huge_pot.json"
expect_status huge_pot 2
expect_stderr_has huge_pot "startingPot: must be at most 4294967295 chips, got 9223372036854775808"
expect_stderr_has huge_pot "effectiveStack: must be at most 4294967295 chips, got 4611686018427387904"
sed -e 's/"startingPot":25,"effectiveStack":50/"startingPot":4294967295,"effectiveStack":4294967295/' \
  "$tmp/spot.json" >"$tmp/largest.json"
for command in validate estimate; do
  run "largest_$command" $command "$tmp/largest.json"
  expect_status "largest_$command" 0
done

run missing_file validate "$tmp/does-not-exist.json"
expect_status missing_file 2
expect_stderr_has missing_file "does-not-exist.json: cannot open"

run unknown_command frobnicate
expect_status unknown_command 2
expect_stderr_has unknown_command "unknown command 'frobnicate'"

run two_spots validate a.json b.json
expect_status two_spots 2
expect_stderr_has two_spots "more than one spot given"

finish
