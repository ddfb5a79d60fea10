#!/usr/bin/env bash
# Residue-pair library: entries added per second and bytes per stored pair
# for 100, 200 and 400 sequences of 300 residues (all pairs of a random
# alignment), dump plus undump speed against fwrite of the same integers,
# and library production through an outside aligner.
set -euo pipefail
bin=${ZV_BIN:?ZV_BIN must point at the release bin folder}
"$bin/zv_bench_library" 100 200 400
# Consistency: column-cost evaluations per second (1x1, 10x10, 100x100 rows
# of a 200-sequence library), relaxation at 1 and 8 processes, the triplet
# evaluation of a 100 x 300 alignment at 1 and 8 processes.
"$bin/zv_bench_consistency"
# Library production: 50 sequences of 300 residues through clustalo pairs
# at 1 and 8 processes (wall time, share of handing entries back).
"$bin/zv_bench_jobs" 50
