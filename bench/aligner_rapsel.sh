#!/usr/bin/env bash
# The fast aligner on large protein families evolved along a random tree
# (1,000 to 10,000 sequences): wall time and peak resident size of rapsel
# (oligomer tree and PartTree; the sparse engine with the own k-tuple finder,
# and the Gotoh engine; and the sparse engine along the family's true tree,
# which shows how much of the distance comes from the guide tree)
# beside clustalo and mafft --parttree, and the agreement of each result
# with the true alignment on a few reference rows (the share of the
# reference's residue pairs aligned alike, in percent).
# RAPSEL_SIZES overrides the family sizes, RAPSEL_LENGTH the root length.
set -euo pipefail
source "$(dirname "$0")/lib/aligner_large_family.bash"
sizes=${RAPSEL_SIZES:-"1000 2000 5000 10000"}
length=${RAPSEL_LENGTH:-200}

# agreement of an alignment with the reference rows
agree() {
  [ -s "$1" ] || { echo "-"; return; }
  "$bin/zorvak" -other_pg rapsel --agreement_score --aln2test "$1" --aln_ref "$work/ref" 2>/dev/null |
    awk 'NF == 2 {printf "%.1f", $2}'
}

# run NAME OUTPUT COMMAND...: one line of the table for the family of $n
run() {
  local name=$1 out=$2
  shift 2
  read -r secs mb < <(measure "$@")
  printf "%-7s %-22s %9s %9s %10s\n" "$n" "$name" "$secs" "$mb" "$(agree "$out")"
}

printf "%-7s %-22s %9s %9s %10s\n" seqs program seconds peak_MB agreement
for n in $sizes; do
  rm -rf ref && mkdir ref
  make_family "$n" "$length" ref/rows.fa true.tree
  run "rapsel oligotree" r1.fa "$bin/zorvak" -other_pg rapsel -i fam.fa -a -b ktup -o r1.fa
  run "rapsel parttree" r2.fa "$bin/zorvak" -other_pg rapsel -i fam.fa -a -b ktup --tree_method parttree -o r2.fa
  run "rapsel true tree" r5.fa "$bin/zorvak" -other_pg rapsel -i fam.fa -a -b ktup -t true.tree -o r5.fa
  run "rapsel gotoh oligo" r3.fa "$bin/zorvak" -other_pg rapsel -i fam.fa -a -m gotoh -o r3.fa
  run "rapsel gotoh parttree" r4.fa "$bin/zorvak" -other_pg rapsel -i fam.fa -a -m gotoh --tree_method parttree -o r4.fa
  run "clustalo" c.fa clustalo -i fam.fa -o c.fa --outfmt=fa --force --threads=1
  run "mafft --parttree" m.fa sh -c 'mafft --parttree --thread 1 --quiet fam.fa > m.fa'
  rm -f r1.fa r2.fa r3.fa r4.fa r5.fa c.fa m.fa
done

# One long sequence and a short one (the default sparse engine, own finder):
# the band of the merge spans the long one, and its cells take half a byte
# each (a 5,000,000-residue sequence with a 50-residue one took 22 GB).
printf "\n%-34s %9s %9s\n" "one long, one 50-residue sequence" seconds peak_MB
for len in ${RAPSEL_LONG:-1000000 5000000}; do
  awk -v n="$len" 'BEGIN { srand(9); split("ACGT", a, ""); printf(">long\n");
                           for (i = 0; i < n; i++) printf("%s", a[int(rand() * 4) + 1]);
                           printf("\n>short\n%s\n", substr("ACGTACGTTGCAACGTAGCTAGCTAGGATCCATGCATGCAAGCTTGACGTACGT", 1, 50)) }' > long.fa
  read -r secs mb < <(measure "$bin/zorvak" -other_pg rapsel -i long.fa -b ktup -o l.fa)
  printf "%-34s %9s %9s\n" "$len residues" "$secs" "$mb"
  rm -f long.fa l.fa
done
