#!/usr/bin/env bash
# Aligner file reading: vfgets over one-line files of 25 and 50 MB (linear
# time: the second takes about twice the first) and token_is_in_file over a
# 1 GB file against grep -c on the same file, as a ratio.
set -euo pipefail
bin=${ZV_BIN:?ZV_BIN must point at the release bin folder}
work=$(mktemp -d "${TMPDIR:-/tmp}/zv_bench_files.XXXXXX")
trap 'rm -rf "$work"' EXIT

now() { date +%s.%N; }

head -c 25000000 /dev/zero | tr '\0' 'A' > "$work/line25"
head -c 50000000 /dev/zero | tr '\0' 'A' > "$work/line50"
read -r t25 n25 < <("$bin/zv_bench_files" vfgets "$work/line25")
read -r t50 n50 < <("$bin/zv_bench_files" vfgets "$work/line50")
echo "vfgets 25 MB one line: ${t25} s (${n25} chars)"
echo "vfgets 50 MB one line: ${t50} s (${n50} chars)"
awk -v a="$t25" -v b="$t50" 'BEGIN { if (a > 0) printf "vfgets 50 MB / 25 MB time ratio: %.2f (2 = linear)\n", b / a }'

# 1 GB of sequence-like lines; the token is absent, so both read everything
{ yes 'ACDEFGHIKLMNPQRSTVWYACDEFGHIKLMNPQRSTVWYACDEFGHIKLMNPQRSTVWY sp|P12345|ZV_TEST 0.5' || true; } \
  | head -c 1000000000 > "$work/big"
read -r tz found < <("$bin/zv_bench_files" token "$work/big" "NOT_THERE_TOKEN")
t0=$(now)
grep -c NOT_THERE_TOKEN "$work/big" > /dev/null || true
t1=$(now)
tg=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }')
echo "token_is_in_file 1 GB: ${tz} s (found ${found})"
echo "grep -c 1 GB:          ${tg} s"
awk -v a="$tz" -v b="$tg" 'BEGIN { if (b > 0) printf "token_is_in_file / grep -c time ratio: %.2f\n", a / b }'
