#!/usr/bin/env bash
# Tree comparison: tree_cmp on two random trees of 2,000 leaves and the node
# support of a reference over a list of 1,000 trees (time, peak accounted
# memory, peak resident size; one child process per case).
set -euo pipefail
bin=${ZV_BIN:?ZV_BIN must point at the release bin folder}
"$bin/zv_bench_tree_cmp" "$@"
