#!/usr/bin/python3
"""Prints the rows that Biopython reads from an alignment or sequence file.

usage: bio_rows.py FORMAT FILE

FORMAT is a Bio.AlignIO format name, or "pir" and "fasta-seq" for files read
as sequences (Bio.SeqIO). One line per record: its id, a tab, its residues
as Biopython gives them (gaps as written, '.' and '~' included).
"""
import sys

from Bio import AlignIO, SeqIO


def main():
    if len(sys.argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    fmt, path = sys.argv[1], sys.argv[2]
    if fmt in ('pir', 'fasta-seq'):
        records = list(SeqIO.parse(path, 'pir' if fmt == 'pir' else 'fasta'))
    else:
        records = list(AlignIO.read(path, fmt))
    for r in records:
        print('%s\t%s' % (r.id, str(r.seq)))
    return 0


if __name__ == '__main__':
    sys.exit(main())
