# Shared part of the benchmarks that score zorvak runs against reference
# alignments (aligner_run_compare.sh, aligner_msa_modes.sh,
# aligner_strategies.sh); sourced, not run.
# After sourcing: $bin (ZV_BIN), $zorvak, $work (a scratch folder removed at
# exit; HOME and TMP_4_ZORVAK point inside it), the array families of the
# BAliBASE examples that Debian ships (kalign's documentation,
# dialign-tx-data), each "name|sequences|reference" (ZV_BENCH_FAMILIES keeps
# only the families it names), and the function scores.
bin=${ZV_BIN:?ZV_BIN must point at the release bin folder}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" TMP_4_ZORVAK="$work/tmp/"
mkdir -p "$HOME" "$TMP_4_ZORVAK"
zorvak="$bin/zorvak"

families=()
for f in BB11001 BB12006 BB30014; do
  d=/usr/share/doc/kalign/examples
  [ -f "$d/$f.tfa" ] && families+=("$f|$d/$f.tfa|$d/$f.msf")
done
d=/usr/share/dialign-tx
[ -f "$d/BB11002.tfa" ] && families+=("BB11002|$d/BB11002.tfa|$d/BB11002.msf")
if [ -n "${ZV_BENCH_FAMILIES:-}" ]; then
  chosen=()
  for fam in "${families[@]}"; do
    [[ " $ZV_BENCH_FAMILIES " == *" ${fam%%|*} "* ]] && chosen+=("$fam")
  done
  families=("${chosen[@]}")
fi

# scores ALN REF: prints "sp tc" (aln_compare of ALN against REF; 0 when it
# cannot score)
scores() {
  local sp tc
  sp=$(cd "$work" && "$zorvak" -other_pg aln_compare -al1 "$1" -al2 "$2" -io_format t 2>/dev/null | awk 'NF { print $4 }')
  tc=$(cd "$work" && "$zorvak" -other_pg aln_compare -al1 "$1" -al2 "$2" -compare_mode tc -io_format t 2>/dev/null |
    awk 'NF { print $4 }')
  echo "${sp:-0} ${tc:-0}"
}
