#!/bin/bash
# bench/app/store_pair.sh RELAY_BIN BUILD... 
# The backlog (app_bench backlog 100000 50, through the test relay) and storing it from memory
# (app_bench store 100000 50) for two or more Release Windows builds of app_bench, taken in turns,
# LUMO_BENCH_RUNS rounds (default 3), so that builds of two commits are measured side by side on one
# machine at one time. Prints every run's figures under the build's folder name. Needs a DISPLAY.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
[ $# -ge 2 ] || { echo "usage: $0 RELAY_BIN BUILD..." >&2; exit 2; }
relay=$(realpath "$1")
shift
runs=${LUMO_BENCH_RUNS:-3}
for round in $(seq "$runs"); do
  for build in "$@"; do
    echo "--- $(basename "$build"), round $round"
    (cd "$build" && "$root/tools/relay/with-relay.sh" "$relay" bash "$root/cmake/wine-run.sh" \
       bench/app/app_bench.exe backlog 100000 50 | grep -E 'synchronisation|activation  |first byte|per stored|held by|read buffer')
    (cd "$build" && bash "$root/cmake/wine-run.sh" bench/app/app_bench.exe store 100000 50 | grep -E '^  decoded')
  done
done
