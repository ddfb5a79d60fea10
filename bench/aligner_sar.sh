#!/usr/bin/env bash
# Activity (SAR) analyses: or_sar in mode "self" (a greedy two-column scan per
# compound) on a generated family of 500 sequences x 1,000 columns with 500
# compounds; time, combined score and peak resident size.
set -euo pipefail
bin=${ZV_BIN:?ZV_BIN must point at the release bin folder}
"$bin/zv_bench_sar" "$@"
