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
