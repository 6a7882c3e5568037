#!/bin/bash
# tools/bench.sh: every benchmark, one after the other, with their figures on stdout (and kept in
# $LUMO_BENCH_OUT, default build/bench-results.txt). bench/RESULTS.md says what they mean.
#   1. decoding: bench/codec (relay_codec_bench), native Release build without sanitizers
#   2. the connection taking in a stream of lines: bench/connection/run.sh, under Wine
#   3. the program's window: backlog, memory and the longest unanswered message, where the backlog's time
#      goes, buffer switches in one window against one streamed RTF document, a live burst into the shown
#      buffer, older and newer lines brought in at the view's top and bottom (from the newest part and from
#      deep in the history), where the time of a switch goes, the find bar's search
#      of 100 000 lines (bench/app/app_bench), under Wine
#   4. idle: the real lumo.exe's CPU time over 30 s connected and idle (bench/app/idle.sh)
# Builds what it needs first: native in $LUMO_BENCH_NATIVE (default build/bench-native), Windows in
# $LUMO_BENCH_WINDOWS (default build/bench-windows), both Release. Starts a virtual X display when
# there is no DISPLAY. LUMO_BENCH_SIZES (default "1000 10000 100000") are the buffer sizes switched to;
# LUMO_BENCH_REPEATS (default 1) how often each switch is repeated (the best counts);
# LUMO_BENCH_BACKLOG_RUNS (default 3) how often the backlog runs, LUMO_BENCH_STORE_REPEATS (default 5)
# of how many runs of storing from memory the best counts.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
native=${LUMO_BENCH_NATIVE:-$root/build/bench-native}
windows=${LUMO_BENCH_WINDOWS:-$root/build/bench-windows}
out=${LUMO_BENCH_OUT:-$root/build/bench-results.txt}
sizes=${LUMO_BENCH_SIZES:-1000 10000 100000}
jobs=${LUMO_JOBS:-$(nproc)}
backlog_runs=${LUMO_BENCH_BACKLOG_RUNS:-3}
store_repeats=${LUMO_BENCH_STORE_REPEATS:-5}
export LUMO_BENCH_NATIVE=$native LUMO_BENCH_WINDOWS=$windows

[ "$(id -u)" = 0 ] && bash "$root/tools/setup.sh"

echo "=== building (native and Windows, Release)" >&2
cmake -S "$root" -B "$native" -DCMAKE_BUILD_TYPE=Release -DLUMO_SANITIZE=OFF >/dev/null
cmake --build "$native" -j "$jobs" --target relay_codec_bench lumo-test-relay >/dev/null
relay=$native/tools/relay/lumo-test-relay
cmake -S "$root" -B "$windows" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DLUMO_TEST_RELAY="$relay" >/dev/null
cmake --build "$windows" -j "$jobs" --target lumo app_bench connection_stream_bench >/dev/null

xvfb_pid=
cleanup() { [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true; }
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
  for d in $(seq 90 140); do [ -e "/tmp/.X11-unix/X$d" ] || [ -e "/tmp/.X$d-lock" ] || break; done
  Xvfb ":$d" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  export DISPLAY=:$d
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$d" ] && break; sleep 0.1; done
fi

mkdir -p "$(dirname "$out")"
{
  echo "# tools/bench.sh, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) CPUs, load $(cut -d' ' -f1-3 /proc/loadavg)"
  echo
  echo "## Decoding (native, Release)"
  "$native/bench/relay_codec_bench" --benchmark_min_time=0.5
  echo
  echo "## Connection stream (Windows build under Wine)"
  bash "$root/bench/connection/run.sh"
  echo
  cd "$windows"
  wine() { bash "$root/cmake/wine-run.sh" "$@"; }
  echo "## Backlog and memory (Windows build under Wine), $backlog_runs runs"
  for _ in $(seq "$backlog_runs"); do
    "$root/tools/relay/with-relay.sh" "$relay" bash "$root/cmake/wine-run.sh" bench/app/app_bench.exe backlog 100000 50
  done
  echo
  echo "## Where the backlog's time goes (Windows build under Wine)"
  LUMO_BENCH_REPEATS=$store_repeats wine bench/app/app_bench.exe store 100000 50
  echo
  echo "## Buffer switch (Windows build under Wine)"
  # shellcheck disable=SC2086
  wine bench/app/app_bench.exe switch $sizes
  echo
  echo "## Live burst into the shown buffer (Windows build under Wine)"
  "$root/tools/relay/with-relay.sh" "$relay" bash "$root/cmake/wine-run.sh" bench/app/app_bench.exe live 10000
  "$root/tools/relay/with-relay.sh" "$relay" bash "$root/cmake/wine-run.sh" bench/app/app_bench.exe live 10000 1
  echo
  echo "## Older and newer lines on demand (Windows build under Wine)"
  wine bench/app/app_bench.exe older 100000 30
  echo
  wine bench/app/app_bench.exe older 100000 20 5000
  echo
  echo "## Where a switch's time goes (Windows build under Wine)"
  wine bench/app/app_bench.exe profile 2000
  echo
  echo "## Finding in 100 000 lines (Windows build under Wine)"
  wine bench/app/app_bench.exe find 100000
  echo
  echo "## Idle (the real lumo.exe under Wine)"
  bash "$root/bench/app/idle.sh" "$relay" "$windows/src/ui/lumo.exe" 30
} 2>&1 | tee "$out"
