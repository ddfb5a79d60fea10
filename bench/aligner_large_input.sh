#!/usr/bin/env bash
# Reading a large input: 100,000, 300,000 and 1,000,000 one-residue
# sequences, read and written back by seq_reformat (the output must equal the
# input), then read by the aligner's input phase (the run stops right after
# it, at the library's memory estimate). Prints wall and CPU seconds and the
# peak memory of each run, and how each grows from 100,000 sequences (a
# linear read grows 3 and 10 times). Then counts the opens of the input in a
# default run on three proteins (strace, when installed).
set -euo pipefail
bin=${ZV_BIN:?ZV_BIN must point at the release bin folder}
top=$(cd "$(dirname "$0")/.." && pwd)
sizes=${ZV_BENCH_SIZES:-"100000 300000 1000000"}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/tmp"
export HOME="$work/home" TMP_4_ZORVAK="$work/tmp"
cd "$work"

# measure NAME COMMAND...: wall seconds, CPU seconds and peak MB into $wall, $cpu, $mb
measure() {
  /usr/bin/time -f "%e %U %S %M" -o time.txt "$@" > out.txt 2> err.txt || true
  read -r wall user sys kb < <(tail -1 time.txt)
  cpu=$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.2f", u + s }')
  mb=$((kb / 1024))
}

declare -A ref_cpu
printf "%-28s %10s %10s %9s %8s\n" "run" "wall s" "CPU s" "peak MB" "CPU x"
for n in $sizes; do
  awk -v n="$n" 'BEGIN { srand(3); split("ACDEFGHIKLMNPQRSTVWY", a, "");
                         for (i = 0; i < n; i++) printf(">s%d\n%s\n", i, a[int(rand() * 20) + 1]) }' > "one_$n.fa"
  measure "$bin/zorvak" -other_pg seq_reformat -in "one_$n.fa" -output fasta_seq
  cmp -s out.txt "one_$n.fa" || { echo "seq_reformat did not write back the $n sequences"; exit 1; }
  ref=${ref_cpu[reformat]:-$cpu}; ref_cpu[reformat]=$ref
  printf "%-28s %10s %10s %9s %8.1f\n" "seq_reformat $n" "$wall" "$cpu" "$mb" \
    "$(awk -v c="$cpu" -v r="$ref" 'BEGIN { print (r > 0 ? c / r : 0) }')"
  measure "$bin/zorvak" "one_$n.fa"
  grep -q "library of $n sequences" err.txt || { echo "the aligner did not read the $n sequences"; tail -5 err.txt; exit 1; }
  ref=${ref_cpu[aligner]:-$cpu}; ref_cpu[aligner]=$ref
  printf "%-28s %10s %10s %9s %8.1f\n" "aligner input phase $n" "$wall" "$cpu" "$mb" \
    "$(awk -v c="$cpu" -v r="$ref" 'BEGIN { print (r > 0 ? c / r : 0) }')"
  rm -f "one_$n.fa"
done

if command -v strace > /dev/null; then
  cp "$top/aligner/driver/tests/data/three.fa" .
  strace -f -q -e trace=openat,open,creat -o trace.txt "$bin/zorvak" three.fa > /dev/null 2>&1 || true
  echo "opens of three.fa in 'zorvak three.fa': $(grep -c '"three.fa"' trace.txt)"
fi

# aln_compare on 5,000 and 20,000 one-residue sequences compared with
# themselves (the default report: total and per sequence, no table by pair):
# wall seconds and peak memory.
for n in ${ZV_BENCH_COMPARE_SIZES:-5000 20000}; do
  awk -v n="$n" 'BEGIN { for (i = 0; i < n; i++) printf(">s%d\nA\n", i) }' > "cmp_$n.fa"
  measure "$bin/zorvak" -other_pg aln_compare -al1 "cmp_$n.fa" -al2 "cmp_$n.fa"
  grep -q "100.0 \[100.0\]" out.txt || { echo "aln_compare did not compare the $n sequences"; tail -5 err.txt; exit 1; }
  printf "%-28s %10s %10s %9s\n" "aln_compare $n" "$wall" "$cpu" "$mb"
  rm -f "cmp_$n.fa"
done
