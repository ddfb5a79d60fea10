#!/usr/bin/env bash
# vesk benchmark: simulated Sanger-like reads of 700 bases at 8x coverage.
# Prints, per set, the elapsed time at which each stage line of the
# information file appeared, the total time and the peak memory.
#   ZV_BIN      folder of the built programs (bench/run.sh sets it)
#   VESK_SIZES  read counts to run (default "5000 20000")
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin=${ZV_BIN:-$top/build/release/bin}
sizes=${VESK_SIZES:-"5000 20000"}
work=$(mktemp -d "${TMPDIR:-/tmp}/vesk_bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

for n in $sizes; do
  genome=$(( n * 700 / 8 ))
  /usr/bin/python3 "$top/tools/vesk/tests/make_reads.py" "$work/r$n" --genome "$genome" --coverage 8 \
    --minlen 700 --maxlen 700 --seed 11 --mates --chimeras 2 >/dev/null
  reads="$work/r$n.fa"
  /usr/bin/python3 - "$bin/vesk" "$reads" <<'PY'
import subprocess, sys, time, os, resource, threading
prog, reads = sys.argv[1], sys.argv[2]
info = reads + ".b.info"
stages = ["clipping done", "ComputeOverlap done", "IdentifyChimeras done", "RemovePoorOverlaps done",
          "ASSEM done", "ComputDistForContigs done", "CheckConst done", "PresentLayout done"]
seen = {}
t0 = time.time()
p = subprocess.Popen([prog, reads, "-x", "b"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
def watch_stdout():
    for line in p.stdout:
        if line.startswith("Number of segment pairs") and "clipping done" not in seen:
            seen["clipping done"] = time.time() - t0
threading.Thread(target=watch_stdout, daemon=True).start()
def scan():
    try:
        with open(info) as f:
            text = f.read()
    except OSError:
        return
    for s in stages:
        if s not in seen and s + "\n" in text:
            seen[s] = time.time() - t0
while p.poll() is None:
    scan()
    time.sleep(0.05)
total = time.time() - t0
scan()
peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024.0
nreads = sum(1 for line in open(reads) if line.startswith(">"))
print("vesk reads=%d exit=%d total=%.1fs peak=%.0fMB" % (nreads, p.returncode, total, peak))
prev = 0.0
for s in stages:
    if s in seen:
        print("  %-26s at %7.1fs (stage %6.1fs)" % (s, seen[s], seen[s] - prev))
        prev = seen[s]
PY
done
