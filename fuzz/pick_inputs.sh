#!/bin/bash
# pick_inputs.sh <fuzzer binary> <seeds dir> <candidates dir> <out dir> [at most, default 24]
# Copies into <out dir> at most that many candidates that reach code the seeds do not, chosen
# greedily: each time the one that adds the most edges not reached yet, the smaller on a tie.
# libFuzzer's own merge keeps every input that adds anything, which after a long run is too many
# to commit; this keeps the corpus to a few dozen files at the price of the rarest edges.
set -euo pipefail

if [ $# -lt 4 ] || [ ! -x "$1" ]; then
  echo "usage: $0 <fuzzer binary> <seeds dir> <candidates dir> <out dir> [at most]" >&2
  exit 2
fi
fuzzer=$1 seeds=$2 candidates=$3 out=$4 limit=${5:-24}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out" "$work/empty" "$work/first" "$work/one"

# The edges (program counters) the inputs of a folder reach: one merge into an empty folder, whose
# control file lists, per input, the edges it is the first to reach. Prints them one a line. The
# merge copies inputs into that folder, so it is emptied every time.
edges_of() {
  rm -f "$work/control" "$work/empty"/*
  "$fuzzer" -merge=1 -use_counters=0 -merge_control_file="$work/control" "$work/empty" "$1" >/dev/null 2>&1
  sed -n 's/^COV [0-9]* *//p' "$work/control" | tr ' ' '\n' | sed '/^$/d' | sort -u
}

# Only candidates that add anything to the seeds are worth looking at one by one.
cp "$seeds"/* "$work/first/"
"$fuzzer" -merge=1 -use_counters=0 "$work/first" "$candidates" >/dev/null 2>&1
edges_of "$seeds" >"$work/covered"
: >"$work/sets"
for f in "$work/first"/*; do
  [ -e "$seeds/$(basename "$f")" ] && continue
  rm -f "$work/one"/*
  cp "$f" "$work/one/"
  printf '%s %s %s\n' "$(basename "$f")" "$(stat -c %s "$f")" "$(edges_of "$work/one" | tr '\n' ' ')" >>"$work/sets"
done

awk -v limit="$limit" '
  FNR == NR { covered[$1] = 1; next }
  { name[NR] = $1; size[NR] = $2; line[NR] = $0 }
  END {
    for (picked = 0; picked < limit; picked++) {
      best = 0; best_gain = 0
      for (i in name) {
        if (done[i]) continue
        n = split(line[i], e, " "); gain = 0
        for (k = 3; k <= n; k++) if (!(e[k] in covered)) gain++
        if (gain > best_gain || (gain == best_gain && gain > 0 && size[i] < size[best])) { best = i; best_gain = gain }
      }
      if (!best) break
      done[best] = 1
      n = split(line[best], e, " ")
      for (k = 3; k <= n; k++) covered[e[k]] = 1
      print name[best], best_gain > "/dev/stderr"
      print name[best]
    }
    left = 0
    for (i in name) if (!done[i]) { n = split(line[i], e, " "); for (k = 3; k <= n; k++) if (!(e[k] in covered)) { covered[e[k]] = 1; left++ } }
    print "edges left to the fuzzer: " left > "/dev/stderr"
  }' "$work/covered" "$work/sets" | while read -r picked; do cp "$work/first/$picked" "$out/"; done
