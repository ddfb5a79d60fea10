#!/usr/bin/env bash
# Accuracy and cost of the tree-driven "-msa_mode" strategies beside the
# default mode ("tree"), on the four BAliBASE reference families that Debian
# ships (kalign's documentation, dialign-tx-data). SP and TC come from
# "zorvak -other_pg aln_compare" against the reference; CPU is user + system
# seconds of the run and its children (GNU time). The last columns are the
# mode's SP and TC minus those of the default mode. "groups" writes one
# alignment per group and is not scored.
# ZV_BENCH_MODES overrides the list of modes.
set -euo pipefail
bin=${ZV_BIN:?ZV_BIN must point at the release bin folder}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" TMP_4_ZORVAK="$work/tmp/"
mkdir -p "$HOME" "$TMP_4_ZORVAK"
zorvak="$bin/zorvak"
modes=${ZV_BENCH_MODES:-"tree upgma iterative_tree_aln iterative_aln delayed_tree_aln"}

families=()
for f in BB11001 BB12006 BB30014; do
  d=/usr/share/doc/kalign/examples
  [ -f "$d/$f.tfa" ] && families+=("$f|$d/$f.tfa|$d/$f.msf")
done
d=/usr/share/dialign-tx
[ -f "$d/BB11002.tfa" ] && families+=("BB11002|$d/BB11002.tfa|$d/BB11002.msf")

# scores ALN REF: prints "sp tc"
scores() {
  local sp tc
  sp=$(cd "$work" && "$zorvak" -other_pg aln_compare -al1 "$1" -al2 "$2" -io_format t 2>/dev/null | awk 'NF { print $4 }')
  tc=$(cd "$work" && "$zorvak" -other_pg aln_compare -al1 "$1" -al2 "$2" -compare_mode tc -io_format t 2>/dev/null |
    awk 'NF { print $4 }')
  echo "${sp:-0} ${tc:-0}"
}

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
