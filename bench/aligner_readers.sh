#!/usr/bin/env bash
# Sequence and alignment readers: main_read_seq on 50,000 sequences of 400
# residues against grep -c '>' on the same file, and main_read_aln on a
# 5,000 x 2,000 Clustal alignment against the same alignment in FASTA.
set -euo pipefail
bin=${ZV_BIN:?ZV_BIN must point at the release bin folder}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/tmp"
export HOME_4_ZORVAK="$work/home" TMP_4_ZORVAK="$work/tmp"
cd "$work"
awk 'BEGIN {
  srand(7); a = "ACDEFGHIKLMNPQRSTVWY"
  for (i = 0; i < 50000; i++) {
    s = ""; for (j = 0; j < 400; j++) s = s substr(a, int(rand() * 20) + 1, 1)
    print ">seq" i " bench record"; for (j = 1; j <= 400; j += 60) print substr(s, j, 60)
  }
}' > seqs.fasta
awk 'BEGIN {
  srand(11); a = "ACDEFGHIKLMNPQRSTVWY-"; n = 5000; L = 2000
  for (i = 0; i < n; i++) { r = ""; for (j = 0; j < L; j++) r = r substr(a, int(rand() * 21) + 1, 1); row[i] = r }
  for (i = 0; i < n; i++) printf(">row%d\n%s\n", i, row[i]) > "aln.fasta"
  print "CLUSTAL W multiple sequence alignment\n" > "aln.clustal"
  for (b = 1; b <= L; b += 60) {
    print "" > "aln.clustal"
    for (i = 0; i < n; i++) printf("row%-12d %s\n", i, substr(row[i], b, 60)) > "aln.clustal"
  }
}'
cat seqs.fasta aln.fasta aln.clustal > /dev/null
t0=$(date +%s.%N); grep -c '>' seqs.fasta > /dev/null; t1=$(date +%s.%N)
read -r seq_s seq_kb seq_n < <("$bin/zv_bench_readers" seq seqs.fasta 2>/dev/null)
read -r fa_s fa_kb fa_n < <("$bin/zv_bench_readers" aln aln.fasta 2>/dev/null)
read -r cl_s cl_kb cl_n < <("$bin/zv_bench_readers" aln aln.clustal 2>/dev/null)
awk -v t0="$t0" -v t1="$t1" -v s="$seq_s" -v sk="$seq_kb" -v sn="$seq_n" \
    -v f="$fa_s" -v fk="$fa_kb" -v fn="$fa_n" -v c="$cl_s" -v ck="$cl_kb" -v cn="$cl_n" 'BEGIN {
  g = t1 - t0
  printf "main_read_seq, 50000 x 400 FASTA:    %.3f s, peak %d MB (%d sequences)\n", s, sk / 1024, sn
  printf "grep -c \x27>\x27 on the same file:       %.3f s (ratio %.1f)\n", g, (g > 0 ? s / g : 0)
  printf "main_read_aln, 5000 x 2000 FASTA:    %.3f s, peak %d MB (%d rows)\n", f, fk / 1024, fn
  printf "main_read_aln, 5000 x 2000 Clustal:  %.3f s, peak %d MB (%d rows, ratio %.1f)\n", c, ck / 1024, cn, (f > 0 ? c / f : 0)
}'
