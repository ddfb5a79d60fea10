#!/usr/bin/env bash
# DNA translation: 100 MB of DNA translated in frame 1 by translate_dna_seq
# and by Biopython's translate on the same FASTA file; times, speeds and
# whether both give the same proteins.
set -euo pipefail
bin=${ZV_BIN:?ZV_BIN must point at the release bin folder}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export UNIQUE_DIR_4_ZORVAK="$work"
fasta="$work/dna.fasta"
# 100 records of 999,999 nucleotides (whole codons), 60 per line
/usr/bin/python3 - "$fasta" <<'PY'
import random, sys
random.seed(38)
table = bytes.maketrans(bytes(range(256)), b"ACGT" * 64)
with open(sys.argv[1], "w") as f:
    for r in range(100):
        s = random.randbytes(999999).translate(table).decode()
        f.write(">dna%d\n" % r)
        f.write("\n".join(s[i:i + 60] for i in range(0, len(s), 60)) + "\n")
PY
cat "$fasta" > /dev/null  # warm the page cache for both readers
read -r ours ours_read nt records < <("$bin/zv_bench_translate" "$fasta" "$work/ours.txt")
read -r bio bio_read < <(/usr/bin/python3 - "$fasta" "$work/bio.txt" <<'PY'
import sys, time, warnings
from Bio import SeqIO
warnings.simplefilter("ignore")
t0 = time.perf_counter()
records = [r.seq for r in SeqIO.parse(sys.argv[1], "fasta")]
t1 = time.perf_counter()
proteins = [str(s.translate()) for s in records]
t2 = time.perf_counter()
with open(sys.argv[2], "w") as f:
    for p in proteins:
        f.write(p + "\n")
print("%.3f %.3f" % (t2 - t1, t1 - t0))
PY
)
same=no
cmp -s "$work/ours.txt" "$work/bio.txt" && same=yes
awk -v o="$ours" -v orr="$ours_read" -v b="$bio" -v br="$bio_read" -v nt="$nt" -v n="$records" -v same="$same" 'BEGIN {
  mb = nt / 1e6
  printf "DNA: %d records, %.1f MB of nucleotides\n", n, mb
  printf "translate_dna_seq (frame 1):   %.3f s  (%.0f MB/s; reading the file %.3f s)\n", o, (o > 0 ? mb / o : 0), orr
  printf "Biopython Seq.translate:       %.3f s  (%.0f MB/s; SeqIO reading %.3f s)\n", b, (b > 0 ? mb / b : 0), br
  printf "ratio Biopython / ours:        %.1f\n", (o > 0 ? b / o : 0)
  printf "same proteins:                 %s\n", same
}'
