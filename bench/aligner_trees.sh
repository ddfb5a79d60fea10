#!/usr/bin/env bash
# Guide trees: neighbour joining on 500, 1,000 and 2,000 sequences, slow
# against fast engine (time to build and write the tree, time to read it back,
# peak accounted memory and peak resident size, one child process per case).
# Then Newick trees of 5,000, 10,000 and 20,000 random leaves read and written
# back by seq_reformat (the output must equal the input): wall seconds and
# peak resident size (the memory grows with the leaves, not their square).
set -euo pipefail
bin=${ZV_BIN:?ZV_BIN must point at the release bin folder}
"$bin/zv_bench_trees" "$@"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/tmp"
export HOME="$work/home" TMP_4_ZORVAK="$work/tmp"
cd "$work"
printf "\n%-34s %8s %9s\n" "seq_reformat -output newick" "wall s" "peak MB"
for n in ${ZV_BENCH_LEAVES:-5000 10000 20000}; do
  # a random rooted tree written as the Newick writer writes it
  awk -v n="$n" 'BEGIN { srand(5); for (i = 0; i < n; i++) t[i] = sprintf("s%d:0.10000", i);
                         for (m = n; m > 1; m--) { a = int(rand() * m); x = t[a]; t[a] = t[m - 1];
                           b = int(rand() * (m - 1)); y = t[b]; t[b] = t[m - 2];
                           t[m - 2] = "(" x "," y ")" (m > 2 ? ":0.05000" : "") }
                         print t[0] ";" }' > "t$n.dnd"
  /usr/bin/time -f "%e %M" -o time.txt "$bin/zorvak" -other_pg seq_reformat -in "t$n.dnd" -output newick > out.dnd
  cmp -s out.dnd "t$n.dnd" || { echo "seq_reformat did not write back the tree of $n leaves"; exit 1; }
  read -r wall kb < time.txt
  printf "%-34s %8s %9d\n" "$n leaves" "$wall" "$((kb / 1024))"
done
