#!/usr/bin/env bash
# How the aligners' accuracy and cost grow with the number of members of a
# large family: the first 200, 300, 450 and 600 sequences of ricin and of a
# second family of shared/data/large_families (their reference rows come
# first, so every cut holds them), aligned side by side by the default mode,
# the k-means mode ("-mode kmzorvak") and mafft L-INS-i ("--localpair
# --maxiterate 1000"), each on one core. For every family, size and
# program: the sum-of-pairs (SP) and total-column (TC) scores on the
# reference rows (aligner_large_score.py), the CPU time (user + system,
# child processes included) and the peak resident size of the largest
# process; then, per family and size, the default mode's SP against
# L-INS-i's and against the k-means mode's.
# ZV_LARGE_FAMILIES names the folder of the families, GROWTH_FAMILIES the
# families (default "ricin toxin"), GROWTH_SIZES the cuts (default "200 300
# 450 600"), GROWTH_PROGRAMS the programs (default "default kmzorvak
# linsi"). Long: about an hour with the defaults, two thirds of it the
# ricin cuts of 450 and 600 (the default mode 25 CPU minutes, L-INS-i 13).
set -euo pipefail
. "$(dirname "$0")/lib/aligner_shared_families.bash"
families=${GROWTH_FAMILIES:-"ricin toxin"}
sizes=${GROWTH_SIZES:-"200 300 450 600"}
programs=${GROWTH_PROGRAMS:-"default kmzorvak linsi"}

# align PROGRAM IN OUT: one single-threaded run
align() {
  case $1 in
    default) "$bin/zorvak" "$2" -outfile "$3" -output fasta_aln -newtree "$3.dnd" -n_core 1 -quiet ;;
    kmzorvak) "$bin/zorvak" -mode kmzorvak "$2" -outfile "$3" -output fasta_aln -n_core 1 -quiet ;;
    linsi) mafft --localpair --maxiterate 1000 --thread 1 --quiet "$2" > "$3" ;;
  esac
}

printf "%-9s %5s %-9s %6s %6s %8s %8s\n" family nseq program SP TC cpu_s peak_MB
for f in $families; do
  total=$(grep -c '^>' "$data/$f.fa")
  for n in $sizes; do
    if [ "$n" -gt "$total" ]; then
      echo "$f has $total sequences: no cut of $n" >&2
      continue
    fi
    in="$work/$f.$n.fa"
    awk -v n="$n" '/^>/ { k++ } k <= n' "$data/$f.fa" > "$in"
    for p in $programs; do
      out="$work/$p.$f.$n.fa"
      read -r sp tc _ cpu mb < <(scored_run "$out" "$data/$f.ref.fa" "$p" "$in" "$out")
      printf "%-9s %5s %-9s %6s %6s %8s %8s\n" "$f" "$n" "$p" "$sp" "$tc" "$cpu" "$mb"
      rm -f "$out" "$out.dnd"
    done
  done
done | tee "$work/table"

# per family and size: the default mode's SP minus L-INS-i's and minus the
# k-means mode's, and its CPU time over L-INS-i's
echo
awk '
  $1 != "family" && $4 != "-" {
    key = $1 " " $2
    sp[key, $3] = $4; cpu[key, $3] = $6
    if (!(key in seen)) { seen[key] = 1; order[++k] = key }
  }
  END {
    printf "%-9s %5s %12s %12s %12s\n", "family", "nseq", "SP-linsi", "SP-kmzorvak", "cpu/linsi"
    for (i = 1; i <= k; i++) {
      key = order[i]; split(key, f, " ")
      d1 = ((key, "default") in sp && (key, "linsi") in sp) ? sprintf("%+.3f", sp[key, "default"] - sp[key, "linsi"]) : "-"
      d2 = ((key, "default") in sp && (key, "kmzorvak") in sp) ? sprintf("%+.3f", sp[key, "default"] - sp[key, "kmzorvak"]) : "-"
      r = ((key, "default") in cpu && cpu[key, "linsi"] > 0) ? sprintf("%.2f", cpu[key, "default"] / cpu[key, "linsi"]) : "-"
      printf "%-9s %5s %12s %12s %12s\n", f[1], f[2], d1, d2, r
    }
  }' "$work/table"
