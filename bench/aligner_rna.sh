#!/usr/bin/env bash
# RNA beside the same sequences spelled as DNA (U written T): the first 80
# and all 150 tRNAs of bench/data/trna_rf00005.ref.fa, aligned by the default
# mode as RNA, by the default mode as DNA, and by mafft L-INS-i ("--localpair
# --maxiterate 1000") as RNA, each on one core (held on one processor by
# taskset), one run each. The file holds every sixth row (150 of 967) of the
# seed alignment of the Rfam family RF00005 (tRNA) as Debian's infernal
# 1.1.4 ships it (testsuite/tRNA.sto), its '.' written '-' and the columns
# that are gaps in all 150 rows left out.
# For every size and program: the sum-of-pairs (SP) and total-column (TC)
# scores on the seed rows (aligner_large_score.py), the number of columns,
# the CPU time (user + system, child processes included) and the peak
# resident size of the largest process. Then, per size, the RNA run's CPU
# time and peak memory over the DNA spelling's and over L-INS-i's.
# RNA_SIZES names the cuts (default "80 150"), RNA_CORE the processor
# (default the last one). About a minute.
set -euo pipefail
family_data=$(cd "$(dirname "$0")" && pwd)/data
. "$(dirname "$0")/lib/aligner_shared_families.bash"
sizes=${RNA_SIZES:-"80 150"}
pin_core=${RNA_CORE:-$(($(nproc) - 1))}
ref="$data/trna_rf00005.ref.fa"

# align PROGRAM IN OUT: one single-threaded run
align() {
  case $1 in
    rna | dna) "$bin/zorvak" "$2" -outfile "$3" -output fasta_aln -newtree "$3.dnd" -n_core 1 -quiet ;;
    linsi) mafft --localpair --maxiterate 1000 --thread 1 --quiet "$2" > "$3" ;;
  esac
}

# the reference rows spelled as DNA, for the scores of the DNA spelling
tr Uu Tt < "$ref" > "$work/ref.dna.fa"

echo "one run of each program on processor $pin_core"
printf "%5s %-6s %6s %6s %8s %8s %8s\n" nseq program SP TC columns cpu_s peak_MB
for n in $sizes; do
  # the first n rows, ungapped, in each spelling
  awk -v n="$n" '/^>/ { k++ } k > n { exit } /^>/ { print; next } { gsub("-", ""); print }' "$ref" > "$work/in.rna.$n.fa"
  tr Uu Tt < "$work/in.rna.$n.fa" > "$work/in.dna.$n.fa"
  for p in rna dna linsi; do
    in="$work/in.rna.$n.fa" scoring="$ref"
    [ "$p" = dna ] && in="$work/in.dna.$n.fa" scoring="$work/ref.dna.fa"
    # only the rows aligned are scored
    awk -v n="$n" '/^>/ { k++ } k <= n' "$scoring" > "$work/ref.$n.fa"
    out="$work/$p.$n.fa"
    read -r sp tc cols cpu mb < <(scored_run "$out" "$work/ref.$n.fa" "$p" "$in" "$out")
    printf "%5s %-6s %6s %6s %8s %8s %8s\n" "$n" "$p" "$sp" "$tc" "$cols" "$cpu" "$mb"
    rm -f "$out" "$out.dnd"
  done
done | tee "$work/table"

# per size: the RNA run over the DNA spelling and over L-INS-i
echo
awk '
  $1 != "nseq" && NF == 7 && $3 != "-" {
    cpu[$1, $2] = $6; mb[$1, $2] = $7
    if (!($1 in seen)) { seen[$1] = 1; order[++k] = $1 }
  }
  function ratio(a, b) { return b > 0 ? sprintf("%.2f", a / b) : "-" }
  END {
    printf "%5s %12s %12s %14s %14s\n", "nseq", "cpu_rna/dna", "mem_rna/dna", "cpu_rna/linsi", "mem_rna/linsi"
    for (i = 1; i <= k; i++) {
      n = order[i]
      printf "%5s %12s %12s %14s %14s\n", n, ratio(cpu[n, "rna"], cpu[n, "dna"]), ratio(mb[n, "rna"], mb[n, "dna"]),
        ratio(cpu[n, "rna"], cpu[n, "linsi"]), ratio(mb[n, "rna"], mb[n, "linsi"])
    }
  }' "$work/table"
