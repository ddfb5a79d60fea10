"""Reads an alignment file with Bio.AlignIO and prints one 'name<TAB>row' line per record."""
import sys

from Bio import AlignIO


def main():
    fmt, path = sys.argv[1], sys.argv[2]
    alignment = AlignIO.read(path, fmt)
    for record in alignment:
        print("%s\t%s" % (record.id, str(record.seq)))


if __name__ == "__main__":
    main()
