#!/bin/bash
# tools/bench.sh [BENCHMARK [ARGS...]]: every benchmark, one after the other, with their figures on
# stdout (and kept in $LUMO_BENCH_OUT, default build/bench-results.txt); or one of them alone, with
# its own arguments. bench/RESULTS.md says what they mean. Run it from anywhere; relative paths
# given to it are taken from the folder it is run in.
#   decoding [ARGS...]     bench/codec (relay_codec_bench, Google Benchmark's arguments), native
#                          Release build without sanitizers
#   connection [N...]      the connection taking in a stream of N lines: bench/connection/run.sh, under Wine
#   app MODE [ARGS...]     the program's window (bench/app/app_bench, under Wine): backlog, memory and the
#                          longest unanswered message (backlog), where the backlog's time goes (store),
#                          buffer switches in one window against one streamed RTF document (switch), a
#                          live burst into the shown buffer (live), older and newer lines brought in at the
#                          view's top and bottom (older), where the time of a switch goes (profile), the
#                          find bar's search (find), the reader's place in a long buffer (place: the
#                          history bar's thumb, scrolling up, minimize and restore, a steady flood, what
#                          the view holds), the theme switched with N lines in the view (theme), the
#                          longest unanswered time in resizes, typing in find and floods (freeze), pages
#                          and wheel notches from the newest line to the first, their size and the place
#                          kept (steps); backlog, live, place and freeze run against the test relay
#   place [N]              the reader's place in N lines (default 100000) beside the figures it must not
#                          worsen, in one run: app place N, app switch N, app live 10000, app backlog N 50
#   idle [SECONDS]         the real lumo.exe's CPU time over SECONDS (default 30) connected and idle
#                          (bench/app/idle.sh)
#   burst [LINES]          the longest the real lumo.exe leaves its window unanswered while LINES (default
#                          100000) arrive in the shown buffer, asked from another process (bench/app/burst.sh)
#   pair BUILD...          the backlog and storing from memory for several Windows builds in turns
#                          (bench/app/store_pair.sh)
#   wine BUILD PROGRAM [ARGS...]  any program of another Windows build (PROGRAM relative to the
#                          folder BUILD) under Wine in that folder, on the benchmarks' display
#   table                  every benchmark once, then one table of their figures in Markdown on stdout,
#                          each with its command, the commit, the date and the machine (the outputs
#                          are kept in $LUMO_BENCH_TABLE_DIR, default build/bench-table;
#                          LUMO_BENCH_TABLE_FROM=DIR prints the table of a run kept there, running nothing)
# While a benchmark runs, a line on stderr says every 15 s which one it is and for how long it has run.
# Builds what it needs first: native in $LUMO_BENCH_NATIVE (default build/bench-native), Windows in
# $LUMO_BENCH_WINDOWS (default build/bench-windows), both Release. Starts a virtual X display when
# there is no DISPLAY. For the whole run: LUMO_BENCH_SIZES (default "1000 10000 100000") are the
# buffer sizes switched to; LUMO_BENCH_BACKLOG_RUNS (default 3) how often the backlog runs,
# LUMO_BENCH_STORE_REPEATS (default 5) of how many runs of storing from memory the best counts.
# LUMO_BENCH_REPEATS (default 1) is how often app_bench repeats each switch (the best counts).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$root/tools/virtual-display.sh"
native=${LUMO_BENCH_NATIVE:-$root/build/bench-native}
windows=${LUMO_BENCH_WINDOWS:-$root/build/bench-windows}
out=${LUMO_BENCH_OUT:-$root/build/bench-results.txt}
sizes=${LUMO_BENCH_SIZES:-1000 10000 100000}
jobs=${LUMO_JOBS:-$(nproc)}
backlog_runs=${LUMO_BENCH_BACKLOG_RUNS:-3}
store_repeats=${LUMO_BENCH_STORE_REPEATS:-5}
native=$(realpath -m "$native") windows=$(realpath -m "$windows") out=$(realpath -m "$out")
export LUMO_BENCH_NATIVE=$native LUMO_BENCH_WINDOWS=$windows
only=${1:-}
[ $# -gt 0 ] && shift
case $only in
  ''|decoding|connection|app|place|idle|burst|pair|wine|table) ;;
  *) echo "usage: $0 [decoding [ARGS...] | connection [N...] | app MODE [ARGS...] | place [N] | idle [SECONDS] | burst [LINES] | pair BUILD..." \
       "| wine BUILD PROGRAM [ARGS...] | table]" >&2
     exit 2 ;;
esac
# Paths given as arguments are the caller's; the benchmarks run from the Windows build folder.
here=$PWD
table_dir=$(realpath -m "${LUMO_BENCH_TABLE_DIR:-$root/build/bench-table}")
if [ "$only" = table ] && [ -n "${LUMO_BENCH_TABLE_FROM:-}" ]; then
  exec bash "$root/bench/table.sh" "$LUMO_BENCH_TABLE_FROM"
fi
# The progress lines go to the script's own stderr, also while a whole run's output goes through tee
# (below) into its file, which keeps the figures alone.
exec 4>&2

# Every 15 s while process PID runs, a line saying that LABEL still runs and for how long.
progress() {  # LABEL PID
  local n=0
  while kill -0 "$2" 2>/dev/null; do
    sleep 1
    n=$((n + 1))
    [ $((n % 15)) -ne 0 ] || printf '    ... still running: %s (%d s)\n' "$1" "$n" >&4
  done
}
# Runs a benchmark (CMD...) in the foreground, so that Ctrl+C reaches it, with progress beside it.
running() {  # LABEL CMD...
  local label=$1 ticker status=0
  shift
  progress "$label" "$BASHPID" &
  ticker=$!
  "$@" || status=$?
  kill "$ticker" 2>/dev/null || true
  wait "$ticker" 2>/dev/null || true
  return "$status"
}

[ "$(id -u)" = 0 ] && bash "$root/tools/setup.sh"

echo "=== building (native and Windows, Release; the first time a few minutes, then a moment)" >&2
cmake -S "$root" -B "$native" -DCMAKE_BUILD_TYPE=Release -DLUMO_SANITIZE=OFF >/dev/null
cmake --build "$native" -j "$jobs" --target relay_codec_bench lumo-test-relay >/dev/null
relay=$native/tools/relay/lumo-test-relay
cmake -S "$root" -B "$windows" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DLUMO_TEST_RELAY="$relay" >/dev/null
cmake --build "$windows" -j "$jobs" --target lumo app_bench connection_stream_bench lumo-probe >/dev/null

xvfb_pid=
# On a display of our own, Wine's servers (the build's and those of the builds compared) go with it.
cleanup() {
  [ -n "$xvfb_pid" ] || return 0
  for prefix in "$windows/wineprefix" "${builds[@]/%//wineprefix}"; do
    [ -d "$prefix" ] && WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
  done
  kill "$xvfb_pid" 2>/dev/null || true
}
builds=()
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
  start_virtual_display
fi

wine() { (cd "$windows" && bash "$root/cmake/wine-run.sh" "$@"); }
with_relay() { (cd "$windows" && "$root/tools/relay/with-relay.sh" "$relay" bash "$root/cmake/wine-run.sh" "$@"); }
app() {  # MODE ARGS...: app_bench under Wine, against the test relay for the modes that talk to it
  case $1 in
    backlog|live|place|freeze) running "app $*" with_relay bench/app/app_bench.exe "$@" ;;
    *) running "app $*" wine bench/app/app_bench.exe "$@" ;;
  esac
}
decoding() { running "decoding" "$native/bench/relay_codec_bench" "$@"; }
connection() { running "connection ${*:-100000 1000000}" bash "$root/bench/connection/run.sh" "$@"; }
idle() { running "idle ${1:-30}" bash "$root/bench/app/idle.sh" "$relay" "$windows/src/ui/lumo.exe" "${1:-30}"; }
burst() {
  running "burst ${1:-100000}" bash "$root/bench/app/burst.sh" "$relay" "$windows/src/ui/lumo.exe" \
    "$windows/tests/probe/lumo-probe.exe" "${1:-100000}"
}

repeated() { local n=$1; shift; LUMO_BENCH_REPEATS=$n "$@"; }  # N CMD...: the best of N runs of each measurement

# Every benchmark once, each output kept in DIR as NAME.txt with the command that a user types for it
# (NAME.command) and its exit status (NAME.status); then bench/table.sh makes the table of them.
table() {  # DIR
  local dir=$1
  rm -rf "$dir"
  mkdir -p "$dir"
  {
    echo "commit $(git -C "$root" rev-parse --short HEAD)$(git -C "$root" status --porcelain -- src bench tools/relay ':!*.md' | grep -q . && echo ' (with changes not committed)')"
    echo "started $(date -u '+%Y-%m-%d %H:%M UTC')"
    echo "machine $(nproc) CPUs ($(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n1)), $(. /etc/os-release && echo "$PRETTY_NAME")"
    echo "wine $(wine64 --version 2>/dev/null || command wine --version 2>/dev/null)"
    echo "load at the start $(cut -d' ' -f1-3 /proc/loadavg)"
  } >"$dir/meta"
  record() {  # NAME COMMAND FUNCTION ARGS...
    local name=$1 command=$2 status=0
    shift 2
    echo "=== $name: $command" >&4
    printf '%s\n' "$command" >"$dir/$name.command"
    "$@" >"$dir/$name.txt" 2>&1 || status=$?
    echo "$status" >"$dir/$name.status"
    [ "$status" -eq 0 ] || echo "    $name FAILED (exit status $status; see $dir/$name.txt)" >&4
  }
  record decoding "bash tools/bench.sh decoding --benchmark_min_time=0.5" decoding --benchmark_min_time=0.5
  record connection "bash tools/bench.sh connection 100000 1000000" connection 100000 1000000
  record backlog "bash tools/bench.sh app backlog 100000 50" app backlog 100000 50
  record store "LUMO_BENCH_REPEATS=5 bash tools/bench.sh app store 100000 50" repeated 5 app store 100000 50
  record switch "bash tools/bench.sh app switch 1000 10000 100000" app switch 1000 10000 100000
  record live "bash tools/bench.sh app live 10000" app live 10000
  record live-up "bash tools/bench.sh app live 10000 1" app live 10000 1
  record older "bash tools/bench.sh app older 100000 30" app older 100000 30
  record older-deep "bash tools/bench.sh app older 100000 20 5000" app older 100000 20 5000
  record profile "bash tools/bench.sh app profile 2000" app profile 2000
  record find "bash tools/bench.sh app find 100000" app find 100000
  record typing "bash tools/bench.sh app typing 100000" app typing 100000
  record place "bash tools/bench.sh app place 100000" app place 100000
  record theme "bash tools/bench.sh app theme 3000" app theme 3000
  record freeze "bash tools/bench.sh app freeze 500000" app freeze 500000
  record steps "bash tools/bench.sh app steps 2000 40 3000" app steps 2000 40 3000
  record idle "bash tools/bench.sh idle 30" idle 30
  record burst "bash tools/bench.sh burst 100000" burst 100000
  echo "finished $(date -u '+%Y-%m-%d %H:%M UTC'), load $(cut -d' ' -f1-3 /proc/loadavg)" >>"$dir/meta"
  bash "$root/bench/table.sh" "$dir"
}

# The reader's place and what it must not slow down, one after the other on the machine as it is now.
place() {
  local n=${1:-100000}
  echo "## The reader's place (Windows build under Wine), $(date -u '+%H:%M UTC'), load $(cut -d' ' -f1-3 /proc/loadavg)"
  app place "$n"
  echo
  echo "## Beside it: the switch, the live burst, the backlog and memory"
  app switch "$n"
  app live 10000
  app backlog "$n" 50
}

# One benchmark alone (not exec'd, so that the display and the Wine server are ended after it).
case $only in
  decoding) decoding "$@"; exit ;;
  connection) connection "$@"; exit ;;
  app) [ $# -gt 0 ] || { echo "usage: $0 app MODE [ARGS...]" >&2; exit 2; }; app "$@"; exit ;;
  place) place "$@"; exit ;;
  idle) idle "$@"; exit ;;
  burst) burst "$@"; exit ;;
  table) table "$table_dir"; exit ;;
  pair)
    builds=()
    for b in "$@"; do builds+=("$(cd "$here" && realpath "$b")"); done
    running "pair $*" bash "$root/bench/app/store_pair.sh" "$relay" "${builds[@]}"; exit ;;
  wine)
    [ $# -ge 2 ] || { echo "usage: $0 wine BUILD PROGRAM [ARGS...]" >&2; exit 2; }
    builds=("$(cd "$here" && realpath "$1")")
    shift
    running "wine $*" bash -c 'cd "$1" && shift && exec bash "$0" "$@"' "$root/cmake/wine-run.sh" "${builds[0]}" "$@"; exit ;;
esac

mkdir -p "$(dirname "$out")"
{
  echo "# tools/bench.sh, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) CPUs, load $(cut -d' ' -f1-3 /proc/loadavg)"
  echo
  echo "## Decoding (native, Release)"
  decoding --benchmark_min_time=0.5
  echo
  echo "## Connection stream (Windows build under Wine)"
  connection
  echo
  echo "## Backlog and memory (Windows build under Wine), $backlog_runs runs"
  for _ in $(seq "$backlog_runs"); do
    app backlog 100000 50
  done
  echo
  echo "## Where the backlog's time goes (Windows build under Wine)"
  LUMO_BENCH_REPEATS=$store_repeats app store 100000 50
  echo
  echo "## Buffer switch (Windows build under Wine)"
  # shellcheck disable=SC2086
  app switch $sizes
  echo
  echo "## Live burst into the shown buffer (Windows build under Wine)"
  app live 10000
  app live 10000 1
  echo
  echo "## Older and newer lines on demand (Windows build under Wine)"
  app older 100000 30
  echo
  app older 100000 20 5000
  echo
  echo "## Where a switch's time goes (Windows build under Wine)"
  app profile 2000
  echo
  echo "## Finding in 100 000 lines (Windows build under Wine)"
  app find 100000
  echo
  echo "## Find as you type over 100 000 lines (Windows build under Wine)"
  app typing 100000
  echo
  echo "## The reader's place in 100 000 lines (Windows build under Wine)"
  app place 100000
  echo
  echo "## The theme switched with 3 000 lines brought into the view (Windows build under Wine)"
  app theme 3000
  echo
  echo "## Never unanswered: resizes, typing in find, floods, 500 000 lines stored (Windows build under Wine)"
  app freeze 500000
  echo
  echo "## Pages and notches from the newest line to the first (Windows build under Wine)"
  app steps 2000 40 3000
  echo
  echo "## Idle (the real lumo.exe under Wine)"
  idle 30
  echo
  echo "## A burst into the shown buffer, asked from another process (the real lumo.exe under Wine)"
  burst 100000
} 2>&1 | tee "$out"
