#!/usr/bin/env bash
# Aligner benchmarks: accounted memory layer against plain malloc/free, then
# alignment declare/free cycles and copy_aln (time and peak accounted memory).
set -euo pipefail
bin=${ZV_BIN:?ZV_BIN must point at the release bin folder}
"$bin/zv_bench_memory"
"$bin/zv_bench_records"
