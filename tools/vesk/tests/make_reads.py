#!/usr/bin/python3
"""Writes a simulated read set for vesk: a seeded random genome with a repeat,
Sanger-like reads on both strands with Phred-like qualities (high in the
middle, low at the ends), vector-like shared 5' ends, poly-A tails, chimeras
and optional mate pairs named cloneN.f / cloneN.r.

Files written for prefix P:
  P.genome.fa    the genome
  P.fa           the reads
  P.fa.qual      their qualities
  P.origins.tsv  name, genome start (1-based), end, strand (+/-), kind, second part (chimeras)
"""
import argparse
import math
import random

VECTOR = "GCTCTAGAACTAGTGGATCCCCCGGGCTGCAGGAATTCGATATCAAGCTTATCGATACCGTCGA"


def revcomp(s):
    return s[::-1].translate(str.maketrans("ACGTN", "TGCAN"))


def qual_profile(rng, n):
    """Phred-like values: a ramp up over the first bases, a plateau, a decay at the end."""
    q = []
    ramp = rng.randint(25, 45)
    tail = rng.randint(60, 120)
    top = rng.randint(30, 45)
    for i in range(n):
        if i < ramp:
            v = 8 + (top - 8) * i / ramp
        elif i > n - tail:
            v = top - (top - 6) * (i - (n - tail)) / tail
        else:
            v = top
        v = int(round(v + rng.gauss(0, 3)))
        q.append(max(4, min(60, v)))
    return q


def add_errors(rng, seq, quals):
    out = []
    for b, qv in zip(seq, quals):
        p = 10 ** (-qv / 10.0)
        if rng.random() < p:
            out.append(rng.choice([x for x in "ACGT" if x != b]))
        else:
            out.append(b)
    return "".join(out)


def wrap(s, n=60):
    return "\n".join(s[i:i + n] for i in range(0, len(s), n))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("prefix")
    ap.add_argument("--genome", type=int, default=20000)
    ap.add_argument("--coverage", type=float, default=6.0)
    ap.add_argument("--minlen", type=int, default=400)
    ap.add_argument("--maxlen", type=int, default=900)
    ap.add_argument("--seed", type=int, default=7)
    ap.add_argument("--mates", action="store_true", help="reads in pairs cloneN.f / cloneN.r")
    ap.add_argument("--insert-min", type=int, default=1500)
    ap.add_argument("--insert-max", type=int, default=3500)
    ap.add_argument("--chimeras", type=int, default=2)
    ap.add_argument("--polya", type=float, default=0.08, help="share of reads with a poly-A tail")
    ap.add_argument("--vector", type=float, default=0.15, help="share of reads with a vector 5' end")
    args = ap.parse_args()
    rng = random.Random(args.seed)

    g = [rng.choice("ACGT") for _ in range(args.genome)]
    # one repeat: a 1200 bp stretch copied further on
    rl = min(1200, args.genome // 10)
    src = args.genome // 5
    dst = args.genome * 3 // 5
    g[dst:dst + rl] = g[src:src + rl]
    genome = "".join(g)

    mean = (args.minlen + args.maxlen) / 2.0
    nreads = int(math.ceil(args.coverage * args.genome / mean))
    reads = []  # (name, seq, quals, start, end, strand, kind, extra)

    def make_read(name, start, length, strand, kind="read"):
        end = min(args.genome, start + length)
        frag = genome[start:end]
        seq = frag if strand == "+" else revcomp(frag)
        extra = ""
        pre = ""
        post = ""
        if rng.random() < args.vector:
            pre = VECTOR[-rng.randint(25, len(VECTOR)):]
        if rng.random() < args.polya:
            post = "A" * rng.randint(50, 70)
        full = pre + seq + post
        quals = qual_profile(rng, len(full))
        for i in range(len(pre)):
            quals[i] = min(quals[i], rng.randint(6, 12))
        for i in range(len(full) - len(post), len(full)):
            quals[i] = min(quals[i], rng.randint(6, 12))
        full = pre + add_errors(rng, seq, quals[len(pre):len(pre) + len(seq)]) + post
        kinds = [kind] + (["vector"] if pre else []) + (["polyA"] if post else [])
        reads.append((name, full, quals, start + 1, end, strand, ",".join(kinds), extra))

    if args.mates:
        nclones = nreads // 2
        for c in range(nclones):
            ins = rng.randint(args.insert_min, args.insert_max)
            s = rng.randint(0, max(0, args.genome - ins))
            e = min(args.genome, s + ins)
            lf = rng.randint(args.minlen, args.maxlen)
            lr = rng.randint(args.minlen, args.maxlen)
            make_read("clone%d.f" % (c + 1), s, lf, "+")
            make_read("clone%d.r" % (c + 1), max(0, e - lr), lr, "-")
    else:
        for i in range(nreads):
            length = rng.randint(args.minlen, args.maxlen)
            s = rng.randint(0, args.genome - length)
            make_read("read%d" % (i + 1), s, length, rng.choice("+-"))

    for k in range(args.chimeras):
        la = rng.randint(250, 400)
        lb = rng.randint(250, 400)
        a = rng.randint(0, args.genome // 2 - la)
        b = rng.randint(args.genome // 2, args.genome - lb)
        seq = genome[a:a + la] + revcomp(genome[b:b + lb])
        quals = qual_profile(rng, len(seq))
        seq = add_errors(rng, seq, quals)
        reads.append(("chim%d" % (k + 1), seq, quals, a + 1, a + la, "+", "chimera",
                      "%d-%d-" % (b + 1, b + lb)))

    with open(args.prefix + ".genome.fa", "w") as f:
        f.write(">genome seed=%d\n%s\n" % (args.seed, wrap(genome)))
    with open(args.prefix + ".fa", "w") as f, open(args.prefix + ".fa.qual", "w") as fq, \
            open(args.prefix + ".origins.tsv", "w") as fo:
        fo.write("name\tstart\tend\tstrand\tkind\tsecond\n")
        for name, seq, quals, s, e, strand, kind, extra in reads:
            f.write(">%s\n%s\n" % (name, wrap(seq)))
            fq.write(">%s\n" % name)
            for i in range(0, len(quals), 20):
                fq.write(" ".join(str(x) for x in quals[i:i + 20]) + "\n")
            fo.write("%s\t%d\t%d\t%s\t%s\t%s\n" % (name, s, e, strand, kind, extra))


if __name__ == "__main__":
    main()
