#!/usr/bin/env bash
# Sets up, builds the release tree and runs the main jobs on the bundled examples.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/setup.sh" release
bin="$top/build/release/bin"
work="$top/build/example"
rm -rf "$work" && mkdir -p "$work"

echo "== zorvak"
"$bin/zorvak" -version
echo "== zorvak: the bundled proteins aligned (outputs in $work)"
cp "$top/aligner/driver/tests/data/three.fa" "$work/"
(cd "$work" && "$bin/zorvak" three.fa -quiet stdout >/dev/null && cat three.aln && ls "$work"/three.*)
echo "== zorvak -other_pg seq_reformat: a FASTA alignment written as Clustal and MSF"
(cd "$work" && "$bin/zorvak" -other_pg seq_reformat \
   -in "$top/aligner/reformat/tests/data/aln.fasta_aln" -output clustal_aln &&
 "$bin/zorvak" -other_pg seq_reformat \
   -in "$top/aligner/reformat/tests/data/aln.fasta_aln" -output msf_aln -out example.msf &&
 head -5 example.msf)

echo "== vesk_mates and vesk on 248 simulated reads of a 20 kb genome"
cp "$top"/tools/vesk/tests/data/sim.fa "$top"/tools/vesk/tests/data/sim.fa.qual "$work/"
(cd "$work" && "$bin/vesk_mates" sim.fa 1000 5000 && "$bin/vesk" sim.fa -x ex >/dev/null)
grep -c '>' "$work/sim.fa.ex.contigs" | sed 's/^/contigs: /'
ls "$work"/sim.fa.*

echo "== quorix on an ensemble of three classifiers"
"$bin/quorix" -i "$top/tools/quorix/tests/data/ensemble/good.1.csv" \
  -d "$top/tools/quorix/tests/data/taxonomy/good" -p "$work/example" -n 2
cat "$work/example_QUORIX_Details.txt"

echo "== workflow: three classifications -> ensemble -> quorix-classify -> report"
wf="$work/ensemble.wf"
: > "$wf"
for i in 1 2 3; do
  printf 'element t%s classification-table\nt%s.url-in = %s\nt%s.reads-url = %s\n' \
    "$i" "$i" "$top/plugins/ballotin/tests/data/class/tool_$i.tsv" "$i" "$work/sample.fastq" >> "$wf"
done
cat >> "$wf" <<'WF'
element ens ensemble-classification
ens.number-tools = 3
element q quorix-classify
element rep classification-report
link t1.out -> ens.tax-data1 in=tax-data
link t2.out -> ens.tax-data2 in=tax-data
link t3.out -> ens.tax-data3 in=tax-data
link ens.out -> q.in
link q.out -> rep.in
WF
mkdir -p "$work/wf"
ZQ_TMP_DIR="$work/wf/tmp" "$bin/zqrun" --plugin "$top/build/release/lib/libtaxasort.so" \
  --plugin "$top/build/release/lib/libballotin.so" \
  --data-dir "$top/plugins/taxasort/tests/data" --work-dir "$work/wf" "$wf"
cut -f1-6 "$work/wf/Classification_Report/sample_QUORIX_report.txt" | head -8
