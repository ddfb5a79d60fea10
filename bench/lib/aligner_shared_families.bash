# Shared part of the benchmarks on the large families of
# shared/data/large_families (aligner_large_families.sh,
# aligner_family_growth.sh) and on the tRNA family of bench/data
# (aligner_rna.sh); sourced, not run. Without the folder the sourcing script
# ends, measuring nothing.
# After sourcing: $bin (ZV_BIN), $here (bench/), $data (family_data when the
# sourcing script sets it, else ZV_LARGE_FAMILIES, else
# shared/data/large_families beside the checkout) and the working folder
# $work (the current folder, removed at exit; HOME and TMP_4_ZORVAK point
# inside it).
bin=${ZV_BIN:?ZV_BIN must point at the release bin folder}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
data=${family_data:-${ZV_LARGE_FAMILIES:-$(cd "$here/../.." && pwd)/shared/data/large_families}}
if [ ! -d "$data" ]; then
  echo "no folder $data (set ZV_LARGE_FAMILIES): nothing measured"
  exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" TMP_4_ZORVAK="$work/tmp/"
mkdir -p "$HOME" "$work/tmp"
cd "$work"

# scored_run OUT REF ARGS...: runs "align ARGS" (the sourcing script's
# function, which writes the alignment OUT) under /usr/bin/time and prints
# "SP TC columns cpu_s peak_MB": the scores of OUT on the reference rows of
# REF, the CPU time (user + system, children included) and the peak resident
# size of the largest process; "- - - - -" after the error lines when it fails.
# With pin_core set (a processor number), the run and its children are held
# on that processor (taskset).
scored_run() {
  local out=$1 ref=$2 user sys kb sp tc cols
  local pin=()
  [ -n "${pin_core:-}" ] && pin=(taskset -c "$pin_core")
  shift 2
  if "${pin[@]}" /usr/bin/time -f "%U %S %M" -o "$work/time" \
      bash -c "$(declare -f align); data=$(printf %q "$data"); bin=$(printf %q "$bin"); align $(printf '%q ' "$@")" \
      >/dev/null 2>"$work/err"; then
    read -r user sys kb < "$work/time"
    read -r sp tc cols < <(python3 "$here/aligner_large_score.py" "$ref" "$out")
    awk -v s="$sp" -v t="$tc" -v c="$cols" -v u="$user" -v y="$sys" -v k="$kb" \
      'BEGIN {printf "%s %s %s %.1f %.0f\n", s, t, c, u + y, k / 1024}'
  else
    echo "failed: $*" >&2
    grep -m 3 "ERROR" "$work/err" >&2 || tail -3 "$work/err" >&2
    echo "- - - - -"
  fi
}
