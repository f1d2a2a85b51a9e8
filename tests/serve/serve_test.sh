#!/usr/bin/env bash
# End-to-end test of browser mode as a process: the printed URL, a command over HTTP, a solve
# stopped by Ctrl-C with a clean exit that removes the private directory of solution files, a stop
# that open connections cannot hold up, a second signal that ends the process at once, the
# warning for a non-loopback address, and start-up failures. KESTRUNE names the binary.
set -uo pipefail
set -m  # background jobs keep SIGINT, as when a user presses Ctrl-C
app=${KESTRUNE:?KESTRUNE names the kestrune binary}
work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill -KILL $pid 2>/dev/null; rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# start ARGS...: starts the server, sets pid, base and token. Its private directory for solution
# files goes under $work/tmp.
mkdir -p "$work/tmp"
start() {
  # Emptied here, before the server starts: the background job's own redirection may come after
  # the wait below has already read the previous server's URL line.
  : >"$work/out"
  : >"$work/err"
  TMPDIR="$work/tmp" "$app" --serve "$@" >"$work/out" 2>"$work/err" &
  pid=$!
  for _ in $(seq 300); do
    grep -q 'Kestrune is serving at' "$work/out" && break
    sleep 0.1
  done
  url=$(grep -o 'http://[^ ]*' "$work/out" | head -n1)
  base=${url%%/\?token=*}
  token=${url##*token=}
}
post() { curl -s --max-time 60 -H "X-Kestrune-Token: $token" -H 'Content-Type: application/json' -d "$2" "$base/api/command/$1"; }
stop_and_wait() { # SIGNAL: sends it and waits up to 60 s; sets status
  kill "-$1" $pid
  for _ in $(seq 600); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
  if kill -0 $pid 2>/dev/null; then status=timeout; else wait $pid; status=$?; fi
  pid=
}

start --port 0
[[ $url =~ ^http://127\.0\.0\.1:[0-9]+/\?token=[A-Za-z0-9_-]{43}$ ]] || fail "URL line: '$url'"
[ "$(post platform_app_version '{}')" = '{"value":"4.0.0"}' ] || fail "platform_app_version"
page=$(curl -s "$base/")
[[ $page == *"<title>Kestrune</title>"* || $page == *"<title>"* ]] || fail "no page at /"

# A solve that would run for ever (target 0) is running when Ctrl-C arrives.
post generate_hand_look_up_table '{}' >/dev/null
for _ in $(seq 600); do [ "$(post look_up_table_generated '{}')" = '{"value":true}' ] && break; sleep 0.2; done
spot=$(post get_starting_params '{}' | sed -e 's/^{"value":/{"payload":/' -e 's/"targetExploitability":[0-9.e+-]*/"targetExploitability":0/')
bytes=$(post build_post_flop_tree "$spot")
[[ $bytes =~ ^\{\"value\":[1-9][0-9]*\}$ ]] || fail "build_post_flop_tree answered $bytes"
# A solution file saved and left undownloaded waits in the server's private directory.
post solve_post_flop '{"maxIterations": 2}' >/dev/null
for _ in $(seq 600); do [ "$(post get_solver_exited '{}')" = '{"value":true}' ] && break; sleep 0.2; done
saved=$(curl -s --max-time 60 -H "X-Kestrune-Token: $token" -H 'Content-Type: application/json' -d '{"kind":"browse"}' "$base/api/solution/save")
[[ $saved == *'"download":'* ]] || fail "save for download answered $saved"
private=$(find "$work/tmp" -mindepth 1 -maxdepth 1 -name 'kestrune-serve-*')
[ -n "$private" ] && [ "$(stat -c %a "$private")" = 700 ] || fail "private directory: '$private'"
[ "$(find "$private" -type f | wc -l)" = 1 ] || fail "the saved file is not waiting in $private"
post solve_post_flop '{}' >/dev/null
sleep 1
[ "$(post get_solver_exited '{}')" = '{"value":false}' ] || fail "the solve is not running"
stop_and_wait INT
[ "$status" = 0 ] || fail "Ctrl-C during a solve: exit status $status"
grep -q 'Stopping PostFlop solver.' "$work/out" || fail "the running solve was not stopped"
grep -q 'Kestrune stopped.' "$work/out" || fail "no clean end"
[ -z "$(ls -A "$work/tmp")" ] || fail "Ctrl-C left solution files behind: $(ls -A "$work/tmp")"

# A stop signal ends the process promptly even while clients keep connections open: one sending
# its request head a byte at a time, one holding an event stream, one idle.
start --port 0
port=${base##*:}
exec 3<>"/dev/tcp/127.0.0.1/$port"
printf 'GET / HTTP/1.1\r\nHost: 127.0.0.1:%s\r\n' "$port" >&3
(for _ in $(seq 60); do printf 'X' >&3 2>/dev/null || break; sleep 0.5; done) &
trickler=$!
exec 4<>"/dev/tcp/127.0.0.1/$port"
curl -s -N --max-time 60 "$base/api/events?token=$token" >"$work/stream" &
streamer=$!
for _ in $(seq 100); do grep -q ': connected' "$work/stream" && break; sleep 0.1; done
grep -q ': connected' "$work/stream" || fail "the event stream did not open"
began=$(date +%s%N)
stop_and_wait TERM
took=$(( ($(date +%s%N) - began) / 1000000 ))
[ "$status" = 0 ] || fail "SIGTERM with open connections: exit status $status"
[ "$took" -lt 3000 ] || fail "SIGTERM with open connections took $took ms to end the process"
kill $trickler $streamer 2>/dev/null
wait $trickler $streamer 2>/dev/null
exec 3<&- 4<&-

# A second signal ends the process at once, while the first still waits for a command the host is
# busy with (counting this tree takes over ten seconds even on many cores).
start --port 0
big=$(post get_starting_params '{}' | python3 -c '
import json, sys
spot = json.load(sys.stdin)["value"]
spot["board"] = spot["board"][:3]
spot["effectiveStack"] = 1000
spot["maxNumberOfActions"] = 6
for key in spot:
    if key.endswith("Bets") or key.endswith("Raises"):
        spot[key] = [{"value": v, "betType": 0} for v in (0.25, 0.5, 0.75, 1.25)]
print(json.dumps({"payload": spot}))')
post estimate_post_flop_tree_size "$big" >/dev/null &
estimator=$!
sleep 0.5
kill -TERM $pid
sleep 0.3
kill -0 $pid 2>/dev/null || fail "the first SIGTERM did not wait for the busy host (the tree was counted too soon)"
began=$(date +%s%N)
stop_and_wait TERM
took=$(( ($(date +%s%N) - began) / 1000000 ))
[ "$status" = 143 ] || fail "a second SIGTERM: exit status $status"
[ "$took" -lt 1500 ] || fail "a second SIGTERM took $took ms to end the process"
grep -q 'stopping at once' "$work/err" || fail "no line for the second signal: $(cat "$work/err")"
[ -z "$(ls -A "$work/tmp")" ] || fail "a second signal left the private directory behind"
wait $estimator 2>/dev/null

# Another address only on request, with a warning.
start --port 0 --bind 0.0.0.0
grep -q 'WARNING: listening on 0.0.0.0' "$work/err" || fail "no warning for 0.0.0.0"
[ "$(post get_solver_exited '{}')" = '{"value":true}' ] || fail "no answer through 127.0.0.1 when bound to 0.0.0.0"
[ -n "$(ls -A "$work/tmp")" ] || fail "no private directory while serving"
stop_and_wait TERM
[ "$status" = 0 ] || fail "SIGTERM: exit status $status"
[ -z "$(ls -A "$work/tmp")" ] || fail "SIGTERM left the private directory behind"

# Start-up failures: a host name instead of an address, a port in use, a bad option.
"$app" --serve --bind localhost --port 0 >"$work/out" 2>"$work/err"; status=$?
[ $status = 1 ] && grep -q "'localhost' is not an IP address" "$work/err" || fail "--bind localhost: $status $(cat "$work/err")"
start --port 0
"$app" --serve --port "${base##*:}" >"$work/out2" 2>"$work/err2"; status=$?
[ $status = 1 ] && grep -q 'cannot listen' "$work/err2" || fail "port in use: $status $(cat "$work/err2")"
stop_and_wait TERM
"$app" --serve --port 99999 >"$work/out" 2>"$work/err"; status=$?
[ $status = 2 ] && grep -q "'99999'" "$work/err" || fail "--port 99999: $status"

if [ $failures -gt 0 ]; then echo "$failures failed"; exit 1; fi
echo "browser mode process: all checks passed"
