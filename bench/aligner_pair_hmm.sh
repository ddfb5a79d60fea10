#!/usr/bin/env bash
# Pair hidden Markov model posteriors ("proba_pair") on protein pairs of 300
# and 1,000 residues: time per pair, dynamic-programming cells per second,
# peak accounted memory and peak resident size (one child process per case).
set -euo pipefail
bin=${ZV_BIN:?ZV_BIN must point at the release bin folder}
"$bin/zv_bench_pair_hmm" "$@"
