#!/usr/bin/env bash
# Aligner benchmarks: accounted memory layer against plain malloc/free.
set -euo pipefail
bin=${ZV_BIN:?ZV_BIN must point at the release bin folder}
"$bin/zv_bench_memory"
