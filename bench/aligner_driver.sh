#!/usr/bin/env bash
# Start-up cost of "zorvak -version" (wall time and peak memory) against /bin/true.
set -euo pipefail
bin=${ZV_BIN:?ZV_BIN must point at the release bin folder}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" TMP_4_ZORVAK="$work/tmp/"
mkdir -p "$HOME" "$TMP_4_ZORVAK"
runs=200

# seconds for $runs runs of the command
wall() {
  local t0 t1
  t0=$(date +%s.%N)
  for ((i = 0; i < runs; i++)); do "$@" > /dev/null; done
  t1=$(date +%s.%N)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f", b - a }'
}

# peak resident set in kB (GNU time when present, else the kernel's count of the child)
peak() {
  if [ -x /usr/bin/time ]; then
    /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1
  else
    /usr/bin/python3 -c 'import resource, subprocess, sys
subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)' "$@"
  fi
}

"$bin/zorvak" -version > /dev/null  # per-user folders made once
z_wall=$(wall "$bin/zorvak" -version)
t_wall=$(wall /bin/true)
z_mem=$(peak "$bin/zorvak" -version)
t_mem=$(peak /bin/true)
awk -v zw="$z_wall" -v tw="$t_wall" -v zm="$z_mem" -v tm="$t_mem" -v n="$runs" 'BEGIN {
  printf "zorvak -version: %.2f ms per run, peak %d kB\n", 1000 * zw / n, zm
  printf "/bin/true:       %.2f ms per run, peak %d kB\n", 1000 * tw / n, tm
  printf "ratio wall time: %.1f\n", (tw > 0 ? zw / tw : 0)
  printf "ratio peak mem:  %.1f\n", (tm > 0 ? zm / tm : 0)
}'
