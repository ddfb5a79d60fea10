#!/usr/bin/env bash
# zorvak -other_pg seq_reformat against EMBOSS seqret, in one run: FASTA to
# FASTA on 500,000 unaligned proteins, FASTA to Clustal and MSF to FASTA on a
# 10,000 x 5,000 alignment. Prints times, the time ratio to seqret, and the
# peak memory of zorvak against the input size. With ZV_BASE_BIN (a folder
# holding an older zorvak) the outputs are also compared byte for byte with
# that build's.
set -euo pipefail
bin=${ZV_BIN:?ZV_BIN must point at the release bin folder}
base=${ZV_BASE_BIN:-}
nprot=${ZV_BENCH_PROTEINS:-500000}
nrows=${ZV_BENCH_ROWS:-10000}
ncols=${ZV_BENCH_COLUMNS:-5000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work" TMPDIR="$work"
command -v seqret > /dev/null || { echo "seqret (Debian emboss) is needed"; exit 1; }

# Proteins of 50 to 750 residues (400 on average), cut from a pool of random text.
awk -v n="$nprot" 'BEGIN {
  srand(11); split("ACDEFGHIKLMNPQRSTVWY", a, "");
  for (p = 0; p < 64; p++) { s = ""; for (j = 0; j < 2000; j++) s = s a[int(rand() * 20) + 1]; pool[p] = s }
  for (i = 0; i < n; i++) {
    len = 50 + int(rand() * 701); s = substr(pool[int(rand() * 64)], 1 + int(rand() * 1200), len);
    printf ">prot%d some description %d\n", i, i;
    for (j = 1; j <= len; j += 60) print substr(s, j, 60)
  }
}' > "$work/prot.fasta"
# An alignment of nrows x ncols with 10% gaps.
awk -v n="$nrows" -v w="$ncols" 'BEGIN {
  srand(7); split("ACDEFGHIKLMNPQRSTVWY----", a, "");
  for (p = 0; p < 64; p++) { s = ""; for (j = 0; j < 2 * w; j++) { r = rand(); s = s (r < 0.1 ? "-" : a[int(rand() * 20) + 1]) } pool[p] = s }
  for (i = 0; i < n; i++) {
    s = substr(pool[int(rand() * 64)], 1 + int(rand() * w), w);
    printf ">seq%d\n", i;
    for (j = 1; j <= w; j += 60) print substr(s, j, 60)
  }
}' > "$work/aln.fasta"
seqret -auto -sequence "$work/aln.fasta" -osformat msf -outseq "$work/aln.msf" > /dev/null 2>&1

# run NAME COMMAND...: seconds and peak kilobytes of the command into $t and $m
measure() {
  /usr/bin/time -f "%e %M" -o "$work/time" "$@" > /dev/null 2> "$work/stderr" || { cat "$work/stderr"; exit 1; }
  read -r t m < "$work/time"
}

report() {  # label input zorvak-args... -- seqret-args...
  local label=$1 input=$2; shift 2
  local zargs=() sargs=()
  while [ "$1" != "--" ]; do zargs+=("$1"); shift; done
  shift
  sargs=("$@")
  measure "$bin/zorvak" -other_pg seq_reformat -in "$input" "${zargs[@]}" -out "$work/z.out"
  local zt=$t zm=$m
  measure seqret -auto -sequence "$input" "${sargs[@]}" -outseq "$work/s.out"
  local st=$t sm=$m
  local size
  size=$(stat -c %s "$input")
  awk -v l="$label" -v zt="$zt" -v zm="$zm" -v st="$st" -v sm="$sm" -v sz="$size" 'BEGIN {
    printf "%-28s zorvak %7.2f s %7.0f MB  seqret %7.2f s %5.0f MB  time ratio %.2f  zorvak peak / input %.2f\n",
      l, zt, zm / 1024, st, sm / 1024, (st > 0 ? zt / st : 0), zm * 1024 / sz }'
  if [ -n "$base" ]; then
    "$base/zorvak" -other_pg seq_reformat -in "$input" "${zargs[@]}" -out "$work/b.out" > /dev/null 2>&1
    if cmp -s "$work/z.out" "$work/b.out"; then echo "  output identical to $base/zorvak"
    else echo "  OUTPUT DIFFERS from $base/zorvak"; fi
  fi
}

report "FASTA->FASTA ${nprot} prot" "$work/prot.fasta" -output fasta_seq -- -osformat fasta
report "FASTA->Clustal ${nrows}x${ncols}" "$work/aln.fasta" -output clustal_aln -- -osformat aln
report "MSF->FASTA ${nrows}x${ncols}" "$work/aln.msf" -output fasta_aln -- -osformat fasta
