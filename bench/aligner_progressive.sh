#!/usr/bin/env bash
# Progressive alignment alone (library and guide tree given): simulated
# protein families of 50, 200 and 500 sequences of about 300 residues merged
# along the tree with linked_pair_wise, at 1 and 8 processors (time, peak
# resident size of the run and of its forked children, forks, and whether
# the rows equal those of the single-processor run).
set -euo pipefail
bin=${ZV_BIN:?ZV_BIN must point at the release bin folder}
"$bin/zv_bench_progressive" "$@"
