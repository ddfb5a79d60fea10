#!/usr/bin/env bash
# The fast aligner's diagonal finders on proteins with reference rows: the
# BAliBASE examples that Debian ships (lib/aligner_families.bash) and the
# shared large families (toxin by default). For every set: rapsel without a
# type flag (taken as DNA), with -a and the default BLAST+ finder, with -a
# and the own k-tuple finder, and clustalo; the sum-of-pairs (SP) and
# total-column (TC) scores on the reference rows, the number of columns,
# the wall time and the number of "BLAST NOT SUCCESFULL" lines.
# RAPSEL_FINDER_FAMILIES names the large families (toxin by default;
# "none" for none), ZV_BENCH_FAMILIES the BAliBASE examples.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/aligner_families.bash"
large=${ZV_LARGE_FAMILIES:-$(cd "$here/../.." && pwd)/shared/data/large_families}
for f in ${RAPSEL_FINDER_FAMILIES:-toxin}; do
  [ -f "$large/$f.fa" ] && families+=("$f|$large/$f.fa|$large/$f.ref.fa")
done
cd "$work"

# run SET NAME REF COMMAND...: one line of the table (the output is out.fa)
run() {
  local set=$1 name=$2 ref=$3
  shift 3
  rm -f out.fa
  /usr/bin/time -f "%e" -o time "$@" > log 2>&1 || true
  local scores="- - -"
  [ -s out.fa ] && scores=$(python3 "$here/aligner_large_score.py" "$ref" out.fa 2>/dev/null || echo "- - -")
  read -r sp tc cols <<< "$scores"
  printf "%-9s %-14s %6s %6s %8s %9s %9s\n" "$set" "$name" "$sp" "$tc" "$cols" "$(tail -1 time)" \
    "$(grep -c 'BLAST NOT SUCCESFULL' log || true)"
}

printf "%-9s %-14s %6s %6s %8s %9s %9s\n" set run SP TC columns seconds not_found
for fam in "${families[@]}"; do
  IFS='|' read -r name seqs ref <<< "$fam"
  # the reference rows as FASTA
  "$zorvak" -other_pg seq_reformat -in "$ref" -output fasta_aln -out ref.fa > /dev/null 2>&1
  run "$name" "no flag" ref.fa "$zorvak" -other_pg rapsel -i "$seqs" -o out.fa
  run "$name" "-a" ref.fa "$zorvak" -other_pg rapsel -i "$seqs" -a -o out.fa
  run "$name" "-a -b ktup" ref.fa "$zorvak" -other_pg rapsel -i "$seqs" -a -b ktup -o out.fa
  run "$name" "clustalo" ref.fa clustalo -i "$seqs" -o out.fa --outfmt=fa --force --threads=1
done
