#!/bin/sh
# plc-sim's Modbus TCP table through mbpoll, a client that knows nothing of this project:
# markers and inputs written and read back, outputs and the gaps refused, the run switch.
#   plc-sim-modbus.sh PLC-SIM MBPOLL
set -eu
sim=$1
mbpoll=$2
work=$(mktemp -d)
pid=
finish() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  rm -rf "$work"
}
trap finish EXIT
fail() {
  echo "FAILED: $*" >&2
  exit 1
}

"$sim" --inputs 16 --timers 4 --modbus 127.0.0.1:0 >"$work/out" 2>"$work/err" &
pid=$!
tries=0
until grep -q '^modbus ' "$work/out" 2>/dev/null; do
  tries=$((tries + 1))
  [ $tries -lt 100 ] || fail "plc-sim did not start: $(cat "$work/err")"
  sleep 0.1
done
port=$(sed -n 's/^modbus 127\.0\.0\.1://p' "$work/out")

# One request: its options as one word, then the values to write if any; zero-based addresses,
# unit id 17 (any is served). Prints the values read, one a line.
poll() {
  options=$1
  shift
  # shellcheck disable=SC2086 # the options are words
  "$mbpoll" -m tcp -a 17 -0 -1 -p "$port" $options 127.0.0.1 "$@" >"$work/poll" 2>"$work/poll.err" || return 1
  sed -n 's/^\[[0-9]*\]:[[:space:]]*//p' "$work/poll"
}
expect() {
  what=$1
  wanted=$2
  shift 2
  poll "$@" >"$work/values" || fail "$what: $(cat "$work/poll.err")"
  got=$(tr '\n' ' ' <"$work/values")
  [ "$got" = "$wanted" ] || fail "$what: got '$got', wanted '$wanted'"
}
refused() {
  what=$1
  text=$2
  shift 2
  if poll "$@" >/dev/null; then fail "$what: not refused"; fi
  grep -q "$text" "$work/poll.err" || fail "$what: $(cat "$work/poll.err")"
}

poll "-t 0 -r 2000" 1 0 1 1 >/dev/null || fail "writing markers: $(cat "$work/poll.err")"
expect "markers read back" "1 0 1 1 0 " "-t 0 -r 2000 -c 5"
poll "-t 0 -r 3" 1 >/dev/null || fail "writing an input: $(cat "$work/poll.err")"
expect "an input as a coil" "0 1 0 " "-t 0 -r 2 -c 3"
expect "an input as a discrete input" "0 1 0 " "-t 1 -r 2 -c 3"
poll "-t 0 -r 16" 1 >/dev/null || fail "writing an input it does not have: $(cat "$work/poll.err")"
expect "an input it does not have" "0 " "-t 0 -r 16"
expect "outputs" "0 0 0 0 " "-t 0 -r 1000 -c 4"
expect "timers, beyond its four too" "0 0 0 0 0 0 " "-t 3 -r 0 -c 6"
expect "run state and flags" "1 0 " "-t 4 -r 0 -c 2"

refused "an output written" "Illegal data address" "-t 0 -r 1000" 1
refused "a coil in the gap" "Illegal data address" "-t 0 -r 300"
refused "a timer beyond the table" "Illegal data address" "-t 3 -r 256"
refused "the flags written" "Illegal data address" "-t 4 -r 1" 0
refused "a run state of 2" "Illegal data value" "-t 4 -r 0" 2

poll "-t 4 -r 0" 0 >/dev/null || fail "stopping: $(cat "$work/poll.err")"
expect "stopped" "0 " "-t 4 -r 0"
poll "-t 4 -r 0" 1 >/dev/null || fail "running: $(cat "$work/poll.err")"
expect "running" "1 " "-t 4 -r 0"

kill "$pid"
wait "$pid" || fail "plc-sim did not end cleanly on SIGTERM"
pid=
echo "mbpoll: all passed"
