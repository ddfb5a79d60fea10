#!/usr/bin/python3
"""Writes a protein family evolved along a random tree: the sequences
(FASTA, one line each) and their true alignment (FASTA).
Usage: aligner_rapsel_family.py N LENGTH SEED seqs.fa true.fa [true.tree [MIN MAX]]
The optional tree file gets the true tree in the fast aligner's tree format
(post-order lines "first second parent"). Each branch holds MIN to MAX
changes (2 to 12 by default; more make a more divergent family)."""
import random
import sys

n, length, seed = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
min_steps, max_steps = (int(sys.argv[7]), int(sys.argv[8])) if len(sys.argv) > 8 else (2, 12)
rng = random.Random(seed)
aa = "ACDEFGHIKLMNPQRSTVWY"
freq = [8, 2, 5, 7, 4, 7, 2, 6, 6, 10, 2, 4, 5, 4, 5, 7, 5, 7, 1, 3]

def residue():
    return rng.choices(aa, weights=freq)[0]

# A sequence is a list of (column id, residue); columns are ordered by
# their float key, so insertions get keys between their neighbours.
root = [(float(i), residue()) for i in range(length)]

def evolve(seq, steps):
    seq = list(seq)
    for _ in range(steps):
        x = rng.random()
        if not seq:
            break
        p = rng.randrange(len(seq))
        if x < 0.85:
            seq[p] = (seq[p][0], residue())
        elif x < 0.93:
            k = rng.randint(1, 4)
            del seq[p:p + k]
        else:
            k = rng.randint(1, 4)
            lo = seq[p][0]
            hi = seq[p + 1][0] if p + 1 < len(seq) else lo + 1.0
            new = [(lo + (hi - lo) * (j + 1) / (k + 1), residue()) for j in range(k)]
            seq[p + 1:p + 1] = new
    return seq

# random binary tree: split the leaves recursively, branch lengths in steps
leaves = []
def grow(seq, count, depth):
    """Returns the subtree: a leaf index or a pair of subtrees."""
    if count == 1:
        leaves.append(seq)
        return len(leaves) - 1
    left = rng.randint(1, count - 1)
    return tuple(grow(evolve(seq, rng.randint(min_steps, max_steps)), part, depth + 1) for part in (left, count - left))

sys.setrecursionlimit(100000)
tree = grow(root, n, 0)
order = list(range(n))
rng.shuffle(order)
columns = sorted({c for s in leaves for c, _ in s})
index = {c: i for i, c in enumerate(columns)}
with open(sys.argv[4], "w") as seqs, open(sys.argv[5], "w") as true:
    for k, leaf in enumerate(order):
        s = leaves[leaf]
        name = ">fam_%d" % k
        seqs.write("%s\n%s\n" % (name, "".join(r for _, r in s)))
        row = ["-"] * len(columns)
        for c, r in s:
            row[index[c]] = r
        true.write("%s\n%s\n" % (name, "".join(row)))

if len(sys.argv) > 6:
    number = {leaf: k for k, leaf in enumerate(order)}
    lines = []
    def post(node):
        if not isinstance(node, tuple):
            return number[node]
        a, b = post(node[0]), post(node[1])
        lines.append("%d %d %d\n" % (a, b, n + len(lines)))
        return n + len(lines) - 1
    post(tree)
    with open(sys.argv[6], "w") as out:
        out.writelines(lines)
