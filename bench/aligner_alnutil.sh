#!/usr/bin/env bash
# Alignment utilities: name-keyed passes over 50,000 rows (fix_aln_seq,
# reordering, unique names, name look-ups), time per pass and peak memory.
set -euo pipefail
bin=${ZV_BIN:?ZV_BIN must point at the release bin folder}
"$bin/zv_bench_alnutil" 50000
