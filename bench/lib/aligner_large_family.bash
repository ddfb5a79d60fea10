# Shared part of the benchmarks on large protein families evolved along a
# random tree (aligner_rapsel.sh, aligner_kmeans.sh); sourced, not run.
# After sourcing: $bin (ZV_BIN), $here (bench/), the working folder $work
# (the current folder, removed at exit; HOME and TMP_4_ZORVAK point inside
# it) and the functions measure and make_family.
bin=${ZV_BIN:?ZV_BIN must point at the release bin folder}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" TMP_4_ZORVAK="$work/tmp/"
mkdir -p "$HOME" "$work/tmp"
cd "$work"

# measure COMMAND...: prints "seconds MB", the wall time and the peak
# resident size (of the largest process of the tree, children included);
# "- -" when the command fails
measure() {
  /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>"$work/err" || {
    echo "failed: $*" >&2; tail -3 "$work/err" >&2; echo "- -"; return 0; }
  awk '{printf "%s %.0f\n", $1, $2 / 1024}' "$work/time"
}

# make_family N LENGTH REF [TREE]: writes the family fam.fa of N sequences
# (root length LENGTH, seed N), its true alignment true.fa, the true tree
# to TREE when given, and to REF the first 20 rows of the true alignment
# without their all-gap columns
make_family() {
  local n=$1 length=$2 ref=$3
  /usr/bin/python3 "$here/aligner_rapsel_family.py" "$n" "$length" "$n" fam.fa true.fa ${4:+"$4"}
  /usr/bin/python3 - true.fa "$ref" <<'PY'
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
}
