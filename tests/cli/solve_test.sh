#!/usr/bin/env bash
# kestrune-cli solve: the default spot to its target, limits, options and invalid input.
. "$(dirname "$0")/lib.sh"

run default solve --quiet
expect_status default 0
expect_stdout_has default '{"exploitability":'
for key in iterations treeBytes buildSeconds solveSeconds peakRssBytes; do
  expect_stdout_has default "\"$key\":"
done
[ "$(wc -l <"$tmp/default.out")" -eq 1 ] || fail "default: stdout is not one JSON line: $(cat "$tmp/default.out")"
exploitability=$(sed -E 's/.*"exploitability":([0-9.e+-]+).*/\1/' "$tmp/default.out")
awk -v e="$exploitability" 'BEGIN { exit !(e < 0.51) }' || fail "default: exploitability $exploitability not below the target 0.5 + 0.01"

run limited solve --max-iterations 7 --threads 1 --target 0
expect_status limited 0
expect_stdout_has limited '"iterations":7,'
expect_stderr_has limited 'iteration 7  exploitability'
expect_stderr_has limited 'Iterations Run: 7'

# The scalar kernels solve the same spot to the same target.
run scalar solve --scalar --quiet
expect_status scalar 0
exploitability=$(sed -E 's/.*"exploitability":([0-9.e+-]+).*/\1/' "$tmp/scalar.out")
awk -v e="$exploitability" 'BEGIN { exit !(e < 0.51) }' || fail "scalar: exploitability $exploitability not below the target 0.5 + 0.01"

run nodes solve --quiet --node root --node 0 --node 0,99
expect_status nodes 0
expect_stdout_has nodes '"nodes":[{"path":[],"records":[{"playerAction"'
expect_stdout_has nodes '{"path":[0],"records":['
expect_stdout_has nodes '{"path":[0,99],"error":'
expect_stderr_has nodes "--node '0,99'"

for bad in "--node 1,x" "--node 3,"; do
  run bad_node solve $bad
  expect_status bad_node 2
  expect_stdout_empty bad_node
done

# A forced kernel target runs and says so; one the build does not know is refused before anything runs.
KESTRUNE_TARGET=scalar run forced solve --max-iterations 3 --target 0
expect_status forced 0
expect_stderr_has forced 'Kernels: SCALAR'
KESTRUNE_TARGET=avx7 run bad_target solve --max-iterations 3 --quiet
expect_status bad_target 2
expect_stdout_empty bad_target
expect_stderr_has bad_target "KESTRUNE_TARGET: 'avx7' is not a kernel target"

# Ctrl-C stops the solve and still reports.
run_interrupted interrupted solve --target 0 --quiet
expect_status interrupted 0
expect_stdout_has interrupted '"iterations":'
expect_stderr_has interrupted 'Stopping after the current iteration'

for bad in "--threads 0" "--threads many" "--max-iterations -3" "--target abc" "--target" "--frobnicate"; do
  run bad_option solve $bad
  expect_status bad_option 2
  expect_stdout_empty bad_option
done

sed -e 's/"effectiveStack":50/"effectiveStack":0/' <(STDIN_FILE=/dev/null "$KESTRUNE_CLI" validate) >"$tmp/bad.json"
run bad_spot solve "$tmp/bad.json"
expect_status bad_spot 2
expect_stdout_empty bad_spot
expect_stderr_has bad_spot "effectiveStack: must be greater than 0"

# A solve saved to a file, and the file opened again: the same node records, and the header.
run saved solve --quiet --max-iterations 5 --target 0 --node 0 --save "$tmp/spot.kestrune"
expect_status saved 0
expect_stdout_has saved '"saved":{"path":'
run reopened open "$tmp/spot.kestrune" --node 0
expect_status reopened 0
expect_stdout_has reopened '"iterations":5,'
expect_stdout_has reopened '"kind":"full"'
python3 - "$tmp/saved.out" "$tmp/reopened.out" <<'PY' || fail "reopened: node records differ from the solve's"
import json, sys
saved, reopened = (json.load(open(p)) for p in sys.argv[1:3])
sys.exit(saved["nodes"] != reopened["nodes"])
PY
run browse solve --quiet --max-iterations 5 --target 0 --save "$tmp/spot.browse" --browse
expect_status browse 0
expect_stdout_has browse '"kind":"browse"'

# Ctrl-C while the file is written abandons the save: the earlier file stays as it was, nothing is
# left beside it, and the process says so. A flop spot, so that writing takes a while.
"$KESTRUNE_CLI" validate </dev/null | python3 -c '
import json, sys
spot = json.load(sys.stdin)
spot["board"] = spot["board"][:3]
for key in ("oopRange", "ipRange"):
    spot[key] = [w if i % 3 == 0 else 0.0 for i, w in enumerate(spot[key])]
print(json.dumps(spot))' >"$tmp/flop.json"
printf 'the earlier file' >"$tmp/flop.kestrune"
"$KESTRUNE_CLI" solve "$tmp/flop.json" --quiet --threads 2 --max-iterations 1 --target 0 --save "$tmp/flop.kestrune" \
  >"$tmp/abandoned.out" 2>"$tmp/abandoned.err" </dev/null &
pid=$!
seen=
for _ in $(seq 6000); do
  if compgen -G "$tmp/flop.kestrune.tmp-*" >/dev/null; then seen=1; kill -INT $pid; break; fi
  kill -0 $pid 2>/dev/null || break
  sleep 0.01
done
wait $pid
echo $? >"$tmp/abandoned.status"
[ -n "$seen" ] || fail "abandoned: the save was never seen writing its temporary file"
expect_status abandoned 130
expect_stdout_empty abandoned
expect_stderr_has abandoned "interrupted: the save was abandoned; '$tmp/flop.kestrune' is as it was"
[ "$(cat "$tmp/flop.kestrune")" = 'the earlier file' ] || fail "abandoned: the earlier file was replaced"
! compgen -G "$tmp/flop.kestrune.tmp-*" >/dev/null || fail "abandoned: a temporary file was left: $(ls "$tmp")"

printf 'not a solution' >"$tmp/junk.kestrune"
for bad in "$tmp/junk.kestrune" "$tmp/missing.kestrune"; do
  run bad_file open "$bad"
  expect_status bad_file 2
  expect_stdout_empty bad_file
  expect_stderr_has bad_file 'Could not open the solution'
done
run browse_alone solve --browse
expect_status browse_alone 2
expect_stderr_has browse_alone '--browse only goes with --save FILE'

finish
