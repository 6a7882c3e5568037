#!/bin/bash
# with-relay.sh RELAY_BIN CMD...
# Runs CMD next to a test relay in control mode on free loopback ports. CMD finds it through
# LUMO_RELAY_PORT (Lumo's side) and LUMO_RELAY_CONTROL=127.0.0.1:<port> (the control connection).
# Returns CMD's exit status; the commands the relay received are shown when CMD fails.
set -u
if [ $# -lt 2 ]; then
  echo "usage: $0 RELAY_BIN CMD..." >&2
  exit 2
fi
relay=$1
shift

dir=$(mktemp -d "${TMPDIR:-/tmp}/lumo-relay.XXXXXX") || exit 2
"$relay" --port 0 --port-file "$dir/port" --control-port-file "$dir/control" --log "$dir/commands.log" \
  --exit-with-parent 2>"$dir/stderr.log" &
pid=$!

stop_relay() {
  if kill -0 "$pid" 2>/dev/null; then
    kill -TERM "$pid" 2>/dev/null
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null
  fi
  wait "$pid" 2>/dev/null
}
trap 'stop_relay; rm -rf "$dir"' EXIT
trap 'exit 130' INT TERM

# The relay writes each port file whole and renames it into place, so existence means complete.
for _ in $(seq 200); do
  [ -s "$dir/port" ] && [ -s "$dir/control" ] && break
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "with-relay.sh: the relay did not start:" >&2
    cat "$dir/stderr.log" >&2
    exit 2
  fi
  sleep 0.05
done
if ! [ -s "$dir/port" ] || ! [ -s "$dir/control" ]; then
  echo "with-relay.sh: the relay wrote no port files within 10 s" >&2
  exit 2
fi

LUMO_RELAY_PORT=$(cat "$dir/port")
LUMO_RELAY_CONTROL=127.0.0.1:$(cat "$dir/control")
export LUMO_RELAY_PORT LUMO_RELAY_CONTROL

"$@"
status=$?
if [ $status -ne 0 ]; then
  echo "with-relay.sh: '$*' exited with $status; the relay received:" >&2
  cat "$dir/commands.log" >&2
  cat "$dir/stderr.log" >&2
fi
exit $status
