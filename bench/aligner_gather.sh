#!/usr/bin/env bash
# Gathering of the run's sequence set (the aligner's own reading, up to the
# type answer): "zorvak <file> -type_only" on 50,000 to 400,000 sequences of
# 20 residues; the time of each size against the one before shows whether
# the reading grows linearly (ratio near 2) or with the square (near 4).
set -euo pipefail
bin=${ZV_BIN:?ZV_BIN must point at the release bin folder}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/tmp"
export HOME="$work/home" TMP_4_ZORVAK="$work/tmp"
cd "$work"
prev=""
for n in 50000 100000 200000 400000; do
  awk -v n="$n" 'BEGIN {
    srand(5); a = "ACDEFGHIKLMNPQRSTVWY"
    for (i = 0; i < n; i++) { s = ""; for (j = 0; j < 20; j++) s = s substr(a, int(rand() * 20) + 1, 1); print ">s" i; print s }
  }' > seqs.fa
  t0=$(date +%s.%N)
  "$bin/zorvak" seqs.fa -type_only > /dev/null
  t1=$(date +%s.%N)
  awk -v n="$n" -v a="$t0" -v b="$t1" -v p="$prev" 'BEGIN {
    t = b - a
    if (p == "") printf "%7d sequences: %.2f s\n", n, t
    else printf "%7d sequences: %.2f s (ratio to half as many %.1f)\n", n, t, (p > 0 ? t / p : 0)
  }'
  prev=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f", b - a }')
done
