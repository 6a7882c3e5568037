#!/bin/bash
# A bounded fuzzing run: smoke.sh <fuzzer binary> [seconds, default 30]. Starts from the committed
# seeds for that target (fuzz/corpus/<target name>/) in a scratch corpus, so the repository stays
# untouched. Fails when the fuzzer finds a crash, a leak or a sanitizer report.
set -euo pipefail

if [ $# -lt 1 ] || [ ! -x "$1" ]; then
  echo "usage: $0 <fuzzer binary> [seconds]" >&2
  exit 2
fi
fuzzer=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
seconds=${2:-30}
name=$(basename "$fuzzer")
seeds=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/corpus/$name

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/corpus"
# Findings are kept next to the binary, where they outlive the scratch corpus.
artifacts=$(dirname "$fuzzer")/$name-artifacts
mkdir -p "$artifacts"

dirs=("$work/corpus")
[ -d "$seeds" ] && dirs+=("$seeds")

echo "fuzzing $name for ${seconds}s (seeds: ${seeds})"
status=0
"$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$artifacts/" "${dirs[@]}" >"$work/log" 2>&1 || status=$?
grep -E '^#[0-9]+ *DONE|^stat::number_of_executed_units|^stat::average_exec_per_sec|^Done' "$work/log" || true
if [ $status -ne 0 ]; then
  tail -n 60 "$work/log"
  echo "fuzzer $name failed (exit $status); inputs in $artifacts" >&2
  exit 1
fi
echo "fuzzer $name: no findings"
