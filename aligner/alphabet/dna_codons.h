#pragma once
// Translation of DNA under the standard genetic code, as the whole aligner
// reads it: 'u' as 't', case ignored for the look-up, N at the third
// position of the fourfold families, "---" as a gap. One codon, a string in
// one frame, the codon at every position, and the stop test.
// Keeps one look-up table, built on first use and never changed.
// translate_dna_seq and translate_dna_seq_on3frame write into out when it is
// given (the caller sizes it), else return a new accounted string (vfree).

// The first three characters of codon: '-' for "---", the amino acid (in
// upper case when the codon's first character is upper case), stop for a
// stop codon, 'x' for anything else; 'n' for an empty string and 'x' for
// one of one or two characters.
char translate_dna_codon(const char *codon, char stop);

// Lower-case protein of dna read from frame 1, 2 or 3 (the first, second or
// third nucleotide; a frame below 1 reads from the first): one letter per
// codon whose first nucleotide lies inside dna, so a trailing codon of one
// or two nucleotides gives 'x'. A new string needs length / 3 + 2 bytes.
char *translate_dna_seq(const char *dna, int frame, char stop, char *out);

// Character i: the lower-case translation of the codon starting at i (the
// last two are 'x'); as long as dna. A new string needs length + 2 bytes.
char *translate_dna_seq_on3frame(const char *dna, char stop, char *out);

// 1 when the three nucleotides make a stop codon or an untranslatable one
// (a character outside A, C, G, T, U), else 0; 0 as well when any is NUL,
// N or n.
int is_stop(char first, char second, char third);
