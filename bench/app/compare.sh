#!/bin/bash
# bash bench/app/compare.sh COMMIT [MODE ARGS...]...
# app_bench of an earlier commit and of this checkout, each mode run for the one and then the other,
# so that both columns come from one machine at one time. COMMIT's sources are taken with git archive
# into build/src-COMMIT and built (Release, mingw) into build/bench-COMMIT the first time; this
# checkout's build is tools/bench.sh's (build/bench-windows). Modes are given as single arguments, e.g.
#   bash bench/app/compare.sh ff34c7d "switch 100000" "live 100000" "live 10000" "backlog 100000 50" "place 100000"
# (those five when none are given). Starts a virtual display when there is no DISPLAY.
# LUMO_COMPARE_THIS_BENCH=1 builds COMMIT with this checkout's bench/app/app_bench.cpp (into
# build/bench-COMMIT-this), for a mode that COMMIT's own benchmark does not have yet; the benchmark must
# then use only what COMMIT's program offers. LUMO_WINE_DPI=N runs both in Wine prefixes of N DPI
# (wineprefix-N in each build folder).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
. "$root/tools/virtual-display.sh"
[ $# -ge 1 ] || { echo "usage: $0 COMMIT [\"MODE ARGS\"...]" >&2; exit 2; }
commit=$(git -C "$root" rev-parse --short "$1")
shift
modes=("$@")
[ ${#modes[@]} -gt 0 ] || modes=("switch 100000" "live 100000" "live 10000" "backlog 100000 50" "place 100000")
jobs=${LUMO_JOBS:-$(nproc)}
this_bench=${LUMO_COMPARE_THIS_BENCH:-}
suffix=${this_bench:+-this}
src=$root/build/src-$commit$suffix
before=$root/build/bench-$commit$suffix
after=${LUMO_BENCH_WINDOWS:-$root/build/bench-windows}

echo "=== building this checkout (tools/bench.sh's Release builds)" >&2
bash "$root/tools/bench.sh" app switch 1000 >/dev/null
relay=${LUMO_BENCH_NATIVE:-$root/build/bench-native}/tools/relay/lumo-test-relay
if [ ! -x "$before/bench/app/app_bench.exe" ]; then
  echo "=== building $commit into $before (a few minutes)" >&2
  rm -rf "$src" && mkdir -p "$src"
  git -C "$root" archive "$commit" | tar -x -C "$src"
  [ -n "$this_bench" ] && cp "$root/bench/app/app_bench.cpp" "$src/bench/app/app_bench.cpp"
  cmake -S "$src" -B "$before" -DCMAKE_TOOLCHAIN_FILE="$src/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DLUMO_TEST_RELAY="$relay" >/dev/null
  cmake --build "$before" -j "$jobs" --target app_bench >/dev/null
fi

xvfb_pid=
cleanup() {
  for build in "$before" "$after"; do
    for prefix in "$build/wineprefix" "$(prefix_of "$build")"; do
      [ -d "$prefix" ] && WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
    done
  done
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
  start_virtual_display
fi
export WINEDEBUG=-all

dpi=${LUMO_WINE_DPI:-}
prefix_of() { echo "$1/wineprefix${dpi:+-$dpi}"; }
for mode in "${modes[@]}"; do
  read -r -a words <<<"$mode"
  for side in "$commit" "this checkout"; do
    build=$before
    [ "$side" = "this checkout" ] && build=$after
    echo "=== app $mode: $side ($(date -u '+%H:%M:%S UTC'), load $(cut -d' ' -f1-3 /proc/loadavg))"
    echo "    (working; the reader's place takes about two minutes)" >&2
    case ${words[0]} in
      backlog|live|place|freeze)
        (cd "$build" && LUMO_WINEPREFIX=$(prefix_of "$build") "$root/tools/relay/with-relay.sh" "$relay" \
          bash "$root/cmake/wine-run.sh" bench/app/app_bench.exe "${words[@]}") ;;
      *) (cd "$build" && LUMO_WINEPREFIX=$(prefix_of "$build") bash "$root/cmake/wine-run.sh" \
          bench/app/app_bench.exe "${words[@]}") ;;
    esac
  done
done
