#!/bin/bash
# Builds every configuration and runs every test: native under the sanitizers, Windows under Wine
# on a virtual display, and a bounded fuzzing run. Exits non-zero on any failure.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$root/tools/virtual-display.sh"
build=${LUMO_BUILD_DIR:-$root/build}
jobs=${LUMO_JOBS:-$(nproc)}
fuzz_seconds=${LUMO_FUZZ_SECONDS:-30}

bash "$root/tools/setup.sh"

step() { printf '\n=== %s\n' "$*"; }

# Runs a ctest command and passes its lines on; when it has said nothing for 15 s, says which tests are
# still running and for how long. Its exit status is ctest's.
with_progress() {
  local started
  started=$(date +%s)
  "$@" 2>&1 | {
    declare -A running=()
    while true; do
      if IFS= read -r -t 15 line; then
        printf '%s\n' "$line"
        if [[ $line =~ Start[[:space:]]+([0-9]+):[[:space:]]+([^[:space:]]+) ]]; then
          running[${BASH_REMATCH[1]}]=${BASH_REMATCH[2]}
        elif [[ $line =~ Test[[:space:]]+\#([0-9]+): ]]; then
          unset "running[${BASH_REMATCH[1]}]"
        fi
      elif [ $? -gt 128 ]; then
        printf '    ... %d s in, still running: %s\n' $(($(date +%s) - started)) "${running[*]:-(between tests)}"
      else
        break
      fi
    done
  }
  return "${PIPESTATUS[0]}"
}

step "native build (sanitizers)"
cmake -S "$root" -B "$build/native" -DCMAKE_BUILD_TYPE=Debug -DLUMO_SANITIZE=ON >/dev/null
cmake --build "$build/native" -j "$jobs"

step "Windows build"
relay=$build/native/tools/relay/lumo-test-relay
relay_arg=()
[ -x "$relay" ] && relay_arg=(-DLUMO_TEST_RELAY="$relay")
cmake -S "$root" -B "$build/windows" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Debug "${relay_arg[@]}" >/dev/null
cmake --build "$build/windows" -j "$jobs"

fuzz_ok=
if command -v clang++ >/dev/null; then
  step "fuzz build (clang)"
  CC=clang CXX=clang++ cmake -S "$root" -B "$build/fuzz" -DCMAKE_BUILD_TYPE=Debug \
    -DLUMO_SANITIZE=OFF -DLUMO_FUZZ_ONLY=ON >/dev/null
  cmake --build "$build/fuzz" -j "$jobs"
  fuzz_ok=1
fi

# One virtual display for the whole run, and a Wine server for each of the four prefixes.
xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  # The 144 and 192 DPI tests and the dark theme's have a prefix, and so a server, of their own.
  for prefix in "$build/windows/wineprefix" "$build/windows/wineprefix-144" "$build/windows/wineprefix-192" \
    "$build/windows/wineprefix-dark"; do
    [ -d "$prefix" ] && WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
  done
}
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
  start_virtual_display
fi
export WINEDEBUG=-all

status=0
step "native tests"
with_progress ctest --test-dir "$build/native" --output-on-failure -j "$jobs" || status=1

step "Windows tests under Wine (display $DISPLAY)"
# ctest names each program as it starts and prints a line as it ends; between them it is silent.
programs=$(ctest --test-dir "$build/windows" -N -E '^wine_display_' | sed -n 's/^Total Tests: //p')
costs=$build/windows/Testing/Temporary/CTestCostData.txt
longest=
if [ -f "$costs" ]; then
  longest=$(awk '/^---/ {exit} NF == 3 {printf "%s %.0f\n", $1, $3}' "$costs" | sort -k2 -n -r | head -n 3 |
    awk '{printf "%s%s (%d s)", (NR > 1 ? ", " : ""), $1, $2}')
fi
echo "$programs test programs, $jobs at a time (the window tests one at a time): a few minutes."
[ -d "$build/windows/wineprefix" ] || echo "The first Wine start creates the four prefixes (96, 144 and 192 DPI, dark), about 30 s each."
echo "The longest run for a minute or more; every 15 s of silence a line says which are still running${longest:+. Last time: $longest}."
with_progress ctest --test-dir "$build/windows" --output-on-failure -j "$jobs" || status=1

if [ -n "$fuzz_ok" ]; then
  step "fuzzing for ${fuzz_seconds}s"
  found=
  for f in "$build/fuzz/fuzz/"*fuzz*; do
    [ -f "$f" ] && [ -x "$f" ] || continue
    found=1
    bash "$root/fuzz/smoke.sh" "$f" "$fuzz_seconds" || status=1
  done
  [ -n "$found" ] || { echo "no fuzz target was built"; status=1; }
fi

[ $status -eq 0 ] && step "all tests passed" || step "FAILURES (see above)"
exit $status
