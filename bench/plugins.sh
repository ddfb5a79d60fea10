#!/usr/bin/env bash
# Classification plug-in benchmarks: loading a generated NCBI-layout taxonomy.
# Needs $ZV_BIN (build/release/bin) with zqrun and ../lib/libtaxasort.so.
set -euo pipefail
bin=${ZV_BIN:?set ZV_BIN to the release bin folder}
lib=$(cd "$bin/../lib" && pwd)/libtaxasort.so
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
nodes=${ZV_BENCH_TAXA:-2500000}

tax="$work/data/ngs_classification/taxonomy"
mkdir -p "$tax"
# Ten children per taxon: ids 2..N hang below (id-2)/10+1, ranks by depth.
awk -v n="$nodes" -v nodes="$tax/nodes.dmp" -v names="$tax/names.dmp" 'BEGIN {
  split("no rank,superkingdom,phylum,class,order,family,genus,species", rank, ",");
  depth[1] = 1;
  printf "1\t|\t1\t|\tno rank\t|\t\t|\t8\t|\t0\t|\t1\t|\t0\t|\t0\t|\t0\t|\t0\t|\t0\t|\t\t|\n" > nodes;
  printf "1\t|\troot\t|\t\t|\tscientific name\t|\n" > names;
  for (i = 2; i <= n; i++) {
    p = int((i - 2) / 10) + 1; d = depth[p] + 1; if (d > 8) d = 8; depth[i] = d;
    printf "%d\t|\t%d\t|\t%s\t|\t\t|\t0\t|\t1\t|\t11\t|\t1\t|\t0\t|\t1\t|\t0\t|\t0\t|\t\t|\n", i, p, rank[d] > nodes;
    printf "%d\t|\tGenerated taxon %d\t|\t\t|\tscientific name\t|\n", i, i > names;
    printf "%d\t|\tsynonym of %d\t|\t\t|\tsynonym\t|\n", i, i > names;
  }
}'

echo "taxonomy load: $nodes nodes ($(du -sh "$tax" | cut -f1) of dump files)"
/usr/bin/time -f "  time %e s, peak memory %M KB" \
  "$bin/zqrun" --plugin "$lib" --data-dir "$work/data" --work-dir "$work" --list >/dev/null
