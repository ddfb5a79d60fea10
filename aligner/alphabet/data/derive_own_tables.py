#!/usr/bin/python3
"""Writes the program's own substitution tables beside this script.

The published matrices (blosum*, pam*, md_*) are copied data.  The tables
written here are derived from them by the rules in README.md; run this
script again after changing a rule and commit its output.
"""
import os

LETTERS = "ABCDEFGHIKLMNPQRSTVWXYZ"
HERE = os.path.dirname(os.path.abspath(__file__))


def read(name):
    rows = {}
    with open(os.path.join(HERE, name + ".txt")) as f:
        lines = [l for l in f if not l.startswith("#") and l.strip()]
    head = lines[0].split()
    assert "".join(head) == LETTERS
    for l in lines[1:]:
        w = l.split()
        rows[w[0]] = dict(zip(head, (int(v) for v in w[1:])))
    return rows


def write(name, m, comment):
    with open(os.path.join(HERE, name + ".txt"), "w") as f:
        for c in comment.strip().splitlines():
            f.write("# " + c.strip() + "\n")
        f.write("# Letters in the order ABCDEFGHIKLMNPQRSTVWXYZ. The matrix is symmetric.\n")
        f.write("   " + "".join("%5s" % x for x in LETTERS) + "\n")
        for x in LETTERS:
            f.write(x + "  " + "".join("%5d" % m[x][y] for y in LETTERS) + "\n")


def empty():
    return {x: {y: 0 for y in LETTERS} for x in LETTERS}


def check_symmetric(m):
    for x in LETTERS:
        for y in LETTERS:
            assert m[x][y] == m[y][x], (x, y)


AMINO = "ACDEFGHIKLMNPQRSTVWY"


def with_diagonal(base, diag, scale=1):
    """base's amino-acid scores times scale, given diagonal; B, X, Z zero."""
    m = empty()
    for x in AMINO:
        for y in AMINO:
            m[x][y] = base[x][y] * scale
    for x, v in zip(LETTERS, diag):
        m[x][x] = v
    return m


# rows A to W of the triangle (the first 210 entries) are rescaled, rows X, Y
# and Z (the last 66) keep the base values
RESCALED_ROWS = LETTERS[:20]


def rescale(base, f):
    m = empty()
    for i, x in enumerate(LETTERS):
        for j, y in enumerate(LETTERS[: i + 1]):
            v = f(base[x][y]) if x in RESCALED_ROWS else base[x][y]
            m[x][y] = m[y][x] = v
    return m


def lower_min(base):
    return min(base[x][y] for i, x in enumerate(RESCALED_ROWS) for y in LETTERS[: i + 1])


def linear(base, k):
    lo = lower_min(base)
    return lambda v: k * (v - lo)


def through(points):
    """Increasing piecewise-linear map through the given (score, value) points."""
    pts = sorted(points)

    def f(v):
        for (x0, y0), (x1, y1) in zip(pts, pts[1:]):
            if v <= x1 or (x1, y1) == pts[-1]:
                return int(round(y0 + (y1 - y0) * (v - x0) / (x1 - x0)))
        raise AssertionError

    return f


def dinucleotide(match, transition, transversion, overrides, xx):
    """16 letters stand for the 16 dinucleotides AA, AC ... TT."""
    codes = "DEFHIKLMNPQRSVWY"
    pairs = [a + b for a in "ACGT" for b in "ACGT"]
    purine = set("AG")

    def n(a, b):
        if a == b:
            return match
        return transition if (a in purine) == (b in purine) else transversion

    m = empty()
    for c1, p1 in zip(codes, pairs):
        for c2, p2 in zip(codes, pairs):
            m[c1][c2] = n(p1[0], p2[0]) + n(p1[1], p2[1])
    for c, v in overrides.items():
        m[c][c] = v
    m["X"]["X"] = xx
    return m


def main():
    b30, b62, b80 = read("blosum30mt"), read("blosum62mt"), read("blosum80mt")
    pams = {n: read("pam%dmt" % n) for n in (120, 160, 250, 350)}
    md250 = read("md_250mt")

    tm_diag = [2, 0, 6, 12, 13, 5, 6, 11, 2, 12, 3, 3, 11, 11, 11, 7, 3, 3, 2, 12, 0, 10, 0]
    own = {}
    own["tmpam250mt"] = (with_diagonal(pams[250], tm_diag),
                         "Transmembrane table at 250 PAM: the program's own values. Off the "
                         "diagonal the Dayhoff PAM 250 scores of the 20 amino acids; the "
                         "diagonal is the transmembrane one. B, X and Z score 0.")
    own["jtttm250mt"] = (with_diagonal(md250, tm_diag),
                         "Transmembrane table at 250 PAM: the program's own values. Off the "
                         "diagonal the mutation-data md_250mt scores of the 20 amino acids; "
                         "the diagonal is the transmembrane one. B, X and Z score 0.")

    def ss(a, c, w):
        diag = [b62[x][x] * 10 for x in LETTERS]
        diag[0], diag[2], diag[19] = a, c, w
        for i, x in enumerate(LETTERS):
            if x in "BXZ":
                diag[i] = 0
        return with_diagonal(b62, diag, 10)

    for name, vals, what in (("alpha_mat", (23, 51, 162), "helix"),
                             ("beta_mat", (23, 97, 133), "strand"),
                             ("coil_mat", (11, 108, 129), "coil")):
        own[name] = (ss(*vals), "Substitution table for residues in %s: the program's own "
                     "values. 10 x BLOSUM 62 over the 20 amino acids, with A-A, C-C and W-W "
                     "set to %d, %d and %d. B, X and Z score 0." % ((what,) + vals))

    bases = {"blosum30mt": b30, "blosum62mt": b62, "blosum80mt": b80}
    for n in (120, 160, 250, 350):
        bases["pam%dmt" % n] = pams[n]
    for n in ("tmpam250mt", "alpha_mat", "beta_mat", "coil_mat"):
        bases[n] = own[n][0]
    for n, base in bases.items():
        if n == "blosum30mt":
            f = through([(lower_min(base), 0), (4, 52), (17, 113), (20, 128)])
            rule = ("an increasing piecewise-linear map through (lowest, 0), (4, 52), "
                    "(17, 113) and (20, 128)")
        elif n.endswith("_mat"):
            f = linear(base, 1)
            rule = "score minus the lowest score"
        else:
            f = linear(base, 10)
            rule = "10 x (score minus the lowest score)"
        own["r" + n] = (rescale(base, f),
                        "Non-negative rescaling of %s: rows A to W hold %s (lowest taken over "
                        "those rows); rows X, Y and Z are those of %s." % (n, rule, n))

    own["promoter_tf1"] = (dinucleotide(3, 0, -1, {"D": 5}, -1),
                           "16-letter table: D E F H I K L M N P Q R S V W Y stand for the "
                           "dinucleotides AA AC AG AT CA CC CG CT GA GC GG GT TA TC TG TT; "
                           "a pair scores the sum of its two bases (3 same, 0 transition, -1 "
                           "transversion), D-D is 5 and X-X -1. The program's own values.")
    own["blosumR"] = (dinucleotide(3, -1, -2, {"W": 5}, 0),
                      "16-letter table: D E F H I K L M N P Q R S V W Y stand for the "
                      "dinucleotides AA AC AG AT CA CC CG CT GA GC GG GT TA TC TG TT; a pair "
                      "scores the sum of its two bases (3 same, -1 transition, -2 "
                      "transversion), W-W is 5. The program's own values.")

    for name, (m, comment) in own.items():
        check_symmetric(m)
        write(name, m, comment)


if __name__ == "__main__":
    main()
