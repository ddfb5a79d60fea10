#!/usr/bin/env bash
# Accuracy and cost of the tree-driven "-msa_mode" strategies beside the
# default mode ("tree"), on the four BAliBASE reference families that Debian
# ships (kalign's documentation, dialign-tx-data). SP and TC come from
# "zorvak -other_pg aln_compare" against the reference; CPU is user + system
# seconds of the run and its children (GNU time). The last columns are the
# mode's SP and TC minus those of the default mode. "groups" writes one
# alignment per group and is not scored.
# ZV_BENCH_MODES overrides the list of modes, ZV_BENCH_FAMILIES names the
# families to run (e.g. "BB11001 BB12006").
set -euo pipefail
source "$(dirname "$0")/lib/aligner_families.bash"
modes=${ZV_BENCH_MODES:-"tree upgma iterative_tree_aln iterative_aln delayed_tree_aln dpa_aln new_dpa_aln"}

printf "%-8s %-20s %7s %7s %8s   %s\n" family msa_mode SP TC CPU_s "delta to tree (SP TC)"
for fam in "${families[@]}"; do
  IFS='|' read -r name seqs ref <<< "$fam"
  cd "$work"
  base_sp=0 base_tc=0
  for mode in $modes; do
    out="$work/$name.$mode.fa"
    rm -f "$out"
    /usr/bin/time -f "%U %S" -o "$work/time" "$zorvak" "$seqs" -msa_mode "$mode" -output fasta_aln -outfile "$out" \
      -quiet "$work/log" > /dev/null 2>&1 || true
    cpu=$(awk '{ printf "%.2f", $1 + $2 }' "$work/time")
    if [ -s "$out" ]; then read -r s t <<< "$(scores "$out" "$ref")"; else s=failed t=failed; fi
    if [ "$mode" = tree ]; then base_sp=$s base_tc=$t; fi
    delta=$(awk -v a="$s" -v b="$base_sp" -v c="$t" -v d="$base_tc" \
      'BEGIN { if (a == "failed") print "-"; else printf "%+.1f %+.1f", a - b, c - d }')
    printf "%-8s %-20s %7s %7s %8s   %s\n" "$name" "$mode" "$s" "$t" "$cpu" "$delta"
  done
done
