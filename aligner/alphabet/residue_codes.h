#pragma once
// Residue codes, symbol sets and sequence transforms: amino-acid property
// scales and three-letter codes, codons for writing a protein back as DNA,
// the symbol sets used to recode residue strings and DNA/RNA conversion of
// a set.
// Per-process state: the codon buffer.

struct Sequence;

// Value of a residue on the "doolittle" (default, also for null) or
// "volume" scale; an unknown scale or residue ends the run.
double aa2property(char aa, const char *mode);
// Three-letter code ("ALA" ...); a residue outside the table ends the run.
const char *oneletaa2threeletaa(char aa);
// Codon for a residue: the fixed choice when fixed is set, else a random
// one. Returns a per-process buffer that the next call overwrites.
char *back_translate_dna_codon(char aa, int fixed);
// The codons of all residues of seq; into out when given, else into a new
// accounted string of 3 x length + 1 (caller vfrees).
char *back_translate_dna_seq(const char *seq, char *out, int fixed);
// A new list of 300 x 300 characters (free_char) holding the entries of the
// named symbol set; *n receives their number (unchanged for an unknown set).
char **make_symbols(const char *name, int *n);
// "dna2rna" or "rna2dna" in place; returns S. Other modes end the run.
Sequence *transform_sequence(Sequence *S, const char *mode);
