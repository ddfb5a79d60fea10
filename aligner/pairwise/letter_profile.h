#pragma once
// Letter profiles: an alignment turned into a table of columns by 26
// letters (the mean substitution score, x100, of each letter against the
// column's residues), and a sequence placed into such a profile without
// changing it (every residue takes a profile column; columns the sequence
// skips become '-').
//
// Ownership: aln2prf returns a table the caller frees with free_int.
// add_sequence2prf keeps its four dynamic-programming tables for the
// process, grown when needed; a call with a null sequence releases them.
// The string it returns is out, or a new block (vfree) when out is null.

struct Alignment;

// Alignment.len_aln rows of 26 ints; the matrix is read by name.
int **aln2prf(Alignment *A, const char *matrix_name);
// Lower-cases seq in place and returns it gapped to exactly n columns;
// gop and gep (normally negative) count x100.
char *add_sequence2prf(char *seq, char *out, int **profile, int n, int gop, int gep);
// The larger of the largest row index of the two groups (-1 for an empty
// group); each out-parameter is filled when given.
int ns2s(int *ns, int **ls, int *max1, int *max2, int *max);
