#!/usr/bin/env bash
# zorvak -other_pg seq_reformat converting a 5,000 x 1,000 FASTA alignment to
# Clustal and to MSF, side by side with EMBOSS seqret on the same file.
set -euo pipefail
bin=${ZV_BIN:?ZV_BIN must point at the release bin folder}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work" TMPDIR="$work"
aln="$work/big.fasta"
awk 'BEGIN {
  srand(7); split("ACDEFGHIKLMNPQRSTVWY-", a, "");
  for (i = 0; i < 5000; i++) {
    printf ">seq%d\n", i; row = "";
    for (j = 0; j < 1000; j++) row = row a[int(rand() * 21) + 1];
    for (j = 1; j <= 1000; j += 60) print substr(row, j, 60)
  }
}' > "$aln"
seconds() { local t0 t1; t0=$(date +%s.%N); "$@" > /dev/null 2>&1; t1=$(date +%s.%N); awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }'; }
for pair in "clustal_aln clustal" "msf_aln msf"; do
  set -- $pair
  z=$(seconds "$bin/zorvak" -other_pg seq_reformat -in "$aln" -output "$1" -out "$work/z.$1")
  if command -v seqret > /dev/null; then
    s=$(seconds seqret -auto -sequence "$aln" -osformat "$2" -outseq "$work/s.$2")
    awk -v f="$1" -v z="$z" -v s="$s" 'BEGIN {
      printf "5000 x 1000 FASTA to %-12s zorvak %.3f s  seqret %.3f s  ratio %.2f\n", f, z, s, (s > 0 ? z / s : 0) }'
  else
    awk -v f="$1" -v z="$z" 'BEGIN { printf "5000 x 1000 FASTA to %-12s zorvak %.3f s  (seqret not installed)\n", f, z }'
  fi
done
