#!/bin/bash
# bench/connection/run.sh [N...]
# Streams N buffer lines (default 100000 and 1000000) from the test relay into the Windows build's
# connection under Wine and prints frames per second for each N. Builds what it needs first:
# the native relay in $LUMO_BENCH_NATIVE (default build/bench-native) and the Windows program, with
# optimisation, in $LUMO_BENCH_WINDOWS (default build/bench-windows).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
native=${LUMO_BENCH_NATIVE:-$root/build/bench-native}
windows=${LUMO_BENCH_WINDOWS:-$root/build/bench-windows}
jobs=${LUMO_JOBS:-$(nproc)}

cmake -S "$root" -B "$native" -DCMAKE_BUILD_TYPE=Release -DLUMO_SANITIZE=OFF >/dev/null
cmake --build "$native" -j "$jobs" --target lumo-test-relay >/dev/null
relay=$native/tools/relay/lumo-test-relay
cmake -S "$root" -B "$windows" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DLUMO_TEST_RELAY="$relay" >/dev/null
cmake --build "$windows" -j "$jobs" --target connection_stream_bench >/dev/null

cd "$windows"
exec "$root/tools/relay/with-relay.sh" "$relay" "$root/cmake/wine-run.sh" \
  "$windows/bench/connection/connection_stream_bench.exe" "$@"
