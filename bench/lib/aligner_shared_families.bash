# Shared part of the benchmarks on the large families of
# shared/data/large_families (aligner_large_families.sh,
# aligner_family_growth.sh); sourced, not run. Without the folder the
# sourcing script ends, measuring nothing.
# After sourcing: $bin (ZV_BIN), $here (bench/), $data (ZV_LARGE_FAMILIES,
# else shared/data/large_families beside the checkout) and the working folder
# $work (the current folder, removed at exit; HOME and TMP_4_ZORVAK point
# inside it).
bin=${ZV_BIN:?ZV_BIN must point at the release bin folder}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
data=${ZV_LARGE_FAMILIES:-$(cd "$here/../.." && pwd)/shared/data/large_families}
if [ ! -d "$data" ]; then
  echo "no folder $data (set ZV_LARGE_FAMILIES): nothing measured"
  exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" TMP_4_ZORVAK="$work/tmp/"
mkdir -p "$HOME" "$work/tmp"
cd "$work"
