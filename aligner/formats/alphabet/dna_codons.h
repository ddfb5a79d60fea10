#pragma once
// Translation of one codon under the standard genetic code, as the whole
// aligner reads it: 'u' as 't', case ignored for the look-up, N at the third
// position of the fourfold families, "---" as a gap. Keeps no state.

// The first three characters of codon: '-' for "---", the amino acid (in
// upper case when the codon's first character is upper case), stop for a
// stop codon, 'x' for anything else; 'n' for an empty string and 'x' for
// one of one or two characters.
char translate_dna_codon(const char *codon, char stop);
