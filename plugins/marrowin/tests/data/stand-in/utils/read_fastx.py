#!/usr/bin/env python3
"""Reads helper of the metaphlan2.py test stand-in.

read_records(paths, input_type) yields (name, sequence, quality) for every
record of the comma-free list of FASTA or FASTQ files, and raises
FormatError when a file is not of the given type. Run as a script
(read_fastx.py fasta|fastq FILE...), it writes the records to stdout.
"""
import sys


class FormatError(Exception):
    pass


def _fasta(path, stream):
    name, seq = None, []
    for number, line in enumerate(stream, 1):
        line = line.rstrip("\r\n")
        if not line:
            continue
        if line.startswith(">"):
            if name is not None:
                yield name, "".join(seq), None
            name, seq = line[1:].split()[0] if line[1:].split() else "", []
        elif name is None:
            raise FormatError("%s: line %d: not a FASTA file" % (path, number))
        else:
            seq.append(line.strip())
    if name is not None:
        yield name, "".join(seq), None


def _fastq(path, stream):
    lines = (line.rstrip("\r\n") for line in stream)
    number = 0
    for header in lines:
        number += 1
        if not header:
            continue
        if not header.startswith("@"):
            raise FormatError("%s: line %d: not a FASTQ file" % (path, number))
        seq, plus, qual = next(lines, None), next(lines, None), next(lines, None)
        number += 3
        if qual is None or not plus.startswith("+") or len(qual) != len(seq):
            raise FormatError("%s: line %d: truncated or broken FASTQ record" % (path, number))
        yield header[1:].split()[0] if header[1:].split() else "", seq, qual


def read_records(paths, input_type):
    reader = _fasta if input_type in ("fasta", "multifasta") else _fastq
    for path in paths:
        with open(path, "r", encoding="latin-1") as stream:
            yield from reader(path, stream)


def write_record(out, record):
    name, seq, qual = record
    if qual is None:
        out.write(">%s\n%s\n" % (name, seq))
    else:
        out.write("@%s\n%s\n+\n%s\n" % (name, seq, qual))


if __name__ == "__main__":
    if len(sys.argv) < 3 or sys.argv[1] not in ("fasta", "fastq"):
        sys.exit("usage: read_fastx.py fasta|fastq FILE...")
    try:
        for rec in read_records(sys.argv[2:], sys.argv[1]):
            write_record(sys.stdout, rec)
    except (OSError, FormatError) as e:
        sys.exit("ERROR: %s" % e)
