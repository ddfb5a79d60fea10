#!/usr/bin/env bash
# Format identification of a 100 MB FASTA file against reading it once.
set -euo pipefail
bin=${ZV_BIN:?ZV_BIN must point at the release bin folder}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export UNIQUE_DIR_4_ZORVAK="$work"
fasta="$work/big.fasta"
awk 'BEGIN {
  line = "ACDEFGHIKLMNPQRSTVWYACDEFGHIKLMNPQRSTVWYACDEFGHIKLMNPQRSTVWY";
  for (i = 0; i < 161000; i++) { print ">seq" i " bench record"; for (j = 0; j < 10; j++) print line }
}' > "$fasta"
size_mb=$(( $(stat -c %s "$fasta") / 1000000 ))
cat "$fasta" > /dev/null  # warm the page cache for both measurements
t0=$(date +%s.%N)
cat "$fasta" > /dev/null
t1=$(date +%s.%N)
read -r ident format _ < <("$bin/zv_bench_formats" "$fasta")
awk -v t0="$t0" -v t1="$t1" -v i="$ident" -v f="$format" -v s="$size_mb" 'BEGIN {
  c = t1 - t0
  printf "identify_seq_format on %d MB FASTA: %.3f s (%s)\n", s, i, f
  printf "cat > /dev/null:                  %.3f s\n", c
  printf "ratio identification / cat:       %.1f\n", (c > 0 ? i / c : 0)
}'
