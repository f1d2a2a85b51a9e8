#!/usr/bin/env bash
# kestrune-cli and node locks: a spot's nodeLocks are solved against, kept by a full file and
# resumed with; a lock the tree cannot take is invalid input. The default river spot.
. "$(dirname "$0")/lib.sh"

# spot_with FILE LOCKS: the default spot with nodeLocks = LOCKS (JSON) into FILE.
spot_with() {
  "$KESTRUNE_CLI" validate | python3 -c 'import json, sys; j = json.load(sys.stdin); j["nodeLocks"] = json.loads(sys.argv[1]); print(json.dumps(j))' "$2" >"$1"
}

# The root (OOP: check, bet, all-in) checks every hand; kings and aces bet.
lock='[{"path": [], "set": [{"hands": "all", "frequencies": [1, 0, 0]}, {"hands": "KK+", "frequencies": [0, 1, 0]}]}]'
spot_with "$tmp/locked.json" "$lock"
run valid validate "$tmp/locked.json"
expect_status valid 0
expect_stdout_has valid '"nodeLocks":[{"path":[],"set":[{"hands":"all","frequencies":[1.0,0.0,0.0]},{"hands":"KK+","frequencies":[0.0,1.0,0.0]}]}]'

# root_follows FILE: every hand of the root's records plays the lock, and says so.
root_follows() {
  python3 - "$1" <<'PY'
import json, sys
j = json.load(open(sys.argv[1]))
root = j["nodes"][0]["records"][0]["playerAction"]
ok = root["locked"] is True
for hand in root["canonicalRange"]:
    if not hand["strategies"]:
        continue
    ok = ok and hand.get("locked") is True
    frequencies = [s["weight"] for s in hand["strategies"]]
    ok = ok and frequencies in ([1, 0, 0], [0, 1, 0])
sys.exit(not ok)
PY
}

run solved solve "$tmp/locked.json" --quiet --threads 2 --target 0 --max-iterations 12 --node root --save "$tmp/locked.kestrune"
expect_status solved 0
root_follows "$tmp/solved.out" || fail "solved: the root does not play its lock: $(head -c 300 "$tmp/solved.out")"

# The file keeps the lock: opened and resumed, the root still plays it.
run resumed open "$tmp/locked.kestrune" --threads 2 --max-iterations 5 --node root
expect_status resumed 0
expect_stdout_has resumed '"nodeLocks":[{"path":[],"set":'
root_follows "$tmp/resumed.out" || fail "resumed: the root does not play its lock: $(head -c 300 "$tmp/resumed.out")"
expect_stdout_has resumed '"resumed":{"exploitability":'

# Locks that cannot apply to the tree: exit 2, nothing on standard output, one line naming the
# lock and its path.
while IFS='|' read -r name locks message; do
  spot_with "$tmp/$name.json" "$locks"
  run "$name" solve "$tmp/$name.json" --quiet --max-iterations 3
  expect_status "$name" 2
  expect_stdout_empty "$name"
  expect_stderr_has "$name" "$message"
  [ "$(grep -c 'kestrune-cli:' "$tmp/$name.err")" -eq 1 ] || fail "$name: not one line: $(cat "$tmp/$name.err")"
done <<'CASES'
beyond|[{"path": [7], "set": [{"hands": "all", "frequencies": [1, 0]}]}]|kestrune-cli: nodeLocks[0]: path [7]: path[0]: action 7 is beyond the node's 3 actions
terminal|[{"path": [1, 0], "set": [{"hands": "all", "frequencies": [1]}]}]|kestrune-cli: nodeLocks[0]: path [1, 0]: the path ends where the hand is over
length|[{"path": [0], "set": [{"hands": "all", "frequencies": [1, 0, 0]}]}, {"path": [], "set": [{"hands": "all", "frequencies": [1, 0]}]}]|kestrune-cli: nodeLocks[1]: path []: the node has 3 actions, the lock gives 2 frequencies
CASES

# What the payload itself can tell is refused before anything is built, as any invalid spot.
spot_with "$tmp/unreadable.json" '[{"path": [], "set": [{"hands": "AA,ZZ", "frequencies": [1, 0, 0]}]}]'
run unreadable solve "$tmp/unreadable.json"
expect_status unreadable 2
expect_stdout_empty unreadable
expect_stderr_has unreadable 'nodeLocks[0].set[0].hands: "ZZ" is not a starting hand'

finish
