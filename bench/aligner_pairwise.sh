#!/usr/bin/env bash
# Pairwise engines: Gotoh and Myers-Miller on related protein pairs of 300,
# 1,000 and 5,000 residues (time, DP cells per second, peak accounted memory
# and peak resident size, one child process per case), against the same
# alignment by EMBOSS needle (time ratio).
set -euo pipefail
bin=${ZV_BIN:?ZV_BIN must point at the release bin folder}
"$bin/zv_bench_pairwise" "$@"
