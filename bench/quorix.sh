#!/usr/bin/env bash
# quorix benchmark: a generated taxonomy of the NCBI dump's size (2,500,000
# nodes) and an ensemble file of 10,000,000 reads x 3 tools. Prints the taxonomy
# load time and peak memory, the vote time and reads per second at -n 1, 2 and
# all cores, and the time `wc -l` takes on the same files, as ratios.
# Aims: the whole run at all cores within 3x the time to read its inputs once,
# and peak memory under 2 GB. Needs $ZV_BIN with quorix and quorix_gendata.
set -euo pipefail
bin=${ZV_BIN:?set ZV_BIN to the release bin folder}
nodes=2500000
reads=10000000
tools=3
cores=$(nproc)
timer=/usr/bin/time
work=$(mktemp -d "${TMPDIR:-/tmp}/quorix-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

now() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.3f", b - a }'; }
calc() { awk "BEGIN { printf \"$1\", $2 }"; }

t=$(now)
"$bin/quorix_gendata" -d "$work" -N "$nodes" -r "$reads" -t "$tools" -o reads.csv -s 1 -u 0.000001
echo "quorix: generated $nodes nodes and $reads reads x $tools tools in $(since "$t") s" \
  "($(du -m nodes_quorix.dmp | cut -f1) + $(du -m names_quorix.dmp | cut -f1) + $(du -m reads.csv | cut -f1) MB)"

# Reading the inputs once (page cache warm, best of three).
cat nodes_quorix.dmp names_quorix.dmp reads.csv >/dev/null
best_wc() {
  local best=999999 t s
  for _ in 1 2 3; do
    t=$(now); wc -l "$@" >/dev/null; s=$(since "$t")
    best=$(calc "%.3f" "($s < $best) ? $s : $best")
  done
  echo "$best"
}
wc_reads=$(best_wc reads.csv)
wc_all=$(best_wc nodes_quorix.dmp names_quorix.dmp reads.csv)
echo "quorix: wc -l ensemble file $wc_reads s; wc -l all three inputs $wc_all s"

# Taxonomy load: a one-read ensemble file, so the run is the four taxonomy passes.
head -n 1 reads.csv > one.csv
$timer -f "%e %M" -o one.time "$bin/quorix" -i one.csv -d "$work" -p one >/dev/null
read -r load_s load_kb < one.time
echo "quorix: taxonomy load $load_s s, peak memory $(calc "%.0f" "$load_kb / 1024") MB"

# Full runs.
for n in 1 2 "$cores"; do
  $timer -f "%e %M" -o run.time "$bin/quorix" -i reads.csv -d "$work" -p "run$n" -n "$n" > run.out
  read -r run_s run_kb < run.time
  vote_s=$(sed -n 's/^QUORIX classification executed in= //p' run.out)
  echo "quorix: -n $n: whole run $run_s s, vote $(calc "%.3f" "$vote_s") s," \
    "$(calc "%.0f" "$reads / $vote_s") reads/s, peak memory $(calc "%.0f" "$run_kb / 1024") MB," \
    "vote time / wc -l ensemble $(calc "%.1f" "$vote_s / $wc_reads")," \
    "whole run / wc -l inputs $(calc "%.1f" "$run_s / $wc_all")"
  if [ "$n" != 1 ]; then
    cmp -s run1_QUORIX_Details.txt "run${n}_QUORIX_Details.txt" \
      || { echo "quorix: -n $n details differ from -n 1" >&2; exit 1; }
    rm -f "run${n}_QUORIX_Details.txt"
  fi
done
echo "quorix: aims: whole run at $cores cores <= 3 x wc -l inputs ($(calc "%.3f" "3 * $wc_all") s); peak memory < 2048 MB"
