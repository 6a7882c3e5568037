#!/bin/bash
# bench/app/idle.sh RELAY_BIN LUMO_EXE [SECONDS]
# CPU time of the real lumo.exe under Wine while connected and idle: the test relay synchronises 20
# buffers of 200 lines each and activates one, then sends nothing; after 5 s of settling, the
# program's CPU time (user + system, all its threads, from /proc) and its wake-ups (context switches)
# are taken over SECONDS (default 30), and the same for the prefix's wineserver, which does the work
# of any timer or wait that Wine serves for it. Needs a DISPLAY.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

if [ "${1:-}" != --connected ]; then
  [ $# -ge 2 ] || { echo "usage: $0 RELAY_BIN LUMO_EXE [SECONDS]" >&2; exit 2; }
  exec "$root/tools/relay/with-relay.sh" "$1" bash "${BASH_SOURCE[0]}" --connected "$2" "${3:-30}"
fi
lumo=$2 seconds=$3
control=${LUMO_RELAY_CONTROL#*:}
step() { "$root/tools/relay/relay-step.sh" "$control" "$@" >/dev/null; }

ticks() {  # user + system clock ticks of a process, all threads
  awk '{print $14 + $15}' "/proc/$1/stat"
}
switches() {  # voluntary + involuntary context switches of all threads of a process
  cat /proc/"$1"/task/*/status 2>/dev/null | awk '/ctxt_switches/ {n += $2} END {print n + 0}'
}
main_switches() {  # the same for the main thread, the one that runs the program's loop
  awk '/ctxt_switches/ {n += $2} END {print n + 0}' "/proc/$1/task/$1/status"
}

step "auto on" "ignore hello active"
# The program's folder holds the prefix that cmake/wine-run.sh keeps for that build.
build=$(cd "$(dirname "$lumo")" && while [ "$PWD" != / ] && [ ! -f CMakeCache.txt ]; do cd ..; done; pwd)
# With exec all the way down, the job's pid is the Windows program's own process.
(cd "$build" && exec bash "$root/cmake/wine-run.sh" "$lumo" 127.0.0.1 "$LUMO_RELAY_PORT") &
lumo_pid=$!
trap 'kill "$lumo_pid" 2>/dev/null || true; wait "$lumo_pid" 2>/dev/null || true' EXIT

step "wait_client timeout=60s"
step "server_update srv registered user=lumo"
sync_steps=()
for b in $(seq 20); do
  sync_steps+=("buffer_update \"#chan$b\" channel server=srv topic=[\"Topic $b\"]")
  sync_steps+=("stream 200 line \"#chan$b\" fg 4 \"nick\" reset \": idle test line in $b\" when=now-1h")
done
# The answer to the ping comes once everything before it was processed and the view rebuilt.
sync_steps+=("buffer_activate \"#chan1\"" "ping" "expect timeout=300s ping_response")
step "${sync_steps[@]}" || { echo "idle.sh: the relay refused the synchronisation or got no answer" >&2; exit 1; }
sleep 5
kill -0 "$lumo_pid" || { echo "idle.sh: lumo.exe ended" >&2; exit 1; }
[ "$("$root/tools/relay/relay-step.sh" "$control" client)" = 1 ] || { echo "idle.sh: not connected" >&2; exit 1; }

server=
prefix=$build/wineprefix
want=server-$(stat -c '%D' "$prefix" | sed 's/^0*//')-$(printf '%x' "$(stat -c '%i' "$prefix")")
for p in $(pgrep wineserver); do
  [ "$(basename "$(readlink "/proc/$p/cwd" 2>/dev/null)")" = "$want" ] && server=$p
done

hz=$(getconf CLK_TCK)
t0=$(ticks "$lumo_pid") s0=$(switches "$lumo_pid") m0=$(main_switches "$lumo_pid")
[ -n "$server" ] && w0=$(ticks "$server")
start=$(date +%s.%N)
sleep "$seconds"
t1=$(ticks "$lumo_pid") s1=$(switches "$lumo_pid") m1=$(main_switches "$lumo_pid")
[ -n "$server" ] && w1=$(ticks "$server")
elapsed=$(echo "$(date +%s.%N) - $start" | bc)
kill -0 "$lumo_pid" || { echo "idle.sh: lumo.exe ended during the measurement" >&2; exit 1; }

echo "Idle: the real lumo.exe, connected to the test relay, 20 buffers of 200 lines, one shown"
printf '  over              %.1f s\n' "$elapsed"
printf '  lumo.exe CPU      %d ticks = %.2f s (%.3f %% of one core)\n' $((t1 - t0)) \
  "$(echo "($t1 - $t0) / $hz" | bc -l)" "$(echo "($t1 - $t0) / $hz / $elapsed * 100" | bc -l)"
printf '  lumo.exe wake-ups %d context switches in %d threads (%.2f per second), %d of them on the main thread\n' \
  $((s1 - s0)) "$(ls /proc/"$lumo_pid"/task | wc -l)" "$(echo "($s1 - $s0) / $elapsed" | bc -l)" $((m1 - m0))
if [ -n "$server" ]; then
  printf '  wineserver CPU    %d ticks = %.2f s (the prefix'"'"'s own server)\n' $((w1 - w0)) \
    "$(echo "($w1 - $w0) / $hz" | bc -l)"
fi
