#!/usr/bin/env bash
# Large protein families with structure-based reference rows (745 to 1,382
# sequences, shared/data/large_families): clustalo, mafft --auto, the
# k-means mode, the quick mode and the fast aligner, each on one core.
# For every family and program: the sum-of-pairs (SP) and total-column
# (TC) scores of the result on the reference rows, its number of columns,
# the CPU time (user + system, child processes included) and the peak
# resident size of the largest process; then the mean scores, the summed
# CPU time and the longest alignment of each program against clustalo's.
# ZV_LARGE_FAMILIES names the folder of the families, LARGE_FAMILIES the
# families to run (all four by default), LARGE_PROGRAMS the programs.
set -euo pipefail
. "$(dirname "$0")/lib/aligner_shared_families.bash"
families=${LARGE_FAMILIES:-"toxin ricin cytprime profilin"}
programs=${LARGE_PROGRAMS:-"clustalo mafft kmzorvak quickaln rapsel"}

# align PROGRAM FAMILY OUT: one single-threaded run
align() {
  local in="$data/$2.fa"
  case $1 in
    clustalo) clustalo -i "$in" -o "$3" --outfmt=fa --force --threads=1 ;;
    mafft) mafft --auto --thread 1 --quiet "$in" > "$3" ;;
    kmzorvak) "$bin/zorvak" -mode kmzorvak "$in" -outfile "$3" -output fasta_aln -n_core 1 ;;
    quickaln) "$bin/zorvak" "$in" -mode quickaln -outfile "$3" -output fasta_aln -n_core 1 -quiet ;;
    rapsel) "$bin/zorvak" -other_pg rapsel -i "$in" -o "$3" -a -b ktup ;;
  esac
}

# one line per program and family: "family program SP TC columns cpu MB"
printf "%-9s %-9s %6s %6s %8s %8s %8s\n" family program SP TC columns cpu_s peak_MB
for f in $families; do
  for p in $programs; do
    out="$work/$p.$f.fa"
    read -r sp tc cols cpu mb < <(scored_run "$out" "$data/$f.ref.fa" "$p" "$f" "$out")
    printf "%-9s %-9s %6s %6s %8s %8s %8s\n" "$f" "$p" "$sp" "$tc" "$cols" "$cpu" "$mb"
  done
done | tee "$work/table"

# the summary: mean SP and TC, summed CPU, and against clustalo the SP and
# CPU ratios and the largest ratio of alignment lengths over the families
echo
awk '
  $1 != "family" && $3 != "-" {
    sp[$2] += $3; tc[$2] += $4; cpu[$2] += $6; n[$2]++; cols[$2, $1] = $5
    if (!($2 in seen)) { seen[$2] = 1; order[++k] = $2 }
    fam[$1] = 1
  }
  END {
    printf "%-9s %8s %8s %8s %8s %8s %10s\n", "program", "mean_SP", "mean_TC", "cpu_s", "SP/clo", "cpu/clo", "max_len/clo"
    for (i = 1; i <= k; i++) {
      p = order[i]; worst = 0
      for (f in fam) if (cols["clustalo", f] > 0 && cols[p, f] > 0 && cols[p, f] / cols["clustalo", f] > worst)
        worst = cols[p, f] / cols["clustalo", f]
      msp = sp[p] / n[p]; csp = n["clustalo"] ? sp["clustalo"] / n["clustalo"] : 0
      r1 = (csp > 0) ? sprintf("%.2f", msp / csp) : "-"
      r2 = (cpu["clustalo"] > 0) ? sprintf("%.2f", cpu[p] / cpu["clustalo"]) : "-"
      r3 = (worst > 0) ? sprintf("%.2f", worst) : "-"
      printf "%-9s %8.3f %8.3f %8.1f %8s %8s %10s\n", p, msp, tc[p] / n[p], cpu[p], r1, r2, r3
    }
  }' "$work/table"
