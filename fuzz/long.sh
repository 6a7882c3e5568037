#!/bin/bash
# A long fuzzing run: long.sh <fuzzer binary> <seconds> <work dir> [jobs, default 2].
# Runs that many jobs on as many workers from a copy of the committed seeds (fuzz/corpus/<target>/)
# in <work dir>/corpus, leaves findings in <work dir>/artifacts, then prints the executions and the
# coverage reached, and writes into <work dir>/new a few inputs that reach edges the committed
# seeds do not (pick_inputs.sh): candidates for the committed corpus, to be looked at first. The
# repository stays untouched. Fails when the fuzzer finds a crash, a leak or a sanitizer report.
set -euo pipefail

if [ $# -lt 3 ] || [ ! -x "$1" ]; then
  echo "usage: $0 <fuzzer binary> <seconds> <work dir> [jobs]" >&2
  exit 2
fi
fuzzer=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
seconds=$2
jobs=${4:-2}
name=$(basename "$fuzzer")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
seeds=$here/corpus/$name
mkdir -p "$3"
work=$(cd "$3" && pwd)

rm -rf "$work/corpus" "$work/artifacts" "$work/new" "$work"/fuzz-*.log
mkdir -p "$work/corpus" "$work/artifacts" "$work/new"
[ -d "$seeds" ] && cp "$seeds"/* "$work/corpus/"

echo "fuzzing $name for ${seconds}s with $jobs jobs in $work"
status=0
# -jobs writes each job's output to fuzz-<n>.log in the current folder.
(cd "$work" && "$fuzzer" -jobs="$jobs" -workers="$jobs" -max_total_time="$seconds" -timeout=10 \
  -rss_limit_mb=2048 -malloc_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$work/artifacts/" \
  "$work/corpus" >"$work/driver.log" 2>&1) || status=$?

executions=0
for log in "$work"/fuzz-*.log; do
  units=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  executions=$((executions + ${units:-0}))
  echo "$(basename "$log"): $(grep -E '^#[0-9]+' "$log" | tail -n1)"
done
echo "executions: $executions in ${seconds}s per job"
echo "corpus: $(ls "$work/corpus" | wc -l) inputs"
if [ $status -ne 0 ] || [ -n "$(ls -A "$work/artifacts")" ]; then
  grep -h -A30 -E '==ERROR|^==[0-9]+== ERROR|deadly signal' "$work"/fuzz-*.log | head -n 60 || true
  echo "fuzzer $name failed (exit $status); inputs in $work/artifacts" >&2
  exit 1
fi

bash "$here/pick_inputs.sh" "$fuzzer" "$seeds" "$work/corpus" "$work/new" 2>"$work/pick.log"
echo "inputs reaching edges the seeds do not: $(ls "$work/new" | wc -l), in $work/new"
tail -n1 "$work/pick.log"
