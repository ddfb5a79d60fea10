#!/usr/bin/env bash
# Guide trees: neighbour joining on 500, 1,000 and 2,000 sequences, slow
# against fast engine (time to build and write the tree, time to read it back,
# peak accounted memory and peak resident size, one child process per case).
# Then Newick trees of 5,000, 10,000 and 20,000 random leaves read and written
# back by seq_reformat (the output must equal the input): wall seconds and
# peak resident size (the memory grows with the leaves, not their square).
# Then 100,000 leaves under a spine of 8,000 levels, with distinct names and
# with one spine leaf named like a leaf below (the leaf lists are ranges of
# one shared list either way): CPU seconds and peak resident size (release
# build, 8-core machine: 1.8 s and 196 MB repeated, 17.7 s and 3.9 GB when
# repeated names gave every node a list of its own). Last, the
# tree tools whose tables grow with the square of the leaves on 200,000
# leaves: refused before they allocate (seconds and peak size to the refusal).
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

# 92,000 leaves in a balanced tree, under 8,000 spine levels that each add
# one leaf b<i>; "repeated" names spine leaf 4000 like the leaf s77 below.
spine_tree() {
  awk -v repeated="$1" 'function bal(lo, hi,   mid, l, r) {
                           if (hi - lo == 1) return "s" lo
                           mid = int((lo + hi) / 2)
                           l = bal(lo, mid) (mid - lo == 1 ? ":0.10000" : ":0.05000")
                           r = bal(mid, hi) (hi - mid == 1 ? ":0.10000" : ":0.05000")
                           return "(" l "," r ")" }
    BEGIN { levels = 8000; for (i = 0; i < levels; i++) printf "("
            printf "%s", bal(0, 92000)
            for (i = 0; i < levels; i++) printf ":0.05000,%s:0.10000)", (repeated && i == 4000 ? "s77" : "b" i)
            print ";" }'
}
printf "\n%-34s %8s %9s\n" "100,000 leaves, 8,000-level spine" "CPU s" "peak MB"
for kind in distinct repeated; do
  spine_tree "$([ $kind = repeated ] && echo 1 || echo 0)" > spine.dnd
  /usr/bin/time -f "%U %S %M" -o time.txt "$bin/zorvak" -other_pg seq_reformat -in spine.dnd -output newick \
    > out.dnd 2> err.txt
  cmp -s out.dnd spine.dnd || { echo "seq_reformat did not write back the $kind spine tree"; exit 1; }
  read -r user sys kb < time.txt
  printf "%-34s %8.2f %9d\n" "$kind names" "$(echo "$user + $sys" | bc)" "$((kb / 1024))"
done

printf "\n%-34s %8s %9s\n" "200,000 leaves, refused tools" "wall s" "peak MB"
awk -v n=200000 'BEGIN { srand(5); for (i = 0; i < n; i++) t[i] = sprintf("s%d:0.10000", i);
                         for (m = n; m > 1; m--) { a = int(rand() * m); x = t[a]; t[a] = t[m - 1];
                           b = int(rand() * (m - 1)); y = t[b]; t[b] = t[m - 2];
                           t[m - 2] = "(" x "," y ")" (m > 2 ? ":0.05000" : "") }
                         print t[0] ";" }' > big.dnd
for action in tree2dist tree2node "tree2group 2 0" tree2dpatree "collapse_tree AB s0 s1"; do
  # shellcheck disable=SC2086
  if /usr/bin/time -f "%e %M" -o time.txt "$bin/zorvak" -other_pg seq_reformat -in big.dnd -action +$action \
      -output no > /dev/null 2> err.txt; then
    echo "+$action was not refused"; exit 1
  fi
  grep -q "available on this machine" err.txt || { echo "+$action: no refusal"; cat err.txt; exit 1; }
  read -r wall kb < <(tail -n 1 time.txt)  # after time's line on the exit status
  printf "%-34s %8s %9d\n" "+$action" "$wall" "$((kb / 1024))"
done
