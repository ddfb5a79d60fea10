#!/usr/bin/python3
# Reads every expected output of the reformatting cases with Biopython and
# checks that it holds the sequences of the input it was made from.
# Usage: check_reformat_expected.py <data/reformat folder>
import os
import sys

from Bio import AlignIO, SeqIO

READERS = {
    "clustal_aln": "clustal", "msf_aln": "msf", "fasta_aln": "fasta", "fasta_seq": "fasta",
    "pir_aln": "pir", "pir_seq": "pir", "phylip_aln": "phylip", "stockholm_aln": "stockholm",
}

# Expected files of the other cases: (source, output format, gaps compared).
EXTRA = {
    "aln.lower": ("aln", "clustal_aln", True),
    "aln.rm_gap": ("aln", "fasta_aln", False),
    "first_word": ("seq", "fasta_seq", False),
    "print_format": ("aln", "fasta_seq", False),
}


# Alignments written by the editing steps: (reader, rows wanted; None for
# the source's rows in reverse order).
STEPS = {
    "steps.rmgap_50": ("fasta", [("s1", "ACDEHIKLMNPQRSTVWY"), ("s2", "ACDEGHIKLMNPQ-----"),
                                 ("s3", "acde---KLMNPQRSTvw")]),
    "steps.reorder_invert": ("clustal", None),
    "steps.extract_seq": ("fasta", [("s1_10_20", "LMNPQRSTVWY")]),
    "steps.force_aln": ("fasta", [("s1", "ACDEFGHIKLMNPQRSTVWY-"), ("s2", "ACDEG--HIKLMNPQ------"),
                                  ("s3", "acde-----KLMNPQRSTvw-")]),
    "steps.realign_block": ("fasta", [("s1", "ACDEFGHIKLMNPQRSTVWY-"), ("s2", "ACDE-GHI-KLMNPQ------"),
                                      ("s3", "acde-----KLMNPQRSTvw-")]),
    "steps.extract_block": ("clustal", [("s1", "ACDE"), ("s2", "ACDE"), ("s3", "acde")]),
    "steps.upper_5": ("fasta", [("s1", "acdefGhiklmnpqrStvwy-"), ("s2", "ACDE--GHIKLMNPQ------"),
                                ("s3", "acde-----kLmnpqrstvw-")]),
    "steps.unique_name": ("fasta", [("dup", "ACDE"), ("dup_1", "ACDF"), ("other", "ACDE")]),
    "steps.remove_nuc": ("fasta", [("a", "AT-AT-"), ("b", "AT-CT-")]),
    "steps.back_translate": ("fasta", [("d1", "ml-ef"), ("d2", "mlfw-")]),
    "steps.translate": ("fasta", [("d1", "MAKX"), ("d2", "MA-X")]),
    "steps.complement": ("fasta", [("d1", "TTATTTGGCCAT"), ("d2", "TTA---GGCCAT")]),
    "steps.unextend": ("fasta", [("d1", "ATGGCCAAATAA"), ("d2", "ATGGCC---TAA")]),
    "steps.code_dna_aln": ("fasta", [("d1", "012012012012"), ("d2", "012012---012")]),
    "steps.thread_dna": ("fasta", [("d1", "ATGCTG---GAATTT"), ("d2", "ATGCTGTTTTGG---")]),
    "steps.mutate": ("fasta", [("s1", "acdefghiklmnpqrstvwy"), ("s2", "acde--ghiklmnpq-----"),
                               ("s3", "acde-----klmnpqrstvw")]),
    "steps.rm_tag": ("fasta", [("a", "ACDE"), ("b", "ACDF"), ("c", "AC-F")]),
    # rows in the guide tree's leaf order
    "steps.seq2msa": ("fasta", [("s3", "ACDE----KLMNPQRSTVW-"), ("s1", "ACDEFGHIKLMNPQRSTVWY"),
                                ("s2", "ACDE-GHIKLMNPQ------")]),
    "fold.add_alifold": ("fasta", [("r1", "GGGCAAAAGCCC"), ("r2", "GGACAAAAGUCC"), ("r3", "GCGCUUUUGCGC"),
                                   ("#=GC", "((((....))))")]),
    "fold.analyze_aln": ("fasta", [("r1", "GGGCAAAAGCCC"), ("r2", "GGACAAAAGUCC"), ("r3", "GCGCUUUUGCGC"),
                                   ("#=GC", "((((....))))"), ("#=GC", "WCCW....WCCW")]),
    "steps.thread_struc": ("fasta", [("s1", "HHHHEEEECCCCHHHHEEEE-"), ("s2", "HHHH--CCCCHHEEE------"),
                                     ("s3", "acde-----KLMNPQRSTvw-")]),
}


def check_steps(folder):
    failures = 0
    source = rows(os.path.join(folder, "steps.fasta_aln"), "fasta")
    for name, (fmt, want) in sorted(STEPS.items()):
        if want is None:
            want = list(reversed(source))
        have = rows(os.path.join(folder, "expected", name), fmt)
        if have != want:
            failures += 1
            print("MISMATCH %s\n  want %s\n  have %s" % (name, want, have))
    return len(STEPS), failures


def rows(path, fmt):
    if fmt in ("fasta", "pir", "pdb-seqres"):
        return [(r.id, str(r.seq)) for r in SeqIO.parse(path, fmt)]
    return [(r.id, str(r.seq)) for r in AlignIO.read(path, fmt)]


def norm(s, gapped):
    s = s.upper().replace(".", "-").rstrip("*")
    return s if gapped else s.replace("-", "")


def main(folder):
    sources = {"aln": rows(os.path.join(folder, "aln.fasta_aln"), "fasta"),
               "seq": rows(os.path.join(folder, "seq.fasta_seq"), "fasta"),
               "pdb": rows(os.path.join(folder, "pdb.pdb_struc"), "pdb-seqres")}
    failures = checked = 0
    for name in sorted(os.listdir(os.path.join(folder, "expected"))):
        if name in EXTRA:
            src_name, out, gapped = EXTRA[name]
        else:
            parts = name.rsplit(".", 1)
            if len(parts) < 2 or parts[1] not in READERS or not name.startswith(("aln.", "seq.", "pdb.")):
                continue
            src_name, out = name.split(".")[0], parts[1]
            # Gaps are compared only where both sides are alignments of the same rows.
            gapped = src_name == "aln" and out.endswith("_aln")
        src = sources[src_name]
        got = rows(os.path.join(folder, "expected", name), READERS[out])
        # A structure's record is named after the file's identifier, not its chain.
        named = src_name != "pdb"
        want = [(n if named else "", norm(s, gapped)) for n, s in src]
        have = [(n if named else "", norm(s, gapped)) for n, s in got]
        checked += 1
        if want != have:
            failures += 1
            print("MISMATCH %s\n  want %s\n  have %s" % (name, want, have))
    n, bad = check_steps(folder)
    checked += n
    failures += bad
    print("%d files checked, %d mismatches" % (checked, failures))
    return 1 if failures or not checked else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
