#!/usr/bin/env python3
"""Scores a multiple alignment against reference rows.

usage: aligner_large_score.py REF.fa TEST.fa

REF.fa holds the reference alignment of a few rows (FASTA, gaps as "-");
TEST.fa the alignment to score (FASTA), which must hold rows of the same
names. Prints "SP TC LENGTH": the share of the reference's aligned residue
pairs that the test aligns alike, the share of the reference's columns (of
two or more residues) that the test reproduces whole, and the number of
columns of the test alignment. Rows of the test that the reference does
not name are ignored.
"""
import sys


def read_fasta(path):
    rows, name = {}, None
    order = []
    with open(path) as f:
        for line in f:
            line = line.rstrip("\r\n")
            if line.startswith(">"):
                name = line[1:].split()[0] if line[1:].split() else ""
                rows[name] = []
                order.append(name)
            elif name is not None:
                rows[name].append(line.strip())
    return order, {n: "".join(s) for n, s in rows.items()}


def is_residue(c):
    return c.isalpha()


def residue_columns(row):
    """Column of every residue of the row, in residue order."""
    return [c for c, x in enumerate(row) if is_residue(x)]


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: aligner_large_score.py REF.fa TEST.fa")
    ref_order, ref = read_fasta(sys.argv[1])
    _, test = read_fasta(sys.argv[2])
    missing = [n for n in ref_order if n not in test]
    if missing:
        sys.exit("%s: no row named %s" % (sys.argv[2], missing[0]))
    where = {}
    for n in ref_order:
        ref_res = [x.upper() for x in ref[n] if is_residue(x)]
        test_res = [x.upper() for x in test[n] if is_residue(x)]
        if ref_res != test_res:
            sys.exit("%s: row %s differs from the reference's residues" % (sys.argv[2], n))
        where[n] = residue_columns(test[n])
    length = max((len(s) for s in test.values()), default=0)
    # residue number of every reference row in every reference column
    numbered = {}
    for n in ref_order:
        k, nums = 0, []
        for x in ref[n]:
            if is_residue(x):
                nums.append(k)
                k += 1
            else:
                nums.append(None)
        numbered[n] = nums
    ref_len = max(len(s) for s in ref.values())
    pairs = good_pairs = cols = good_cols = 0
    for c in range(ref_len):
        members = [(n, numbered[n][c]) for n in ref_order
                   if c < len(numbered[n]) and numbered[n][c] is not None]
        if len(members) < 2:
            continue
        at = [where[n][r] for n, r in members]
        for a in range(len(members)):
            for b in range(a + 1, len(members)):
                pairs += 1
                good_pairs += at[a] == at[b]
        cols += 1
        if len(set(at)) == 1:
            # whole: no other reference row has a residue in that column
            t = at[0]
            names = {n for n, _ in members}
            if not any(t in set(where[n]) for n in ref_order if n not in names):
                good_cols += 1
    sp = good_pairs / pairs if pairs else 0.0
    tc = good_cols / cols if cols else 0.0
    print("%.3f %.3f %d" % (sp, tc, length))


if __name__ == "__main__":
    main()
