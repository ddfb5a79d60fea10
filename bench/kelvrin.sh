#!/usr/bin/env bash
# Kraken plug-in overhead: a kraken-classify workflow run by the headless
# runner against kraken run by hand, on the same ~1,000,000 simulated reads
# and the tiny test database. Prints seconds, peak memory and the ratios
# (aim: workflow time within 1.10 of kraken alone).
# Needs $ZV_BIN (build/release/bin) with zqrun and ../lib/libtaxasort.so,
# libkelvrin.so; kraken, jellyfish1 and art_illumina (scripts/packages/kelvrin.txt).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin=${ZV_BIN:?set ZV_BIN to the release bin folder}
lib=$(cd "$bin/../lib" && pwd)
kraken=/usr/lib/kraken/kraken
per=${ZV_BENCH_KRAKEN_READS_PER_GENOME:-333334}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

bash "$top/plugins/kelvrin/tests/make_kraken_data.sh" "$work/data" 10 >/dev/null
for g in lambda herpes human1; do
  art_illumina -ss HS20 -i "$work/data/genomes/$g.fa" -l 100 -c "$per" -rs 11 -na -q -o "$work/s_$g" >/dev/null 2>&1
done
cat "$work"/s_*.fq > "$work/reads.fq"
rm -f "$work"/s_*.fq
reads=$(( $(wc -l < "$work/reads.fq") / 4 ))

# "<seconds> <peak KB>" of one command
measure() {
  /usr/bin/time -f "%e %M" -o "$work/time" "$@" >"$work/out" 2>"$work/err" || {
    echo "command failed: $*" >&2; cat "$work/out" "$work/err" >&2; return 1; }
  cat "$work/time"
}

read -r t_hand m_hand < <(measure perl "$kraken" --db "$work/data/db" --threads 1 --output "$work/hand.txt" \
  --preload "$work/reads.fq")

cat > "$work/classify.wf" <<WF
element src read-urls
src.url-in = $work/reads.fq
element k kraken-classify
k.database = $work/data/db
k.threads = 1
link src.out -> k.in
WF
# The runner finds kraken itself (ZQ_TOOL_TLKIT_KRAKEN, else kraken on PATH);
# the variable makes it run the same script as the run by hand.
flow=$(ZQ_TOOL_TLKIT_KRAKEN="$kraken" measure "$bin/zqrun" --plugin "$lib/libtaxasort.so" \
  --plugin "$lib/libkelvrin.so" --data-dir "$work/data/workbench" --work-dir "$work/run" "$work/classify.wf")
read -r t_flow m_flow <<<"$flow"
grep -F "input reads" "$work/out" | cut -f3

echo "reads: $reads"
echo "kraken by hand:   $t_hand s, peak $m_hand KB"
echo "kraken workflow:  $t_flow s, peak $m_flow KB (runner, plug-ins and result map)"
awk -v a="$t_flow" -v b="$t_hand" -v c="$m_flow" -v d="$m_hand" 'BEGIN {
  printf "time ratio workflow/kraken: %.3f (aim <= 1.10)\n", a / b;
  printf "overhead: %.2f s for %s reads\n", a - b, "'"$reads"'";
  printf "peak memory ratio workflow/kraken: %.2f\n", c / d }'
