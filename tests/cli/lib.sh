# Helpers for command-line tests. Each check prints what failed; the script exits non-zero
# when any check failed.
set -u
failures=0
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# run NAME ARGS...: runs the tool, keeping stdout, stderr and the exit status.
run() {
  local name=$1; shift
  "$KESTRUNE_CLI" "$@" >"$tmp/$name.out" 2>"$tmp/$name.err" <"${STDIN_FILE:-/dev/null}"
  echo $? >"$tmp/$name.status"
}

# run_interrupted NAME ARGS...: like run, with Ctrl-C (SIGINT) sent two seconds in.
run_interrupted() {
  local name=$1; shift
  "$KESTRUNE_CLI" "$@" >"$tmp/$name.out" 2>"$tmp/$name.err" </dev/null &
  local pid=$!
  sleep 2
  kill -INT "$pid"
  wait "$pid"
  echo $? >"$tmp/$name.status"
}

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

expect_status() { [ "$(cat "$tmp/$1.status")" = "$2" ] || fail "$1: exit status $(cat "$tmp/$1.status"), expected $2 ($(head -c 300 "$tmp/$1.err"))"; }
expect_stdout_empty() { [ ! -s "$tmp/$1.out" ] || fail "$1: stdout not empty: $(head -c 200 "$tmp/$1.out")"; }
expect_stderr_has() { grep -qF -- "$2" "$tmp/$1.err" || fail "$1: stderr lacks '$2': $(head -c 300 "$tmp/$1.err")"; }
expect_stdout_has() { grep -qF -- "$2" "$tmp/$1.out" || fail "$1: stdout lacks '$2': $(head -c 300 "$tmp/$1.out")"; }

finish() {
  if [ "$failures" -ne 0 ]; then echo "$failures check(s) failed"; exit 1; fi
  echo "all checks passed"
}
