#!/usr/bin/python3
"""Translates each line of the standard input with Biopython (standard code,
'*' for a stop, '-' for a codon of three gaps) and prints one line per input
line: the protein of its complete codons, or '!' when Biopython refuses it."""
import sys
import warnings

from Bio.Seq import Seq
from Bio.Data.CodonTable import TranslationError

warnings.simplefilter("ignore")  # a trailing partial codon only warns
for line in sys.stdin:
    dna = line.strip()
    dna = dna[:len(dna) - len(dna) % 3]
    try:
        print(str(Seq(dna).translate(gap="-")))
    except TranslationError:
        print("!")
