#!/usr/bin/env bash
# Writing the HTML and PDF score views of a run on a 200 x 1,000 alignment
# (time and output size; the PDF goes through ps2pdf).
set -euo pipefail
bin=${ZV_BIN:?ZV_BIN must point at the release bin folder}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export UNIQUE_DIR_4_ZORVAK="$work"
"$bin/zv_bench_colors" "$work" 200 1000 | while read -r format seconds bytes; do
  awk -v f="$format" -v s="$seconds" -v b="$bytes" 'BEGIN {
    printf "score view %-5s 200 x 1000: %7.3f s  %8.1f kB\n", f, s, b / 1000 }'
done
