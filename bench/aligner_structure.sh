#!/usr/bin/env bash
# Structure analyses: the RNA fold library on 1,000 to 5,000 bases, and
# "zorvak -other_pg qarex" (iRMSD/QAREX report) on 20 generated chains of 300
# residues (a wide coil with noise), with its time and peak resident size.
set -euo pipefail
bin=${ZV_BIN:?ZV_BIN must point at the release bin folder}
"$bin/zv_bench_structure" "$@"

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir -p "$dir/home" "$dir/tmp" "$dir/work"
/usr/bin/python3 - "$bin/zorvak" "$dir" <<'PY'
import os, resource, subprocess, sys, time
import numpy as np
zorvak, top = sys.argv[1], sys.argv[2]
work = os.path.join(top, "work")
rng = np.random.default_rng(7)
names = "ACDEFGHIKLMNPQRSTVWY"
three = ["ALA", "CYS", "ASP", "GLU", "PHE", "GLY", "HIS", "ILE", "LYS", "LEU", "MET", "ASN", "PRO", "GLN",
         "ARG", "SER", "THR", "VAL", "TRP", "TYR"]
n = 300
idx = rng.integers(0, 20, n)
seq = "".join(names[i] for i in idx)
a = np.radians(40.0) * np.arange(n)
base = np.stack([5.5 * np.cos(a), 5.5 * np.sin(a), 0.6 * np.arange(n)], axis=1)
with open(os.path.join(work, "chains.fa"), "w") as aln:
    for c in range(20):
        p = base + rng.uniform(-0.8, 0.8, base.shape)
        with open(os.path.join(work, "c%02d.pdb" % c), "w") as f:
            f.write("HEADER    GENERATED CHAIN                         01-JAN-00   1ZVS\n")
            for i, (x, y, z) in enumerate(p):
                f.write("ATOM  %5d  CA  %3s A%4d    %8.3f%8.3f%8.3f  1.00  0.00           C\n"
                        % (i + 1, three[idx[i]], i + 1, x, y, z))
        aln.write(">c%02d\n%s\n" % (c, seq))
env = dict(os.environ, HOME=os.path.join(top, "home"), TMP_4_ZORVAK=os.path.join(top, "tmp") + "/")
t0 = time.monotonic()
r = subprocess.run([zorvak, "-other_pg", "qarex", "-aln", "chains.fa", "-qarex_outfile", "report", "-quiet",
                    "/dev/null"], cwd=work, env=env, capture_output=True, text=True)
seconds = time.monotonic() - t0
if r.returncode != 0:
    sys.exit(r.stderr)
rss = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024.0
total = [l.split()[-2] for l in open(os.path.join(work, "report")) if "TOTAL     iRMSD" in l]
print("qarex on 20 chains of 300 residues: %.2f s, peak RSS %.1f MB, TOTAL iRMSD %s A" % (seconds, rss, total[0]))
PY
