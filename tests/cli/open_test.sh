#!/usr/bin/env bash
# kestrune-cli open: resuming a saved solve in a new process, re-saving, and what a browse file
# refuses. The default river spot at a fixed thread count, so that every run walks alike.
. "$(dirname "$0")/lib.sh"

threads=2
first=7
more=6
total=$((first + more))

# json_field FILE EXPR: a value of the JSON answer in FILE (a Python expression on j).
json_field() { python3 -c 'import json, sys; j = json.load(open(sys.argv[1])); print(eval(sys.argv[2]))' "$1" "$2"; }

# Solved in two processes with a file between them, and in one without a break.
run first solve --quiet --threads $threads --target 0 --max-iterations $first --save "$tmp/first.kestrune"
expect_status first 0
run resumed open "$tmp/first.kestrune" --threads $threads --max-iterations $more --node 0 --save "$tmp/resumed.kestrune"
expect_status resumed 0
run straight solve --quiet --threads $threads --target 0 --max-iterations $total --node 0 --save "$tmp/straight.kestrune"
expect_status straight 0

expect_stdout_has resumed "\"iterations\":$first,"
expect_stdout_has resumed '"kind":"full"'
expect_stderr_has resumed "iteration $total  exploitability"
[ "$(json_field "$tmp/resumed.out" 'j["resumed"]["iterations"]')" = "$total" ] ||
  fail "resumed: did not run $more more iterations: $(cat "$tmp/resumed.out")"
# The header holds the spot, the kind, the iteration count and the last exploitability, the body
# every regret, strategy sum and value: equal files are the same solve, bit for bit.
cmp -s "$tmp/resumed.kestrune" "$tmp/straight.kestrune" ||
  fail "resumed: the file after $first + $more iterations differs from the one after $total without a break"
python3 - "$tmp/resumed.out" "$tmp/straight.out" <<'PY' || fail "resumed: exploitability or node records differ from the straight solve's"
import json, sys
resumed, straight = (json.load(open(p)) for p in sys.argv[1:3])
ok = abs(resumed["resumed"]["exploitability"] - straight["exploitability"]) <= 1e-9
ok = ok and resumed["nodes"] == straight["nodes"]
sys.exit(not ok)
PY

# Opened and saved again without solving: the same file, whichever way it is converted.
run resaved open "$tmp/first.kestrune" --quiet --save "$tmp/resaved.kestrune"
expect_status resaved 0
cmp -s "$tmp/resaved.kestrune" "$tmp/first.kestrune" || fail "resaved: a full file saved again is not the same file"
[ "$(json_field "$tmp/resaved.out" '"resumed" in j')" = "False" ] || fail "resaved: solved without --target or --max-iterations"
run converted open "$tmp/first.kestrune" --quiet --save "$tmp/converted.browse" --browse
expect_status converted 0
expect_stdout_has converted '"saved":{"path":'
run browse solve --quiet --threads $threads --target 0 --max-iterations $first --save "$tmp/first.browse" --browse
expect_status browse 0
cmp -s "$tmp/converted.browse" "$tmp/first.browse" ||
  fail "converted: a full file saved as a browse file differs from the solve's own browse file"

# A target resumes until the exploitability is below it; one reached already runs nothing more.
reached=$(json_field "$tmp/straight.out" 'j["exploitability"]')
for row in "below $(python3 -c "print($reached / 2)")" "reached $(python3 -c "print($reached * 4)")"; do
  set -- $row
  name=target_$1
  run "$name" open "$tmp/straight.kestrune" --quiet --threads $threads --target "$2"
  expect_status "$name" 0
  python3 - "$tmp/$name.out" "$1" "$2" "$total" <<'PY' || fail "$name: $(cat "$tmp/$name.out")"
import json, sys
j = json.load(open(sys.argv[1]))
kind, target, total = sys.argv[2], float(sys.argv[3]), int(sys.argv[4])
r = j["resumed"]
ok = r["exploitability"] < target + 0.01 and j["iterations"] == total
ok = ok and (r["iterations"] > total if kind == "below" else r["iterations"] == total)
sys.exit(not ok)
PY
done

# What a browse file cannot do is refused before anything is solved or written.
for row in "target --target 0.3" "iterations --max-iterations 5" "full_save --save $tmp/never.kestrune"; do
  set -- $row
  name=browse_$1
  shift
  run "$name" open "$tmp/first.browse" "$@"
  expect_status "$name" 2
  expect_stdout_empty "$name"
  expect_stderr_has "$name" 'is a browse file, which keeps no regrets'
done
[ ! -e "$tmp/never.kestrune" ] || fail "browse_full_save: a browse file was saved as a full one"
run browse_resaved open "$tmp/first.browse" --quiet --save "$tmp/again.browse" --browse
expect_status browse_resaved 0

# Ctrl-C stops a resumed solve after its current iteration and still reports, and saves.
run_interrupted interrupted open "$tmp/first.kestrune" --target 0 --quiet --save "$tmp/interrupted.kestrune"
expect_status interrupted 0
expect_stderr_has interrupted 'Stopping after the current iteration'
expect_stdout_has interrupted '"resumed":{"exploitability":'
run interrupted_reopened open "$tmp/interrupted.kestrune" --quiet
expect_status interrupted_reopened 0
[ "$(json_field "$tmp/interrupted_reopened.out" 'j["iterations"]')" = "$(json_field "$tmp/interrupted.out" 'j["resumed"]["iterations"]')" ] ||
  fail "interrupted: the saved file does not hold the iterations reported"

# A file that is not a solution is refused from its header, before the hand table is made.
head -c 2000 "$tmp/first.kestrune" >"$tmp/cut.kestrune"
run cut open "$tmp/cut.kestrune"
expect_status cut 2
expect_stdout_empty cut
expect_stderr_has cut "truncated: '$tmp/cut.kestrune'"
! grep -q 'Look Up Table' "$tmp/cut.err" || fail "cut: the hand table was made before the file was checked"

# A valid file whose spot needs far more memory than any machine this runs on has (275 GB: a flop
# with full ranges and two sizes everywhere) is refused from a count of its tree, in the words of
# a build that runs out of memory, before the hand table or the tree is made. The file is of
# format version 1, whose header has no counts of the tree for the spot's to differ from.
python3 - "$tmp/first.kestrune" "$tmp/huge.kestrune" <<'PY'
import json, struct, sys, zlib
data = open(sys.argv[1], "rb").read()
header_bytes = struct.unpack_from("<I", data, 12)[0]
header = data[16:16 + header_bytes]
app = struct.unpack_from("<I", header, 0)[0]
spot_at = 4 + app
spot_bytes = struct.unpack_from("<I", header, spot_at)[0]
spot = json.loads(header[spot_at + 4:spot_at + 4 + spot_bytes])
spot.update(board=spot["board"][:3], oopRange=[1.0] * 1326, ipRange=[1.0] * 1326, effectiveStack=1000,
            maxNumberOfActions=4)
for key in spot:
    if key.endswith("Bets") or key.endswith("Raises"):
        spot[key] = [{"value": 0.5, "betType": 0}, {"value": 1.0, "betType": 0}]
text = json.dumps(spot).encode()
header = header[:spot_at] + struct.pack("<I", len(text)) + text + header[spot_at + 4 + spot_bytes:-5 * 8]
out = data[:8] + struct.pack("<II", 1, len(header)) + header + data[16 + header_bytes:-4]
open(sys.argv[2], "wb").write(out + struct.pack("<I", zlib.crc32(out)))
PY
run huge open "$tmp/huge.kestrune"
expect_status huge 1
expect_stdout_empty huge
expect_stderr_has huge "out of memory: the tree of the file's spot needs "
! grep -q 'Look Up Table' "$tmp/huge.err" || fail "huge: the hand table was made before the tree was counted"

while IFS='|' read -r name message args; do
  run "bad_$name" open $args
  expect_status "bad_$name" 2
  expect_stdout_empty "bad_$name"
  expect_stderr_has "bad_$name" "$message"
done <<EOF
no_file|open needs a solution file|
two_files|more than one file given|$tmp/first.kestrune $tmp/first.browse
scalar_alone|--scalar only goes with --target or --max-iterations|$tmp/first.kestrune --scalar
bad_count|--max-iterations needs a whole number|$tmp/first.kestrune --max-iterations x
bad_target|--target needs a percentage|$tmp/first.kestrune --target -1
browse_alone|--browse only goes with --save FILE|$tmp/first.kestrune --browse
bad_threads|--threads needs a whole number|$tmp/first.kestrune --threads 0
EOF

finish
