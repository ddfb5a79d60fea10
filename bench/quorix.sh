#!/usr/bin/env bash
# quorix benchmark: a generated taxonomy of the NCBI dump's size (2,500,000
# nodes) and an ensemble file of 10,000,000 reads x 3 tools. Prints, as ratios
# in one run: the whole run at -n 8 against a single-threaded awk that only
# parses the ensemble file and writes lines of the same shape, and against
# `wc -l` on the three input files; the peak memory beyond the taxonomy's (a
# one-read run); the time dd takes to write as many bytes as the details
# file, a floor for any program that writes it; and whether the details of
# -n 1 and -n 8 are byte-identical to those the program wrote before it
# streamed its input (their checksum is recorded below). Aims: <= 1.5 x awk,
# <= 10 x wc -l, < 400 MB beyond the taxonomy, identical outputs. Needs
# $ZV_BIN with quorix and quorix_gendata.
set -euo pipefail
bin=${ZV_BIN:?set ZV_BIN to the release bin folder}
nodes=2500000
reads=10000000
tools=3
threads=8
# sha256 of the details file of this set as written before streaming.
expected=1fa0b1621811d7b7a9c11f5344332a42c6f92e30eb9d6d719ec1d82d0841318f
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
wc_all=$(best_wc nodes_quorix.dmp names_quorix.dmp reads.csv)
echo "quorix: wc -l on the three inputs $wc_all s"

# The awk baseline: split every line at the commas, convert the fields and
# write a tab-separated line with counts, a score, the entries and a last id.
t=$(now)
awk -F, '{
  n = 0; e = ""
  for (i = 2; i <= NF; i++) { v = $i + 0; if (v) n++; e = e "\t" v }
  print $1 "\t" NF - 1 "\t" n "\t" n "\t" 1 "\t" e "\t" v
}' reads.csv > awk.out
awk_s=$(since "$t")
rm -f awk.out
echo "quorix: awk parse-and-write baseline $awk_s s"

# Taxonomy alone: a one-read ensemble file.
head -n 1 reads.csv > one.csv
$timer -f "%e %M" -o one.time "$bin/quorix" -i one.csv -d "$work" -p one -n "$threads" >/dev/null
read -r load_s load_kb < one.time
echo "quorix: taxonomy load at -n $threads $load_s s, peak memory $(calc "%.0f" "$load_kb / 1024") MB"

status=ok
for n in 1 "$threads"; do
  $timer -f "%e %M" -o run.time "$bin/quorix" -i reads.csv -d "$work" -p "run$n" -n "$n" > "run$n.out"
  read -r run_s run_kb < run.time
  sum=$(sha256sum "run${n}_QUORIX_Details.txt" | cut -d' ' -f1)
  details_bytes=$(stat -c %s "run${n}_QUORIX_Details.txt")
  same=$([ "$sum" = "$expected" ] && echo "identical to before" || echo "DIFFERENT from before")
  [ "$sum" = "$expected" ] || status=failed
  beyond=$(calc "%.0f" "($run_kb > $load_kb ? $run_kb - $load_kb : 0) / 1024")
  echo "quorix: -n $n: $run_s s, peak memory $(calc "%.0f" "$run_kb / 1024") MB ($beyond MB beyond the taxonomy)," \
    "$(calc "%.2f" "$run_s / $awk_s") x awk, $(calc "%.1f" "$run_s / $wc_all") x wc -l, details $same"
  rm -f "run${n}_QUORIX_Details.txt"
done
# What writing the details file costs by itself: the same number of bytes
# written by dd into a new file (fresh page cache, as for the program).
t=$(now)
dd if=/dev/zero of=floor.out bs=8M count="$details_bytes" iflag=count_bytes status=none
floor_s=$(since "$t")
rm -f floor.out
echo "quorix: writing $(calc "%.0f" "$details_bytes / 1048576") MB (the details file) with dd alone $floor_s s," \
  "$(calc "%.1f" "$floor_s / $wc_all") x wc -l"
sed '/^QUORIX classification executed in= /d' run1.out > run1.lines
sed '/^QUORIX classification executed in= /d' "run$threads.out" > "run$threads.lines"
if cmp -s run1.lines "run$threads.lines"; then
  echo "quorix: standard output of -n 1 and -n $threads agree"
else
  echo "quorix: standard output of -n 1 and -n $threads differ"; status=failed
fi
echo "quorix: aims at -n $threads: <= 1.5 x awk, <= 10 x wc -l, < 400 MB beyond the taxonomy, details identical"
[ "$status" = ok ]
