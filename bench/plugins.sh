#!/usr/bin/env bash
# Classification plug-in benchmarks, run through the headless runner:
#  1. loading a generated NCBI-layout taxonomy (default 2,500,000 nodes);
#  2. the filter element on 1,000,000 paired FASTQ reads, against cat of the same files;
#  3. the report element on a 1,000,000-read result over the large taxonomy.
# Needs $ZV_BIN (build/release/bin) with zqrun and ../lib/libtaxasort.so.
set -euo pipefail
bin=${ZV_BIN:?set ZV_BIN to the release bin folder}
lib=$(cd "$bin/../lib" && pwd)/libtaxasort.so
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
taxa=${ZV_BENCH_TAXA:-2500000}
reads=${ZV_BENCH_READS:-1000000}

# make_taxonomy <data folder> <nodes>: ten children per taxon, ids 2..N below (id-2)/10+1.
make_taxonomy() {
  local tax="$1/ngs_classification/taxonomy"
  mkdir -p "$tax"
  awk -v n="$2" -v nodes="$tax/nodes.dmp" -v names="$tax/names.dmp" 'BEGIN {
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
}

# seconds and peak kilobytes of one command: "<seconds> <kb>"
measure() {
  if ! /usr/bin/time -f "%e %M" -o "$work/time" "$@" >"$work/out" 2>"$work/err"; then
    echo "  failed: $*" >&2
    tail -5 "$work/err" >&2
  fi
  tail -1 "$work/time"
}

echo "== taxonomy load ($taxa nodes)"
make_taxonomy "$work/big" "$taxa"
read -r secs kb < <(measure "$bin/zqrun" --plugin "$lib" --data-dir "$work/big" --work-dir "$work/w0" --list)
echo "  time $secs s, peak memory $((kb / 1024)) MB (aim: 5 s, 400 MB)"

echo "== filter ($reads paired FASTQ reads, 100 bp)"
make_taxonomy "$work/small" 2000
awk -v n="$reads" -v r1="$work/reads_1.fastq" -v r2="$work/reads_2.fastq" -v cls="$work/cls.tsv" 'BEGIN {
  srand(7);
  s = "ACGTTGCAAGCTTCGATCGGATCCATGCATGCAAGCTTGGCACTGGCCGTCGTTTTACAACGTCGTGACTGGGAAAACCCTGGCGTTACCCAACTTAAT";
  q = s; gsub(/./, "I", q);
  for (i = 1; i <= n; i++) {
    printf "@read%d/1\n%s\n+\n%s\n", i, s, q > r1;
    printf "@read%d/2\n%s\n+\n%s\n", i, s, q > r2;
    printf "read%d/1\t%d\n", i, int(rand() * 2001) > cls;
  }
}'
cat > "$work/filter.txt" <<WF
element reads read-urls
reads.url-in = $work/reads_1.fastq
reads.url-in2 = $work/reads_2.fastq
element cls classification-table
cls.url-in = $work/cls.tsv
element flt classification-filter
flt.sequencing-reads = paired-end
flt.tax-ids = 2;3;4
link reads.out -> flt.in
link cls.out -> flt.in
WF
read -r fsecs fkb < <(measure "$bin/zqrun" --plugin "$lib" --data-dir "$work/small" --work-dir "$work/w1" "$work/filter.txt")
read -r csecs ckb < <(measure sh -c 'cat "$1" "$2" > "$3"' sh "$work/reads_1.fastq" "$work/reads_2.fastq" "$work/cat.out")
awk -v n="$reads" -v f="$fsecs" -v c="$csecs" -v kb="$fkb" 'BEGIN {
  printf "  filter %.2f s (%.0f reads/s, peak %d MB); cat %.2f s (%.0f reads/s); filter/cat time ratio %.1f\n",
    f, n / (f > 0 ? f : 0.01), kb / 1024, c, n / (c > 0 ? c : 0.01), f / (c > 0 ? c : 0.01) }'
rm -f "$work/cat.out" "$work/reads_1.fastq" "$work/reads_2.fastq"
rm -rf "$work/w1"

echo "== report ($reads reads over $taxa taxa)"
awk -v n="$reads" -v t="$taxa" -v cls="$work/big.tsv" 'BEGIN {
  srand(11);
  for (i = 1; i <= n; i++) printf "read%d\t%d\n", i, int(rand() * t) > cls;
}'
cat > "$work/report.txt" <<WF
element cls classification-table
cls.url-in = $work/big.tsv
element rep classification-report
link cls.out -> rep.in
WF
read -r rsecs rkb < <(measure "$bin/zqrun" --plugin "$lib" --data-dir "$work/big" --work-dir "$work/w2" "$work/report.txt")
echo "  time $rsecs s, peak memory $((rkb / 1024)) MB (taxonomy load included), $(($(wc -l < "$work"/w2/Classification_Report/*_report.txt) - 1)) rows"
