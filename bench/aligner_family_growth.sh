#!/usr/bin/env bash
# How the aligners' accuracy and cost grow with the number of members of a
# large family: the first 200, 300, 450 and 600 sequences of ricin and of a
# second family of shared/data/large_families (their reference rows come
# first, so every cut holds them), aligned side by side by the default mode,
# the k-means mode ("-mode kmzorvak") and mafft L-INS-i ("--localpair
# --maxiterate 1000"), each on one core (held on one processor by taskset),
# one run each. For every family, size and program: the sum-of-pairs (SP)
# and total-column (TC) scores on the reference rows
# (aligner_large_score.py), the CPU time (user + system, child processes
# included) and the peak resident size of the largest process. Then, per
# family and size, each program beside L-INS-i: its SP minus L-INS-i's, its
# CPU time and peak memory over L-INS-i's.
# Then the fast aligner ("-other_pg rapsel -a", with its default BLAST+
# finder and with "-b ktup") on larger cuts: its CPU seconds and peak memory
# per sequence, the figures the aligner's refusal of a too large set quotes.
# ZV_LARGE_FAMILIES names the folder of the families, GROWTH_FAMILIES the
# families (default "ricin toxin"), GROWTH_SIZES the cuts (default "200 300
# 450 600"), GROWTH_PROGRAMS the programs (default "default kmzorvak
# linsi"), GROWTH_RAPSEL_SIZES the cuts of the fast aligner (default "200
# 500 1000"; "none" leaves it out, as "none" leaves out the other cuts),
# GROWTH_CORE the processor (default the last one).
# The default mode's cost by size, as bench/README.md quotes it:
#   GROWTH_FAMILIES=profilin GROWTH_SIZES="50 100 200 300 500" bash bench/aligner_family_growth.sh
# Long: about an hour with the defaults, two thirds of it the ricin cuts of
# 450 and 600 (the default mode 25 CPU minutes, L-INS-i 13), and 15 CPU
# minutes more for the fast aligner's cuts (its BLAST+ finder); the profilin
# cuts above take about 25 CPU minutes. Wall time grows with the machine's
# load; the CPU times less so.
set -euo pipefail
. "$(dirname "$0")/lib/aligner_shared_families.bash"
families=${GROWTH_FAMILIES:-"ricin toxin"}
sizes=${GROWTH_SIZES:-"200 300 450 600"}
programs=${GROWTH_PROGRAMS:-"default kmzorvak linsi"}
rapsel_sizes=${GROWTH_RAPSEL_SIZES:-"200 500 1000"}
[ "$sizes" = none ] && sizes=""
[ "$rapsel_sizes" = none ] && rapsel_sizes=""
pin_core=${GROWTH_CORE:-$(($(nproc) - 1))}

# align PROGRAM IN OUT: one single-threaded run
align() {
  case $1 in
    default) "$bin/zorvak" "$2" -outfile "$3" -output fasta_aln -newtree "$3.dnd" -n_core 1 -quiet ;;
    kmzorvak) "$bin/zorvak" -mode kmzorvak "$2" -outfile "$3" -output fasta_aln -n_core 1 -quiet ;;
    linsi) mafft --localpair --maxiterate 1000 --thread 1 --quiet "$2" > "$3" ;;
    rapsel) "$bin/zorvak" -other_pg rapsel -i "$2" -a -o "$3" ;;
    rapsel_ktup) "$bin/zorvak" -other_pg rapsel -i "$2" -a -b ktup -o "$3" ;;
  esac
}

# cut FAMILY N: writes the first N sequences of FAMILY to $work/FAMILY.N.fa
# and prints its name; nothing (and a line on standard error) when the
# family has fewer
cut_family() {
  local total
  total=$(grep -c '^>' "$data/$1.fa")
  if [ "$2" -gt "$total" ]; then
    echo "$1 has $total sequences: no cut of $2" >&2
    return 0
  fi
  awk -v n="$2" '/^>/ { k++ } k <= n' "$data/$1.fa" > "$work/$1.$2.fa"
  echo "$work/$1.$2.fa"
}

echo "one run of each program on processor $pin_core"
printf "%-9s %5s %-11s %6s %6s %8s %8s\n" family nseq program SP TC cpu_s peak_MB
for f in $families; do
  for n in $sizes; do
    in=$(cut_family "$f" "$n")
    [ -n "$in" ] || continue
    for p in $programs; do
      out="$work/$p.$f.$n.fa"
      read -r sp tc _ cpu mb < <(scored_run "$out" "$data/$f.ref.fa" "$p" "$in" "$out")
      printf "%-9s %5s %-11s %6s %6s %8s %8s\n" "$f" "$n" "$p" "$sp" "$tc" "$cpu" "$mb"
      rm -f "$out" "$out.dnd"
    done
  done
done | tee "$work/table"

# per family, size and program: the SP minus L-INS-i's, the CPU time and
# the peak memory over L-INS-i's
if [ -n "$sizes" ]; then
  echo
  awk '
    $1 != "family" && NF == 7 && $4 != "-" {
      key = $1 " " $2
      sp[key, $3] = $4; cpu[key, $3] = $6; mb[key, $3] = $7
      if (!(key in seen)) { seen[key] = 1; order[++k] = key }
      if (!($3 in pseen)) { pseen[$3] = 1; prog[++np] = $3 }
    }
    END {
      printf "%-9s %5s %-11s %9s %10s %10s\n", "family", "nseq", "program", "SP-linsi", "cpu/linsi", "mem/linsi"
      for (i = 1; i <= k; i++) {
        key = order[i]; split(key, f, " ")
        if (!((key, "linsi") in sp)) continue
        for (j = 1; j <= np; j++) {
          p = prog[j]
          if (p == "linsi" || !((key, p) in sp)) continue
          r1 = cpu[key, "linsi"] > 0 ? sprintf("%.2f", cpu[key, p] / cpu[key, "linsi"]) : "-"
          r2 = mb[key, "linsi"] > 0 ? sprintf("%.1f", mb[key, p] / mb[key, "linsi"]) : "-"
          printf "%-9s %5s %-11s %+9.3f %10s %10s\n", f[1], f[2], p, sp[key, p] - sp[key, "linsi"], r1, r2
        }
      }
    }' "$work/table"
fi

# the fast aligner on larger cuts: its cost per sequence
if [ -n "$rapsel_sizes" ]; then
  echo
  printf "%-9s %5s %-11s %6s %8s %8s %9s %8s\n" family nseq program SP cpu_s peak_MB cpu_s/seq KB/seq
  for f in $families; do
    for n in $rapsel_sizes; do
      in=$(cut_family "$f" "$n")
      [ -n "$in" ] || continue
      for p in rapsel rapsel_ktup; do
        out="$work/$p.$f.$n.fa"
        read -r sp _ _ cpu mb < <(scored_run "$out" "$data/$f.ref.fa" "$p" "$in" "$out")
        awk -v f="$f" -v n="$n" -v p="$p" -v sp="$sp" -v c="$cpu" -v m="$mb" 'BEGIN {
          per = c == "-" ? "-" : sprintf("%.4f", c / n); kb = m == "-" ? "-" : sprintf("%.0f", m * 1024 / n)
          printf "%-9s %5s %-11s %6s %8s %8s %9s %8s\n", f, n, p, sp, c, m, per, kb }'
        rm -f "$out"
      done
    done
  done
fi
