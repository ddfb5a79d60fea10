#!/usr/bin/env bash
# Aligner process tree: vvfork + vwait (with lock files and collection) per
# second, and safe_system("true") per second against /bin/sh -c true run by
# a plain fork and exec.
set -euo pipefail
bin=${ZV_BIN:?ZV_BIN must point at the release bin folder}
work=$(mktemp -d "${TMPDIR:-/tmp}/zv_bench_process.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/home" "$work/tmp"
export HOME_4_ZORVAK="$work/home" TMP_4_ZORVAK="$work/tmp"
unset LOCKDIR_4_ZORVAK UNIQUE_DIR_4_ZORVAK DEBUG_TMP_FILE DEBUG_LOCK
n=${ZV_BENCH_PROCESS_N:-2000}
rate() { awk -v t="$1" -v n="$2" 'BEGIN { if (t > 0) printf "%.0f", n / t; else print "inf" }'; }
read -r tf nf < <(cd "$work" && "$bin/zv_bench_process" fork "$n")
read -r ts ns < <(cd "$work" && "$bin/zv_bench_process" system "$n")
read -r th nh < <(cd "$work" && "$bin/zv_bench_process" sh "$n")
echo "vvfork + vwait:          $(rate "$tf" "$nf") forks/s (${nf} in ${tf} s)"
echo "safe_system(\"true\"):     $(rate "$ts" "$ns") commands/s (${ns} in ${ts} s)"
echo "/bin/sh -c true (plain): $(rate "$th" "$nh") commands/s (${nh} in ${th} s)"
awk -v a="$ts" -v b="$th" 'BEGIN { if (b > 0) printf "safe_system / plain shell time ratio: %.2f\n", a / b }'
