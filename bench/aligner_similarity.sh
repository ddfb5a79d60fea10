#!/usr/bin/env bash
# Similarity measures: the all-pairs similarity matrix of 1,000 aligned
# sequences of 300 residues (column counting, grouped measure, identity
# distance) against plain identity loops over the same pairs, as ratios,
# with the peak memory.
set -euo pipefail
bin=${ZV_BIN:?ZV_BIN must point at the release bin folder}
"$bin/zv_bench_similarity" 1000 300
