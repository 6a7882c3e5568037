#!/bin/bash
# bench/app/burst.sh RELAY_BIN LUMO_EXE PROBE_EXE [LINES]
# The longest the real lumo.exe under Wine leaves its window unanswered while a burst of LINES (default
# 100 000) arrives in the buffer it shows, measured from another process: lumo-probe sends the main
# window WM_NULL every 10 ms and keeps the longest wait. Also the burst's time, first line sent to the
# answer of a ping behind it. Needs a DISPLAY.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

if [ "${1:-}" != --connected ]; then
  [ $# -ge 3 ] || { echo "usage: $0 RELAY_BIN LUMO_EXE PROBE_EXE [LINES]" >&2; exit 2; }
  exec "$root/tools/relay/with-relay.sh" "$1" bash "${BASH_SOURCE[0]}" --connected "$(realpath "$2")" \
    "$(realpath "$3")" "${4:-100000}"
fi
lumo=$2 probe=$3 lines=$4
control=${LUMO_RELAY_CONTROL#*:}
step() { "$root/tools/relay/relay-step.sh" "$control" "$@" >/dev/null; }

step "auto on" "ignore hello active"
build=$(cd "$(dirname "$lumo")" && while [ "$PWD" != / ] && [ ! -f CMakeCache.txt ]; do cd ..; done; pwd)
(cd "$build" && exec bash "$root/cmake/wine-run.sh" "$lumo" 127.0.0.1 "$LUMO_RELAY_PORT") &
lumo_pid=$!
trap 'kill "$lumo_pid" 2>/dev/null || true; wait "$lumo_pid" 2>/dev/null || true' EXIT

step "wait_client timeout=60s"
step "server_update srv registered user=lumo" "buffer_update \"#burst\" channel server=srv topic=[\"burst\"]" \
  "stream 1000 line \"#burst\" fg 4 \"nick\" reset \": earlier line {n}\" when=now-1h" \
  "buffer_activate \"#burst\"" "ping" "expect timeout=120s ping_response" ||
  { echo "burst.sh: the relay refused the synchronisation or got no answer" >&2; exit 1; }
sleep 3

# The probe watches from before the burst until well after it; it finds the window by its title.
watch_ms=$((lines / 10 + 8000))
(cd "$build" && bash "$root/cmake/wine-run.sh" "$probe" window "watch $watch_ms") >"$build/burst-probe.txt" 2>&1 &
probe_pid=$!
for _ in $(seq 100); do grep -q '^window' "$build/burst-probe.txt" 2>/dev/null && break; sleep 0.1; done
sleep 1
started=$(date +%s.%N)
# Queued behind a stall, the burst leaves at once, as fast as Lumo reads.
step "stall writes" "stream $lines line \"#burst\" fg 4 \"nick\" reset \": burst line {n} with some words after it\"" \
  "ping" "resume writes" "expect timeout=300s ping_response" || { echo "burst.sh: no answer to the ping behind the burst" >&2; exit 1; }
ended=$(date +%s.%N)
wait "$probe_pid" || { echo "burst.sh: the probe failed:" >&2; cat "$build/burst-probe.txt" >&2; exit 1; }
longest=$(sed -n 's/^longest unanswered \([0-9]*\) ms.*/\1/p' "$build/burst-probe.txt")
awk -v n="$lines" -v s="$started" -v e="$ended" -v l="$longest" 'BEGIN {
  printf "burst of %d lines into the shown buffer of the real lumo.exe: %.2f s (%.0f lines/s) to the ping'"'"'s answer;\n", n, e - s, n / (e - s)
  printf "  longest unanswered %s ms (WM_NULL every 10 ms from another process)\n", l }'
