#!/usr/bin/env bash
# Log-space approximations of the aligner (LOG_ADD, LOG_PLUS_EQUALS, EXP) in
# ns per call, next to the libm forms they approximate.
set -euo pipefail
: "${ZV_BIN:?ZV_BIN must point at the release bin folder}"
"$ZV_BIN/zv_bench_numeric" "$@"
