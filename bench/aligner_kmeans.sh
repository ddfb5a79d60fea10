#!/usr/bin/env bash
# The k-means mode ("-mode kmzorvak", top-down, k = 100) against the default
# mode and clustalo on protein families evolved along a random tree: wall
# time and peak resident size (of the whole process tree: the k-means mode
# works through child runs, so the peak is that of its largest child), and
# the agreement of each result with the true alignment on 20 reference rows
# (the sum-of-pairs score of "-other_pg aln_compare", in percent).
# The default mode keeps every residue pair of every sequence pair and takes
# hours on 2,000 sequences, so it runs on the smaller sets only (KM_DEFAULT_MAX,
# 200 sequences by default); on the larger ones only the k-means mode and
# clustalo run.
# KM_SIZES overrides the family sizes, KM_LENGTH the root length.
set -euo pipefail
source "$(dirname "$0")/lib/aligner_large_family.bash"
sizes=${KM_SIZES:-"200 2000"}
length=${KM_LENGTH:-150}
default_max=${KM_DEFAULT_MAX:-200}

# sum-of-pairs agreement of an alignment with the reference rows
agree() {
  [ -s "$1" ] || { echo "-"; return; }
  "$bin/zorvak" -other_pg aln_compare -al1 ref.fa -al2 "$1" -compare_mode sp -io_format t 2>/dev/null |
    awk 'NF >= 4 && $2 ~ /^[0-9]+$/ {print $4; exit}'
}

# run NAME OUTPUT COMMAND...: one line of the table for the family of $n
run() {
  local name=$1 out=$2
  shift 2
  read -r secs mb < <(measure "$@")
  printf "%-7s %-26s %9s %9s %10s\n" "$n" "$name" "$secs" "$mb" "$(agree "$out")"
}

printf "%-7s %-26s %9s %9s %10s\n" seqs mode seconds peak_MB agreement
for n in $sizes; do
  make_family "$n" "$length" ref.fa
  run "kmzorvak (k=100)" km.fa "$bin/zorvak" -mode kmzorvak -seq fam.fa -outfile km.fa -output fasta_aln
  if [ "$n" -le "$default_max" ]; then
    run "default" def.fa "$bin/zorvak" -seq fam.fa -outfile def.fa -output fasta_aln -quiet
  else
    printf "%-7s %-26s %9s %9s %10s\n" "$n" "default (not run)" - - -
  fi
  run "clustalo" c.fa clustalo -i fam.fa -o c.fa --outfmt=fa --force --threads=1
  rm -f km.fa def.fa c.fa
done
