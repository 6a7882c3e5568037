#!/bin/bash
# bench/table.sh DIR: the table of one run of every benchmark (tools/bench.sh table keeps the outputs in
# DIR), in Markdown on stdout: each figure with what it measures and the command that gives it. A
# benchmark that failed, or whose output no longer has the figure, shows as "missing".
set -euo pipefail
dir=${1:?usage: bench/table.sh DIR}
[ -f "$dir/meta" ] || { echo "bench/table.sh: $dir holds no run (no meta file)" >&2; exit 1; }

meta() { sed -n "s/^$1 //p" "$dir/meta"; }
# The command of a benchmark, as typed from the top folder of a clone.
command_of() { printf '`%s`' "$(cat "$dir/$1.command" 2>/dev/null || echo "?")"; }
# The first match of an extended regular expression's group 1 in a benchmark's output (AWK, so that
# the group can be taken out portably): figure NAME REGEX.
figure() {
  local found
  found=$(awk -v re="$2" '{ if (match($0, re)) { s = substr($0, RSTART, RLENGTH); print s; exit } }' "$dir/$1.txt" 2>/dev/null |
    sed -E "s"$'\x01'"$2"$'\x01''\1'$'\x01') || true
  [ "$(cat "$dir/$1.status" 2>/dev/null || echo 1)" = 0 ] || found=
  printf '%s' "${found:-missing}"
}
# Field N of the first line of a benchmark's output that starts (after blanks) with KEY.
field() {  # NAME KEY N
  local found
  found=$(awk -v key="$2" -v n="$3" '{ line = $0; sub(/^[ \t]+/, "", line) } index(line, key) == 1 { split(substr(line, length(key) + 1), f, " "); print f[n]; exit }' \
    "$dir/$1.txt" 2>/dev/null) || true
  [ "$(cat "$dir/$1.status" 2>/dev/null || echo 1)" = 0 ] || found=
  printf '%s' "${found:-missing}"
}
# 1234567.8 as "1 234 568".
grouped() {
  case $1 in missing) printf 'missing'; return ;; esac
  printf '%.0f' "$1" | sed -E ':a; s/([0-9])([0-9]{3})($| )/\1 \2\3/; ta'
}
ms() {  # seconds as milliseconds
  case $1 in missing) printf 'missing'; return ;; esac
  printf '%s ms' "$(grouped "$(awk -v s="$1" 'BEGIN { printf "%.0f", s * 1000 }')")"
}
row() { printf '| %s | %s | %s |\n' "$1" "$2" "$3"; }

echo "Measured at commit $(meta commit), $(meta started) to $(meta finished | cut -d, -f1), in one run of"
echo "\`bash tools/bench.sh table\` on $(meta machine); $(meta wine); load $(meta 'load at the start') at the start,"
echo "$(meta finished | cut -d, -f2- | sed 's/^ load //') at the end. The Windows figures are the Release build under Wine on"
echo "Xvfb: Wine's controls are Wine's own, so they tell how the work grows and splits, not how fast Windows is."
echo
echo "| measure | figure | command |"
echo "|---|---:|---|"

# Decoding: Google Benchmark's rows, the time of one pass and the lines it decodes per second.
if [ "$(cat "$dir/decoding.status" 2>/dev/null || echo 1)" = 0 ]; then
  # Google Benchmark writes rates as 3.20358M/s; as lines a second, grouped below.
  awk '$2 ~ /^[0-9.]+$/ && $3 ~ /^(ns|us|ms|s)$/ { lines = ""
         for (i = 6; i <= NF; i++) if ($i ~ /^lines=/) lines = substr($i, 7)
         sub(/\/s$/, "", lines); scale = 1
         if (lines ~ /k$/) scale = 1e3; else if (lines ~ /M$/) scale = 1e6; else if (lines ~ /G$/) scale = 1e9
         sub(/[kMG]$/, "", lines)
         printf "%s\t%s %s\t%.0f\n", $1, $2, $3, lines * scale }' "$dir/decoding.txt" |
    while IFS=$'\t' read -r name time lines; do
      case $name in
        copy_bytes) what="a plain copy of the frames' bytes (the yardstick), per pass" ;;
        decode_buffer_lines) what="decoding BUFFER_LINE frames (native, Release), per pass" ;;
        *) what="$name, per pass" ;;
      esac
      row "$what" "$time ($(grouped "$lines") lines/s)" "$(command_of decoding)"
    done
else
  row "decoding" "missing" "$(command_of decoding)"
fi

c=$(command_of connection)
# The lines name a buffer that the mirror does not have, so they are dropped once decoded: this is the
# connection alone, with nothing stored or shown.
row "the connection taking in 100 000 BUFFER_LINE frames from the test relay: socket reads, framing, decoding (the lines name no known buffer: nothing stored or shown)" \
  "$(grouped "$(awk '$1 == 100000 { print $3; exit }' "$dir/connection.txt" 2>/dev/null || echo missing)") frames/s" "$c"
row "the same with 1 000 000 frames" \
  "$(grouped "$(awk '$1 == 1000000 { print $3; exit }' "$dir/connection.txt" 2>/dev/null || echo missing)") frames/s" "$c"

c=$(command_of backlog)
row "backlog of 100 000 lines over 50 buffers from the test relay: first byte to every line stored" \
  "$(field backlog synchronisation 1) s ($(grouped "$(figure backlog ', ([0-9]+) lines/s, [0-9.]+ allocations')") lines/s)" "$c"
row "the same, first byte to the synchronised window (the activation's rebuild and paint included)" \
  "$(field backlog 'first byte to window' 1) s" "$c"
row "the longest the window left a message unanswered during the backlog" "$(field backlog 'longest unanswered' 1) ms" "$c"
row "working set per stored line (lines stored, before the view shows any)" "$(field backlog 'per stored line' 1) bytes" "$c"
row "held by the lines themselves (records, runs and text, by capacity)" "$(field backlog 'held by the lines' 1) bytes a line" "$c"

c=$(command_of store)
for what in "decoded" "decoded and converted" "decoded and stored (no current buffer)" "decoded and stored, another buffer current"; do
  rate=$(awk -v w="$what" '{ line = $0; sub(/^[ \t]+/, "", line) } index(line, w) == 1 { rest = substr(line, length(w) + 1); split(rest, f, " "); if (f[1] ~ /^[0-9.]+$/ && f[2] == "s") { print f[3]; exit } }' \
    "$dir/store.txt" 2>/dev/null) || true
  row "the backlog's 100 000 frames from memory, $what (best of 5)" "$(grouped "${rate:-missing}") lines/s" "$c"
done

c=$(command_of switch)
for n in 1000 10000 100000; do
  sw= leave= rtf=
  read -r sw leave rtf < <(awk -v n="$n" '$1 == n && NF >= 10 { print $2, $4, $5; exit }' "$dir/switch.txt" 2>/dev/null || true) || true
  row "switch to a buffer of $(grouped "$n") lines (the view shows its newest 1 000 at most), shown and painted / leaving it for an empty one" \
    "$(ms "${sw:-missing}") / $(ms "${leave:-missing}")" "$c"
  row "the yardstick: one RTF document of all $(grouped "$n") lines streamed into the same view" "$(ms "${rtf:-missing}")" "$c"
done

for name in live live-up; do
  c=$(command_of "$name")
  rate= longest= kept=
  read -r rate longest kept < <(awk '$1 == 10000 && NF >= 10 { sub(/ms$/, "", $8); print $3, $8, $9; exit }' "$dir/$name.txt" 2>/dev/null || true) || true
  if [ "$name" = live ]; then
    row "live burst of 10 000 lines into the shown buffer that follows its end (first byte to the answer of a ping behind them, painted)" \
      "$(grouped "${rate:-missing}") lines/s" "$c"
  else
    row "the same, the reader scrolled up to the top of 300 earlier lines (the place kept: ${kept:-missing})" "$(grouped "${rate:-missing}") lines/s" "$c"
  fi
  row "the longest the window left a message unanswered meanwhile" "${longest:-missing} ms" "$c"
done

for name in older older-deep; do
  c=$(command_of "$name")
  where="from the newest lines"
  [ "$name" = older-deep ] && where="from line 5 000, where the find bar puts the view"
  for direction in older newer; do
    read -r mean longest < <(awk -v d="$direction" '$1 == "per" && $2 == d { for (i = 1; i <= NF; i++) { if ($i == "mean") m = $(i + 1); if ($i == "longest") l = $(i + 1) } print m, l; exit }' \
      "$dir/$name.txt" 2>/dev/null || true) || true
    row "a block of 50 $direction lines brought in at the view's $([ "$direction" = older ] && echo top || echo bottom), $where: mean / longest" \
      "$(ms "${mean:-missing}") / $(ms "${longest:-missing}")" "$c"
  done
done

c=$(command_of profile)
row "printing 2 000 lines element by element (the old way, to see where the time goes), URL detection on" \
  "$(figure profile 'as the program sets it: ([0-9.]+ s)')" "$c"
row "the same lines as one RTF document streamed into the view (the way the view prints them)" \
  "$(figure profile 'as one RTF document: ([0-9.]+ s)')" "$c"

c=$(command_of find)
while IFS=$'\t' read -r query matches took plain; do
  case $query in
    non-ASCII,*) query="a non-ASCII word${query#non-ASCII,}" ;;
    "in none") query="a word in no line" ;;
    *) query="a word $query" ;;
  esac
  row "the find bar's search of 100 000 lines, case ignored, for $query ($(grouped "$matches") found)" \
    "$took ms (a plain case-sensitive scan: $plain ms)" "$c"
done < <(awk 'NR > 3 && $0 !~ /^[ (]/ && NF >= 7 { n = NF; took = $(n - 5); if ($(n - 5) == "!!") took = $(n - 6);
  # The columns from the right: matches find [!!] plain ratio by-system [!=] ratio.
  line = $0; q = substr(line, 1, 26); sub(/[ ]+$/, "", q); n = split(substr(line, 27), f, " ")
  plain = (f[3] == "!!") ? f[4] : f[3]; print q "\t" f[1] "\t" f[2] "\t" plain }' \
  "$dir/find.txt" 2>/dev/null || true)

c=$(command_of typing)
row "find as you type over 100 000 lines: the longest keystroke" "$(ms "$(field typing 'keystroke, longest' 1)")" "$c"
row "the match shown after the last keystroke" "$(ms "$(field typing 'match shown after' 1)")" "$c"
row "F3 and Shift+F3 between matches spread over the history: the longest step" "$(ms "$(field typing 'F3 step, longest' 1)")" "$c"

c=$(command_of place)
drags=$(awk '/^  thumb, shown and painted/ || (seen && /^   +[0-9.]/) { seen = 1; for (i = 1; i <= NF; i++) if ($i ~ /^[0-9.]+$/) { printf "%s%s", (n++ ? ", " : ""), $i; break } }
  /^  \(drag/ { exit }' "$dir/place.txt" 2>/dev/null || true)
row "the history bar's thumb dragged to the first of 100 000 lines (real mouse input), shown and painted, three drags" \
  "${drags:-missing} s" "$c"
for how in "wheel (one notch a step)" "Page Up"; do
  steps= lines= longest= unanswered= slow=
  read -r steps lines longest unanswered slow < <(awk -v h="$how" '{ line = $0; sub(/^[ \t]+/, "", line) } index(line, h) == 1 { split(substr(line, length(h) + 1), f, " "); sub(/ms$/, "", f[6]); sub(/ms$/, "", f[7]); print f[1], f[2], f[6], f[7], f[8]; exit }' \
    "$dir/place.txt" 2>/dev/null || true) || true
  row "scrolling up $(grouped "${lines:-missing}") lines from the newest part, $how, each step timed with its paint while a second thread asks the window for answers: steps of 100 ms or more, of $(grouped "${steps:-missing}")" \
    "${slow:-missing}" "$c"
  row "the same: the longest step / the longest a message waited for an answer" "${longest:-missing} ms / ${unanswered:-missing} ms" "$c"
done
while IFS=$'\t' read -r state held minimize restore; do
  row "minimize / restore, $state with $(grouped "$held") lines in the view, each with its paint" "$(ms "$minimize") / $(ms "$restore")" "$c"
done < <(awk '/minimize, restore/ { state = ($3 == "scrolled") ? "scrolled up" : "following the end"
  for (i = 1; i <= NF; i++) { if ($i == "holding") h = $(i + 1); if ($i == "lines:") { m = $(i + 1); r = $(i + 3) } }
  printf "%s\t%s\t%s\t%s\n", state, h, m, r }' "$dir/place.txt" 2>/dev/null || true)
row "a steady flood of 1 300 lines/s for 10 s into the view that follows: the longest a message waited" \
  "$(figure place 'longest unanswered ([0-9]+ ms)')" "$c"
row "the most lines the view held while scrolling up (its limit: $(grouped "$(figure place 'limit ([0-9]+)')"))" "$(grouped "$(figure place 'the most while scrolling up ([0-9]+)')")" "$c"

c=$(command_of theme)
# Each switch rebuilds the view in place, around the reader: it holds fewer lines after the first.
while read -r reader held dark light dark2 after place; do
  row "the theme switched three times, ${reader//_/ }, the view holding $(grouped "$held") of the buffer's 3 000 lines before the switches and $(grouped "$after") after them (each rebuilds the view around the reader; the place $place): to dark, to light, to dark" \
    "$(ms "$dark"), $(ms "$light"), $(ms "$dark2")" "$c"
done < <(awk '$1 == "scrolled" && $2 == "up" { print "scrolled up", $3, $4, $5, $6, $7, $8 } $1 == "at" && $3 == "end" { print "at the end", $4, $5, $6, $7, $8, $9 }' \
  "$dir/theme.txt" 2>/dev/null | sed 's/^scrolled up/scrolled_up/; s/^at the end/at_the_end/' || true)

c=$(command_of freeze)
for state in following "scrolled up"; do
  row "8 resizes in a row with 500 000 lines stored, $state: the longest a message waited (the place kept)" \
    "$(figure freeze "resizes, $state.*unanswered ([0-9]+ ms)")" "$c"
done
for state in "no flood" flood; do
  row "typing in the find field, a keystroke every 60 ms for 6 s with 500 000 lines stored, $state: the longest a message waited" \
    "$(figure freeze "typing in find, $state .*unanswered ([0-9]+ ms)")" "$c"
done
row "a flood of 1 000 lines/s while the reader pages up, then turns the wheel down: the longest a message waited" \
  "$(figure freeze 'flood, scrolling .*unanswered ([0-9]+ ms)')" "$c"

c=$(command_of steps)
for step in page notch; do
  read -r steps wrong lost < <(awk -v s="$step" '$1 == s && NF >= 9 { print $2, $4, $8; exit }' "$dir/steps.txt" 2>/dev/null || true) || true
  row "$step by $step from the newest of 2 000 wrapped lines (40 words) to the first: steps of other than a $([ "$step" = page ] && echo "page (the view's height less one row)" || echo "notch (the system's wheel lines)"), of ${steps:-missing}; the top-left character lost when lines went" \
    "${wrong:-missing}; ${lost:-missing}" "$c"
done

c=$(command_of idle)
row "the real lumo.exe connected and idle for 30 s (20 buffers of 200 lines): CPU" "$(figure idle '[(]([0-9.]+ % of one core)[)]')" "$c"
row "the same: wake-ups" "$(figure idle '[(]([0-9.]+ per second)[)]')" "$c"

c=$(command_of burst)
row "the real lumo.exe: a burst of 100 000 lines into the shown buffer, queued and let go at once: first line to the answer of a ping behind it" \
  "$(figure burst ': ([0-9.]+ s [(][0-9]+ lines/s[)])')" "$c"
row "the same: the longest the window left a message unanswered, asked every 10 ms from another process" \
  "$(figure burst 'longest unanswered ([0-9]+ ms)')" "$c"
