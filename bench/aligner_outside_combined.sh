#!/usr/bin/env bash
# Accuracy and cost of zorvak combining the outside aligners that Debian
# ships in one library through -method (the method records mafft_msa,
# muscle_msa, clustalo_msa, probcons_msa, kalign_msa and dialigntx_msa),
# without and with the default pair method proba_pair, beside the default
# mode and mafft L-INS-i (mafft --localpair --maxiterate 1000), on the
# BAliBASE examples that Debian ships (kalign's documentation,
# dialign-tx-data) and on families simulated along a random tree (the sets
# of aligner_run_compare.sh; true alignment known). SP and TC come from
# "zorvak -other_pg aln_compare" against the reference; CPU is user +
# system seconds of the run and its children (GNU time); every zorvak run
# uses -n_core 1 (the outside aligners run on one thread each).
# ZV_BENCH_SIZES sets the simulated family sizes (default "50 200"; "none"
# leaves them out); ZV_BENCH_FAMILIES keeps only the named BAliBASE
# families. A failed outside command of a combined run is counted (column
# failed) from the run's "COMMAND FAILED" warnings.
set -euo pipefail
source "$(dirname "$0")/lib/aligner_families.bash"
sizes=${ZV_BENCH_SIZES:-"50 200"}
[ "$sizes" = none ] && sizes=""
six="mafft_msa muscle_msa clustalo_msa probcons_msa kalign_msa dialigntx_msa"
programs=(zorvak combined combined_pair mafft_linsi)

# Simulated families: the generator of aligner_run_compare.sh (a random
# root of 250 residues evolved along a random binary tree with
# substitutions and short indels; seed 1000 + n).
for n in $sizes; do
  /usr/bin/python3 - "$n" "$work/sim$n" <<'PY'
import random, sys
n, out = int(sys.argv[1]), sys.argv[2]
random.seed(1000 + n)
aa = "ACDEFGHIKLMNPQRSTVWY"
root = [(float(i), random.choice(aa)) for i in range(250)]
def evolve(seq, depth):
    s = []
    for k, (cid, r) in enumerate(seq):
        x = random.random()
        if x < 0.015 * depth:
            continue
        s.append((cid, random.choice(aa) if random.random() < 0.12 * depth else r))
        if random.random() < 0.01 * depth:
            nxt = seq[k + 1][0] if k + 1 < len(seq) else cid + 1
            for j in range(random.randint(1, 3)):
                s.append((cid + (nxt - cid) * (j + 1) / 5.0, random.choice(aa)))
    return s
leaves = [root]
while len(leaves) < n:
    p = leaves.pop(random.randrange(len(leaves)))
    leaves += [evolve(p, 1), evolve(p, 1)]
leaves = [evolve(s, 0.5) for s in leaves]
cols = sorted({c for s in leaves for c, _ in s})
index = {c: i for i, c in enumerate(cols)}
with open(out + ".fa", "w") as f, open(out + ".ref", "w") as g:
    for i, s in enumerate(leaves):
        f.write(">s%d\n%s\n" % (i, "".join(r for _, r in s)))
        row = ["-"] * len(cols)
        for c, r in s:
            row[index[c]] = r
        g.write(">s%d\n%s\n" % (i, "".join(row)))
PY
  families+=("sim$n|$work/sim$n.fa|$work/sim$n.ref")
done

# run OUT COMMAND...: prints the CPU seconds of the command (output to OUT)
run() {
  local out=$1
  shift
  /usr/bin/time -f "%U %S" -o "$work/time" "$@" > "$work/stdout" 2> "$work/stderr" || true
  [ -s "$out" ] || cp "$work/stdout" "$out"
  awk '{ printf "%.2f", $1 + $2 }' "$work/time"
}

printf "%-8s %-14s %7s %7s %9s %7s\n" family program SP TC CPU_s failed
for fam in "${families[@]}"; do
  IFS='|' read -r name seqs ref <<< "$fam"
  cd "$work"
  for prog in "${programs[@]}"; do
    out="$work/$name.$prog.fa"
    rm -f "$out"
    case $prog in
      zorvak) c=$(run "$out" "$zorvak" "$seqs" -n_core 1 -output fasta_aln -outfile "$out" -quiet "$work/log") ;;
      combined)
        # shellcheck disable=SC2086
        c=$(run "$out" "$zorvak" "$seqs" -n_core 1 -method $six -output fasta_aln -outfile "$out") ;;
      combined_pair)
        # shellcheck disable=SC2086
        c=$(run "$out" "$zorvak" "$seqs" -n_core 1 -method $six proba_pair -output fasta_aln -outfile "$out") ;;
      mafft_linsi) c=$(run "$out" mafft --localpair --maxiterate 1000 --quiet "$seqs") ;;
    esac
    failed=$(grep -c "WARNING: COMMAND FAILED" "$work/stderr" || true)
    read -r s t <<< "$(scores "$out" "$ref")"
    printf "%-8s %-14s %7s %7s %9s %7s\n" "$name" "$prog" "$s" "$t" "$c" "$failed"
  done
done
