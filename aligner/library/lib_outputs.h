#pragma once
// An alignment saved as a library file ("! ZV_LIB_FORMAT_01"):
// output_constraints writes the library attached to the alignment, or a new
// library of the alignment's residue pairs weighted by a mode;
// output_aln_library writes the pair scores of the alignment's own library
// for every pair of rows (the "aln2lib" output).
// Libraries attached to A stay A's; those made here are freed here, and so
// is a sequence set built from A's rows (A->S is left as it was).
#include <cstdio>

struct Alignment;

// mode: "pdb", "sim" or another weighting mode, "extended_lib",
// "extended_cosmetic", or "extended_pair_NAME1_NAME2" (cut in place to
// "extended_pair"). Returns 1.
int output_constraints(const char *file, char *mode, Alignment *A);
// The same on an open stream (not closed).
void write_constraints(FILE *fp, char *mode, Alignment *A);
// A without a library ends the run. Returns 1.
int output_aln_library(const char *file, Alignment *A);
void write_aln_library(FILE *fp, Alignment *A);
