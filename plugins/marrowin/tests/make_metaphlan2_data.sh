#!/usr/bin/env bash
# Builds a tiny MetaPhlAn2 database and reads for the plug-in's tests.
#   make_metaphlan2_data.sh OUT
# OUT/db/mpa_test.pkl, mpa_test.*.bt2  four markers cut from the lambda phage
#                                      genome and two of a made-up clade
# OUT/reads/S.fq, S.fa                 2000 lambda reads (FASTQ and FASTA)
# OUT/reads/P_1.fq, P_2.fq             1000 read pairs
# Needs bowtie2 and the example reference and reads of bowtie2-examples.
set -euo pipefail
out=${1:?usage: make_metaphlan2_data.sh OUT}
examples=/usr/share/doc/bowtie2/examples
lambda=$examples/reference/lambda_virus.fa.gz
for f in "$lambda" "$examples/reads/reads_1.fq.gz" "$examples/reads/reads_2.fq.gz"; do
  [ -r "$f" ] || { echo "make_metaphlan2_data: missing $f" >&2; exit 1; }
done
command -v bowtie2-build >/dev/null || { echo "make_metaphlan2_data: bowtie2 not installed" >&2; exit 1; }

rm -rf "$out"
mkdir -p "$out/db" "$out/reads"

/usr/bin/python3 - "$lambda" "$out/markers.fa" "$out/db/mpa_test.pkl" <<'PY'
import bz2, gzip, pickle, random, sys
genome = "".join(l.strip() for l in gzip.open(sys.argv[1], "rt") if not l.startswith(">"))
lam = "k__Viruses|p__Viruses_noname|c__Viruses_noname|o__Caudovirales|f__Siphoviridae|g__Lambdalikevirus|s__Enterobacteria_phage_lambda"
made = "k__Bacteria|p__Madeupota|c__Madeupia|o__Madeupales|f__Madeupaceae|g__Madeupus|s__Madeupus_testis"
rng = random.Random(7)
seqs = [("lambda_m%d" % i, lam, genome[s:s + 800]) for i, s in enumerate((2000, 12000, 24000, 36000), 1)]
seqs += [("madeup_m%d" % i, made, "".join(rng.choice("ACGT") for _ in range(800))) for i in (1, 2)]
with open(sys.argv[2], "w") as f:
    for name, _, seq in seqs:
        f.write(">%s\n%s\n" % (name, seq))
markers = {name: {"clade": taxon.split("|")[-1], "taxon": taxon, "len": len(seq)} for name, taxon, seq in seqs}
with bz2.open(sys.argv[3], "wb") as f:
    pickle.dump({"markers": markers}, f)
PY
bowtie2-build -q "$out/markers.fa" "$out/db/mpa_test" >"$out/build.log" 2>&1 || { cat "$out/build.log" >&2; exit 1; }

zcat "$examples/reads/reads_1.fq.gz" | awk 'NR <= 8000' > "$out/reads/S.fq"
awk 'NR % 4 == 1 { print ">" substr($0, 2) } NR % 4 == 2 { print }' "$out/reads/S.fq" > "$out/reads/S.fa"
zcat "$examples/reads/reads_1.fq.gz" | awk 'NR <= 4000' > "$out/reads/P_1.fq"
zcat "$examples/reads/reads_2.fq.gz" | awk 'NR <= 4000' > "$out/reads/P_2.fq"
echo "make_metaphlan2_data: database and reads in $out"
