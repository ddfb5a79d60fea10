#pragma once
// RNA fold library: the base-pair test (G-C, A-U, G-U in either order and
// any case), the secondary structure that maximises the number of base
// pairs (Nussinov), the bracket walk over a fold, and the one-sequence
// library of the predicted intra-sequence pairs, which it lends to the
// library layer.
//
// Ownership: nussinov returns a new fold string (vfree); rna_struc2rna_lib
// returns out_file when given, else a temporary name of the run (never freed
// by the caller).
#include <cstdio>

// 1 when the two residues pair, else 0.
int basePair(int a, int b);
// One character per residue: '(' and ')' for the partners of a pair, '.'
// unpaired; m is the least distance between two paired positions.
char *nussinov(const char *s, int m);
// Writes the pairs "p q 100" that close inside the bracket opened just
// before position (0-based); returns the index of the closing bracket.
int display_rna_ss(int position, const char *s, const char *fold, FILE *fp);
// Folds s and writes its library to out_file (a new temporary file when
// null); returns the file name.
char *rna_struc2rna_lib(const char *name, const char *s, char *out_file);
// Makes rna_struc2rna_lib the fold-library writer of the library layer
// (seq2rna_lib, the "rna4" extension mode).
void connect_rna_fold_library(void);
