#!/usr/bin/env bash
# The k-means mode ("-mode kmzorvak", top-down, k = 100) against the default
# mode on protein families evolved along a random tree: wall time and peak
# resident size (of the whole process tree: the k-means mode works through
# child runs, so the peak is that of its largest child), and the agreement
# of each result with the true alignment on 20 reference rows (the
# sum-of-pairs score of "-other_pg aln_compare", in percent).
# The default mode keeps every residue pair of every sequence pair and takes
# hours on 2,000 sequences, so it runs on the smaller sets only (KM_DEFAULT_MAX,
# 200 sequences by default); on the larger ones only the k-means mode runs.
# KM_SIZES overrides the family sizes, KM_LENGTH the root length.
set -euo pipefail
bin=${ZV_BIN:?ZV_BIN must point at the release bin folder}
here=$(cd "$(dirname "$0")" && pwd)
sizes=${KM_SIZES:-"200 2000"}
length=${KM_LENGTH:-150}
default_max=${KM_DEFAULT_MAX:-200}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" TMP_4_ZORVAK="$work/tmp/"
mkdir -p "$HOME" "$work/tmp"
cd "$work"

# time and peak memory of one command: "seconds MB" (the peak of the
# largest process of the tree, children included)
measure() {
  /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>"$work/err" || {
    echo "failed: $*" >&2; tail -3 "$work/err" >&2; echo "- -"; return 0; }
  awk '{printf "%s %.0f\n", $1, $2 / 1024}' "$work/time"
}

# sum-of-pairs agreement of an alignment with the reference rows
agree() {
  [ -s "$1" ] || { echo "-"; return; }
  "$bin/zorvak" -other_pg aln_compare -al1 ref.fa -al2 "$1" -compare_mode sp -io_format t 2>/dev/null |
    awk 'NF >= 4 && $2 ~ /^[0-9]+$/ {print $4; exit}'
}

printf "%-7s %-26s %9s %9s %10s\n" seqs mode seconds peak_MB agreement
for n in $sizes; do
  /usr/bin/python3 "$here/aligner_rapsel_family.py" "$n" "$length" "$n" fam.fa true.fa
  # reference: 20 rows of the true alignment, their all-gap columns dropped
  /usr/bin/python3 - true.fa ref.fa <<'PY'
import sys
rows = []
with open(sys.argv[1]) as f:
    lines = f.read().split("\n")
for h, s in zip(lines[0::2], lines[1::2]):
    if h.startswith(">"):
        rows.append((h, s))
rows = rows[:20]
keep = [c for c in range(len(rows[0][1])) if any(r[1][c] != "-" for r in rows)]
with open(sys.argv[2], "w") as out:
    for h, s in rows:
        out.write(h + "\n" + "".join(s[c] for c in keep) + "\n")
PY
  run() {
    local name=$1 out=$2
    shift 2
    read -r secs mb < <(measure "$@")
    printf "%-7s %-26s %9s %9s %10s\n" "$n" "$name" "$secs" "$mb" "$(agree "$out")"
  }
  run "kmzorvak (k=100)" km.fa "$bin/zorvak" -mode kmzorvak -seq fam.fa -outfile km.fa -output fasta_aln
  if [ "$n" -le "$default_max" ]; then
    run "default" def.fa "$bin/zorvak" -seq fam.fa -outfile def.fa -output fasta_aln -quiet
  else
    printf "%-7s %-26s %9s %9s %10s\n" "$n" "default (not run)" - - -
  fi
  rm -f km.fa def.fa
done
