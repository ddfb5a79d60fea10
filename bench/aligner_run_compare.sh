#!/usr/bin/env bash
# Accuracy and cost of a default zorvak run against Debian's probcons,
# mafft --localpair --maxiterate 1000 (L-INS-i), clustalo and kalign, run
# side by side, one thread each, on BAliBASE examples (kalign's
# documentation, dialign-tx-data) and on families of 50, 100 and 200
# sequences simulated along a random tree (true alignment known). SP and TC come from "zorvak -other_pg aln_compare"
# against the reference; CPU is user + system seconds, peak the largest
# resident set of the run and its children (GNU time). zorvak runs with
# -n_core 1 and 8 (a line per family gives both wall times and the CPU
# ratio); the other programs with their defaults. Ratios are
# zorvak (-n_core 1) / other program. A last table sums every program's CPU
# over all families, with the ratio zorvak / program on those sums, its mean
# SP and TC and its largest peak.
# ZV_BENCH_SIZES overrides the simulated family sizes (e.g. "50"; "none"
# leaves them out). ZV_BENCH_BASE, a bin folder of another build, adds its
# zorvak (-n_core 1) to each family, run alongside, with the CPU ratio
# zorvak / base and whether both wrote the same alignment byte for byte.
# ZV_BENCH_CUTS adds the first sequences of shared large families (their
# reference rows come first), e.g. "toxin:100 ricin:200", from the folder
# ZV_LARGE_FAMILIES (shared/data/large_families beside the checkout).
# ZV_BENCH_PROGRAMS keeps only the programs it names (e.g. "zorvak mafft").
# A table by size band (below 50, 50-99, 100 and more sequences) gives the
# CPU of zorvak (-n_core 1; the base build's too) and of L-INS-i summed
# over the band's families, their ratio, and the largest peak memory of
# each.
set -euo pipefail
source "$(dirname "$0")/lib/aligner_families.bash"
sizes=${ZV_BENCH_SIZES:-"50 100 200"}
[ "$sizes" = none ] && sizes=""
base=${ZV_BENCH_BASE:-}
programs=(zorvak zorvak_n8)
[ -n "$base" ] && programs+=(zorvak_base)
programs+=(probcons mafft clustalo kalign)
if [ -n "${ZV_BENCH_PROGRAMS:-}" ]; then
  chosen=()
  for prog in "${programs[@]}"; do
    [[ " $ZV_BENCH_PROGRAMS " == *" $prog "* ]] && chosen+=("$prog")
  done
  programs=("${chosen[@]}")
fi

# Simulated families: a random root of 250 residues evolved along a random
# binary tree with substitutions and short indels; the true alignment keeps
# every inserted residue in its own columns.
for n in $sizes; do
  /usr/bin/python3 - "$n" "$work/sim$n" <<'PY'
import random, sys
n, out = int(sys.argv[1]), sys.argv[2]
random.seed(1000 + n)
aa = "ACDEFGHIKLMNPQRSTVWY"
# a sequence is a list of (column id, residue); ids order the true columns
root = [(float(i), random.choice(aa)) for i in range(250)]
def evolve(seq, depth):
    s = []
    for k, (cid, r) in enumerate(seq):
        x = random.random()
        if x < 0.015 * depth:
            continue  # deletion
        s.append((cid, random.choice(aa) if random.random() < 0.12 * depth else r))
        if random.random() < 0.01 * depth:  # insertion after this residue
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

large=${ZV_LARGE_FAMILIES:-$(cd "$(dirname "$0")/../.." && pwd)/shared/data/large_families}
for cut in ${ZV_BENCH_CUTS:-}; do
  fam=${cut%%:*} n=${cut##*:}
  if [ ! -f "$large/$fam.fa" ]; then
    echo "no $large/$fam.fa (set ZV_LARGE_FAMILIES): $cut left out"
    continue
  fi
  awk -v n="$n" '/^>/ { k++ } k <= n' "$large/$fam.fa" > "$work/$fam$n.fa"
  families+=("$fam$n|$work/$fam$n.fa|$large/$fam.ref.fa")
done

# run NAME OUT COMMAND...: prints "cpu peak_kb wall" of the command (output to OUT)
run() {
  local out=$1
  shift
  /usr/bin/time -f "%U %S %M %e" -o "$work/time" "$@" > "$work/stdout" 2> "$work/stderr" || true
  [ -s "$out" ] || cp "$work/stdout" "$out"
  awk '{ printf "%.2f %d %.2f", $1 + $2, $3, $4 }' "$work/time"
}

printf "%-8s %-12s %7s %7s %8s %9s   %s\n" family program SP TC CPU_s peak_MB "ratios zorvak/program (SP TC CPU)"
for fam in "${families[@]}"; do
  IFS='|' read -r name seqs ref <<< "$fam"
  cd "$work"
  declare -A sp tc cpu peak wall
  for prog in "${programs[@]}"; do
    out="$work/$name.$prog.fa"
    rm -f "$out"
    case $prog in
      zorvak) r=$(run "$out" "$zorvak" "$seqs" -n_core 1 -output fasta_aln -outfile "$out" -quiet "$work/log") ;;
      zorvak_n8) r=$(run "$out" "$zorvak" "$seqs" -n_core 8 -output fasta_aln -outfile "$out" -quiet "$work/log") ;;
      zorvak_base) r=$(run "$out" "$base/zorvak" "$seqs" -n_core 1 -output fasta_aln -outfile "$out" -quiet "$work/log") ;;
      probcons) r=$(run "$out" probcons "$seqs") ;;
      mafft) r=$(run "$out" mafft --localpair --maxiterate 1000 --thread 1 --quiet "$seqs") ;;
      clustalo) r=$(run "$out" clustalo -i "$seqs" --threads=1 --force) ;;
      kalign) r=$(run "$out" kalign -i "$seqs" -f fasta -n 1 -o "$out") ;;
    esac
    read -r c m w <<< "$r"
    read -r s t <<< "$(scores "$out" "$ref")"
    sp[$prog]=$s tc[$prog]=$t cpu[$prog]=$c peak[$prog]=$m wall[$prog]=$w
    echo "$prog $s $t $c $m" >> "$work/all"
    echo "$(grep -c '^>' "$seqs") $prog $c $m" >> "$work/bands"
    ratio=""
    if [ "$prog" != zorvak ] && [ "$prog" != zorvak_n8 ] && [ -n "${cpu[zorvak]:-}" ]; then
      ratio=$(awk -v a="${sp[zorvak]}" -v b="$s" -v c="${tc[zorvak]}" -v d="$t" -v e="${cpu[zorvak]}" -v f="$c" \
        'BEGIN { printf "%.2f %.2f %.2f", (b > 0 ? a / b : 0), (d > 0 ? c / d : 0), (f > 0 ? e / f : 0) }')
    fi
    printf "%-8s %-12s %7s %7s %8s %9.1f   %s\n" "$name" "$prog" "$s" "$t" "$c" "$(awk -v m="$m" 'BEGIN{print m/1024}')" "$ratio"
  done
  if [[ " ${programs[*]} " == *" zorvak_n8 "* ]]; then
    if [ -s "$work/$name.zorvak.fa" ] && cmp -s "$work/$name.zorvak.fa" "$work/$name.zorvak_n8.fa"; then
      echo "$name: -n_core 1 and 8 give identical alignments"
      [ -n "${wall[zorvak]:-}" ] && awk -v n="$name" -v a="${wall[zorvak]}" -v b="${wall[zorvak_n8]}" \
        -v c="${cpu[zorvak]}" -v d="${cpu[zorvak_n8]}" 'BEGIN { if (b > 0 && c > 0)
        printf "%s: wall %.1f s on one core, %.1f s on eight (%.1fx faster), CPU %.2fx\n", n, a, b, a / b, d / c }'
    else
      echo "$name: -n_core 1 and 8 DIFFER (or the run failed)"
    fi
  fi
  if [ -n "$base" ]; then
    if [ -s "$work/$name.zorvak.fa" ] && cmp -s "$work/$name.zorvak.fa" "$work/$name.zorvak_base.fa"; then
      echo "$name: the same alignment as the base build"
    else
      echo "$name: the alignment DIFFERS from the base build's (or a run failed)"
    fi
  fi
  unset sp tc cpu peak
done

# the sums over every family
echo
awk '
  { if (!($1 in n)) order[++k] = $1
    n[$1]++; sp[$1] += $2; tc[$1] += $3; cpu[$1] += $4; if ($5 > peak[$1]) peak[$1] = $5 }
  END {
    printf "%-12s %8s %8s %9s %9s   %s\n", "program", "mean_SP", "mean_TC", "sum_CPU_s", "peak_MB", "CPU zorvak/program"
    for (i = 1; i <= k; i++) {
      p = order[i]
      r = (p != "zorvak" && cpu[p] > 0) ? sprintf("%.2f", cpu["zorvak"] / cpu[p]) : ""
      printf "%-12s %8.3f %8.3f %9.1f %9.1f   %s\n", p, sp[p] / n[p], tc[p] / n[p], cpu[p], peak[p] / 1024, r
    }
  }' "$work/all"

# zorvak (-n_core 1, and the base build's) against L-INS-i by size band
echo
awk '
  { band = $1 < 50 ? "below 50" : ($1 < 100 ? "50-99" : "100 and more")
    n[band, $2]++; cpu[band, $2] += $3; if ($4 > peak[band, $2]) peak[band, $2] = $4 }
  END {
    printf "%-13s %-12s %8s %9s %9s %10s %9s %9s\n", "band", "program", "families", "CPU_s", "mafft_s",
      "CPU_ratio", "peak_MB", "mafft_MB"
    split("below 50|50-99|100 and more", bands, "|")
    split("zorvak zorvak_base", progs, " ")
    for (i = 1; i <= 3; i++)
      for (j = 1; j <= 2; j++) {
        b = bands[i]; p = progs[j]
        if (!n[b, p] || !n[b, "mafft"]) continue
        printf "%-13s %-12s %8d %9.1f %9.1f %10.2f %9.1f %9.1f\n", b, p, n[b, p], cpu[b, p], cpu[b, "mafft"],
          (cpu[b, "mafft"] > 0 ? cpu[b, p] / cpu[b, "mafft"] : 0), peak[b, p] / 1024, peak[b, "mafft"] / 1024
      }
  }' "$work/bands"
