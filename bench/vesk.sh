#!/usr/bin/env bash
# vesk benchmark: simulated Sanger-like reads of 700 bases at 8x coverage
# with mate pairs (cloneN.f / cloneN.r, 1500-3500 bases apart), vector-screened
# (shared vector ends would make every vector read a candidate partner of
# every other). For each set it prints:
#   - vesk (after vesk_mates): the time at which each stage line of the
#     information file appeared (the layout is "Show done"), total time and
#     peak memory;
#   - the same run with the layout aligned over whole windows
#     (VESK_LAYOUT_FULL=1, the reference of its band): time ratio, layout
#     ratio, and whether contigs and ACE files are identical;
#   - contig count, N50 (contigs of 500 bases or more), identity to the genome
#     and genome covered (minimap2);
#   - the same for MIRA (mira-assembler, Sanger reads with qualities) when it is
#     installed, and vesk/MIRA ratios.
#   ZV_BIN      folder of the built programs (bench/run.sh sets it)
#   VESK_SIZES  read counts to run (default "5000 20000 50000")
#   VESK_MIRA   set to 0 to skip MIRA
#   VESK_FULL   set to 0 to skip the whole-window layout run
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin=$(cd "${ZV_BIN:-$top/build/release/bin}" && pwd)
sizes=${VESK_SIZES:-"5000 20000 50000"}
work=$(mktemp -d "${TMPDIR:-/tmp}/vesk_bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
mira_ok=0
if [ "${VESK_MIRA:-1}" != 0 ] && command -v mira >/dev/null 2>&1; then mira_ok=1; fi

for n in $sizes; do
  genome=$(( n * 700 / 8 ))
  d="$work/s$n"
  mkdir -p "$d"
  /usr/bin/python3 "$top/tools/vesk/tests/make_reads.py" "$d/r" --genome "$genome" --coverage 8 \
    --minlen 700 --maxlen 700 --seed 11 --mates --chimeras 2 --vector 0 --polya 0.02 >/dev/null
  (cd "$d" && "$bin/vesk_mates" r.fa 1000 5000)
  if [ "$mira_ok" = 1 ]; then
    mkdir -p "$d/mira"
    cp "$d/r.fa" "$d/mira/reads.fasta"
    cp "$d/r.fa.qual" "$d/mira/reads.fasta.qual"
    printf 'project = mb\njob = genome,denovo,accurate\nparameters = -GE:not=2\nreadgroup = sim\ntechnology = sanger\ndata = reads.fasta\n' \
      > "$d/mira/manifest.conf"
  fi
  /usr/bin/python3 - "$bin/vesk" "$d" "$mira_ok" "${VESK_FULL:-1}" <<'PY'
import filecmp, glob, os, subprocess, sys, threading, time
prog, d, mira_ok, full_ok = sys.argv[1], sys.argv[2], sys.argv[3] == "1", sys.argv[4] != "0"
reads = os.path.join(d, "r.fa")
genome = os.path.join(d, "r.genome.fa")
stages = ["clipping done", "ComputeOverlap done", "IdentifyChimeras done", "RemovePoorOverlaps done",
          "ASSEM done", "ComputDistForContigs done", "CheckConst done", "PresentLayout done", "Show done"]

def timed(cmd, cwd, on_stdout=None, env=None):
    """Runs cmd under /usr/bin/time; returns (status, seconds, peak MB)."""
    tf = os.path.join(d, "time.txt")
    p = subprocess.Popen(["/usr/bin/time", "-f", "%e %M", "-o", tf] + cmd, cwd=cwd, env=env,
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    t0 = time.time()
    if on_stdout:
        threading.Thread(target=on_stdout, args=(p, t0), daemon=True).start()
    return p, t0, tf

def finish(p, tf):
    p.wait()
    sec, kb = open(tf).read().split()[-2:]
    return p.returncode, float(sec), int(kb) / 1024.0

def lengths(fa):
    out, n = [], None
    for line in open(fa):
        if line.startswith(">"):
            if n is not None: out.append(n)
            n = 0
        else:
            n += len(line.strip())
    if n is not None: out.append(n)
    return out

def n50(ls):
    ls = sorted((x for x in ls if x >= 500), reverse=True)
    half, acc = sum(ls) / 2.0, 0
    for x in ls:
        acc += x
        if acc >= half: return x
    return 0

def quality(fa):
    r = subprocess.run(["minimap2", "-c", "--secondary=no", genome, fa], capture_output=True, text=True)
    m = b = 0; spans = []; glen = 1
    for line in r.stdout.splitlines():
        f = line.split("\t")
        m += int(f[9]); b += int(f[10]); spans.append((int(f[7]), int(f[8]))); glen = int(f[6])
    spans.sort(); cov = end = 0
    for s, e in spans:
        if e <= end: continue
        cov += e - max(s, end); end = e
    return (m / b if b else 0.0), cov / glen

nreads = sum(1 for line in open(reads) if line.startswith(">"))

def run_vesk(prefix, env=None):
    """One vesk run; returns (status, seconds, peak MB, stage times)."""
    seen = {}
    def watch(p, t0):
        for line in p.stdout:
            if line.startswith("Number of segment pairs") and "clipping done" not in seen:
                seen["clipping done"] = time.time() - t0
    p, t0, tf = timed([prog, "r.fa", "-x", prefix], d, watch, env)
    info = os.path.join(d, "r.fa.%s.info" % prefix)
    # written under a hidden temporary name until the run ends
    partial = os.path.join(d, ".r.fa.%s.info.*.tmp*" % prefix)
    while p.poll() is None:
        try:
            text = "".join(open(f).read() for f in glob.glob(partial))
            for s in stages:
                if s not in seen and s + "\n" in text: seen[s] = time.time() - t0
        except OSError:
            pass
        time.sleep(0.05)
    rc, sec, mem = finish(p, tf)
    text = open(info).read()
    for s in stages:
        if s not in seen and s + "\n" in text: seen[s] = sec
    return rc, sec, mem, seen

def layout_time(seen):
    return seen.get("Show done", 0.0) - seen.get("PresentLayout done", 0.0)

rc, vsec, vmem, seen = run_vesk("b")
vl = lengths(os.path.join(d, "r.fa.b.contigs"))
vid, vcov = quality(os.path.join(d, "r.fa.b.contigs"))
print("reads=%d  vesk: exit=%d time=%.1fs peak=%.0fMB contigs=%d N50=%d identity=%.4f covered=%.4f"
      % (nreads, rc, vsec, vmem, len(vl), n50(vl), vid, vcov))
prev = 0.0
for s in stages:
    if s in seen:
        print("    %-26s at %7.1fs (stage %6.1fs)" % (s, seen[s], seen[s] - prev)); prev = seen[s]
if full_ok:
    env = dict(os.environ, VESK_LAYOUT_FULL="1")
    frc, fsec, fmem, fseen = run_vesk("f", env)
    fl = lengths(os.path.join(d, "r.fa.f.contigs"))
    fid, fcov = quality(os.path.join(d, "r.fa.f.contigs"))
    same = lambda ext: filecmp.cmp(os.path.join(d, "r.fa.b." + ext), os.path.join(d, "r.fa.f." + ext), shallow=False)
    print("  whole-window layout: exit=%d time=%.1fs layout=%.1fs contigs=%d identity=%.4f covered=%.4f"
          % (frc, fsec, layout_time(fseen), len(fl), fid, fcov))
    print("  banded/whole: time %.2fx faster, layout %.2fx faster; contigs %s, ACE %s"
          % (fsec / vsec if vsec else 0, layout_time(fseen) / layout_time(seen) if layout_time(seen) else 0,
             "identical" if same("contigs") else "DIFFER", "identical" if same("ace") else "DIFFER"))
if mira_ok:
    md = os.path.join(d, "mira")
    p, t0, tf = timed(["mira", "manifest.conf"], md)
    p.stdout.read()
    rc, msec, mmem = finish(p, tf)
    res = os.path.join(md, "mb_assembly", "mb_d_results", "mb_out.unpadded.fasta")
    if rc == 0 and os.path.exists(res):
        ml = lengths(res)
        mid, mcov = quality(res)
        print("             MIRA: exit=%d time=%.1fs peak=%.0fMB contigs=%d N50=%d identity=%.4f covered=%.4f"
              % (rc, msec, mmem, len(ml), n50(ml), mid, mcov))
        print("             vesk/MIRA: time %.2f  peak %.2f  N50 %.2f  identity %.4f  covered %.3f"
              % (vsec / msec, vmem / mmem, (n50(vl) / n50(ml)) if n50(ml) else 0, vid / mid if mid else 0,
                 vcov / mcov if mcov else 0))
    else:
        print("             MIRA: exit=%d, no result" % rc)
else:
    print("             MIRA: skipped (mira-assembler not installed, or VESK_MIRA=0)")
PY
done
