#!/usr/bin/env bash
# Banded alignment against the full Gotoh engine on related protein pairs of
# 1,000 and 5,000 residues: time, column-cost cells and cells per second.
set -euo pipefail
bin=${ZV_BIN:?ZV_BIN must point at the release bin folder}
"$bin/zv_bench_banded" "$@"
