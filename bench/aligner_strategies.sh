#!/usr/bin/env bash
# The alignment strategies without a guide tree (-msa_mode seq_aln,
# sorted_aln, tsp) and the k-means and ClustalW guide trees (-tree_mode
# kmeans, cwph) beside the default run on the BAliBASE examples of
# kalign's documentation and dialign-tx-data: SP and TC against the
# reference ("zorvak -other_pg aln_compare"), CPU (user + system seconds)
# and peak resident set of the run and its children (GNU time), and the
# SP, TC and CPU ratios of each variant to the default run.
# ZV_BENCH_FAMILIES names the families to run (e.g. "BB11001 BB12006").
set -euo pipefail
source "$(dirname "$0")/lib/aligner_families.bash"

variants=("default|" "seq_aln|-msa_mode seq_aln" "sorted_aln|-msa_mode sorted_aln" "tsp|-msa_mode tsp"
  "kmeans|-tree_mode kmeans" "cwph|-tree_mode cwph")

printf "%-8s %-11s %7s %7s %8s %9s   %s\n" family variant SP TC CPU_s peak_MB "ratios variant/default (SP TC CPU)"
for fam in "${families[@]}"; do
  IFS='|' read -r name seqs ref <<< "$fam"
  cd "$work"
  for v in "${variants[@]}"; do
    IFS='|' read -r label opts <<< "$v"
    out="$work/$name.$label.fa"
    rm -f "$out"
    # shellcheck disable=SC2086
    /usr/bin/time -f "%U %S %M" -o "$work/time" "$zorvak" "$seqs" $opts -n_core 1 -output fasta_aln \
      -outfile "$out" -quiet "$work/log" > /dev/null 2>&1 || true
    read -r c m <<< "$(awk '{ printf "%.2f %d", $1 + $2, $3 }' "$work/time")"
    read -r s t <<< "$(scores "$out" "$ref")"
    if [ "$label" = default ]; then
      ds=$s dt=$t dc=$c
      ratio=""
    else
      ratio=$(awk -v a="$s" -v b="$ds" -v c="$t" -v d="$dt" -v e="$c" -v f="$dc" \
        'BEGIN { printf "%.2f %.2f %.2f", (b > 0 ? a / b : 0), (d > 0 ? c / d : 0), (f > 0 ? e / f : 0) }')
    fi
    [ -s "$out" ] || ratio="FAILED"
    printf "%-8s %-11s %7s %7s %8s %9.1f   %s\n" "$name" "$label" "$s" "$t" "$c" "$(awk -v m="$m" 'BEGIN{print m/1024}')" "$ratio"
  done
done
