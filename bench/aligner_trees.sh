#!/usr/bin/env bash
# Guide trees: neighbour joining on 500, 1,000 and 2,000 sequences, slow
# against fast engine (time to build and write the tree, time to read it back,
# peak accounted memory and peak resident size, one child process per case).
set -euo pipefail
bin=${ZV_BIN:?ZV_BIN must point at the release bin folder}
"$bin/zv_bench_trees" "$@"
