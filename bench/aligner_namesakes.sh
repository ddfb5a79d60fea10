#!/usr/bin/env bash
# Namesakes of two inputs made one ("zorvak -seq first.fa,second.fa", one
# sequence x in each): a 50,000-residue x after its first 25,000 residues
# (the longer is kept and written), and 20,000- and 100,000-residue
# namesakes that differ in one residue (refused); then the same through
# aln_compare ("-other_pg aln_compare -al1 first.fa -al2 second.fa") on
# 20,000 random bases: after their first 12,000 (kept), and with base
# 10,001 changed (refused). Prints the exit status, CPU seconds and peak
# memory of each run (/usr/bin/time -v). Through an alignment of the two,
# the 20,000-residue pair took 107 s and 3.2 GB, the 100,000-residue one
# could not be allocated, and aln_compare ran past 150 s and 3 GB.
set -euo pipefail
bin=${ZV_BIN:?ZV_BIN must point at the release bin folder}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/tmp"
export HOME="$work/home" TMP_4_ZORVAK="$work/tmp"
cd "$work"

# protein N SEED: N residues drawn from SEED, on one line
protein() {
  awk -v n="$1" -v seed="$2" 'BEGIN { srand(seed); a = "ACDEFGHIKLMNPQRSTVWY"
    for (i = 0; i < n; i++) printf "%s", substr(a, int(rand() * 20) + 1, 1); print "" }'
}

# bases N SEED: N bases drawn from SEED, on one line
bases() {
  awk -v n="$1" -v seed="$2" 'BEGIN { srand(seed); a = "ACGT"
    for (i = 0; i < n; i++) printf "%s", substr(a, int(rand() * 4) + 1, 1); print "" }'
}

# measure NAME EXPECTED_STATUS [WORDS...]: runs zorvak on first.fa and
# second.fa (by default as the aligner's two inputs) and prints its status,
# CPU seconds and peak MB
measure() {
  local name=$1 expected=$2 status=0
  shift 2
  [ $# -gt 0 ] || set -- -seq first.fa,second.fa -output fasta_aln -outfile out.fa
  rm -f out.fa
  /usr/bin/time -v -o time.txt "$bin/zorvak" "$@" > out.txt 2> err.txt || status=$?
  local user sys kb
  user=$(awk -F': ' '/User time/ { print $2 }' time.txt)
  sys=$(awk -F': ' '/System time/ { print $2 }' time.txt)
  kb=$(awk -F': ' '/Maximum resident set size/ { print $2 }' time.txt)
  printf "%-46s %7s %9.2f %9d\n" "$name" "$status" "$(awk -v u="$user" -v s="$sys" 'BEGIN { print u + s }')" \
    $((kb / 1024))
  if [ "$status" != "$expected" ]; then echo "expected status $expected"; tail -3 err.txt; exit 1; fi
}

printf "%-46s %7s %9s %9s\n" "namesakes" "status" "CPU s" "peak MB"
whole=$(protein 50000 11)
printf ">x\n%s\n" "${whole:0:25000}" > first.fa
printf ">x\n%s\n" "$whole" > second.fa
measure "50000 after its first 25000" 0
[ "$(grep -v '>' out.fa | tr -d '\n-' | tr a-z A-Z)" = "$whole" ] || { echo "x is not the 50,000 residues"; exit 1; }
for n in 20000 100000; do
  seq=$(protein "$n" 12)
  mid=$((n / 2))
  other=W
  [ "${seq:$mid:1}" = W ] && other=Y
  printf ">x\n%s\n" "$seq" > first.fa
  printf ">x\n%s%s%s\n" "${seq:0:$mid}" "$other" "${seq:$((mid + 1))}" > second.fa
  measure "$n, one residue differs" 1
  grep -q "IMPOSSIBLE TO RECONCILIATE SOME SEQUENCES" err.txt || { echo "no refusal named"; exit 1; }
  [ ! -e out.fa ] || { echo "a refused run wrote out.fa"; exit 1; }
done

compare=(-other_pg aln_compare -al1 first.fa -al2 second.fa)
dna=$(bases 20000 13)
printf ">x\n%s\n" "${dna:0:12000}" > first.fa
printf ">x\n%s\n" "$dna" > second.fa
measure "aln_compare, 20000 after their first 12000" 0 "${compare[@]}"
other=A
[ "${dna:10000:1}" = A ] && other=C
printf ">x\n%s\n" "$dna" > first.fa
printf ">x\n%s%s%s\n" "${dna:0:10000}" "$other" "${dna:10001}" > second.fa
measure "aln_compare, 20000 bases, base 10001 differs" 1 "${compare[@]}"
grep -q "IMPOSSIBLE TO RECONCILIATE SOME SEQUENCES" err.txt || { echo "no refusal named"; exit 1; }
