#!/usr/bin/env bash
# Writing a 10,000 x 5,000 alignment as clustal, msf and fasta against cat of
# a file of the same size.
set -euo pipefail
bin=${ZV_BIN:?ZV_BIN must point at the release bin folder}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export UNIQUE_DIR_4_ZORVAK="$work"
"$bin/zv_bench_writers" "$work" 10000 5000 > "$work/figures"
while read -r format seconds bytes; do
  head -c "$bytes" /dev/zero > "$work/same_size"
  cat "$work/same_size" > /dev/null  # warm the page cache
  t0=$(date +%s.%N)
  cat "$work/same_size" > "$work/copy"
  t1=$(date +%s.%N)
  rm -f "$work/same_size" "$work/copy"
  awk -v f="$format" -v s="$seconds" -v b="$bytes" -v t0="$t0" -v t1="$t1" 'BEGIN {
    c = t1 - t0
    printf "%-12s %8.3f s  %6.1f MB  %7.1f MB/s   cat of same size: %.3f s (%.1f MB/s)\n",
      f, s, b / 1e6, (s > 0 ? b / 1e6 / s : 0), c, (c > 0 ? b / 1e6 / c : 0)
  }'
done < "$work/figures"
