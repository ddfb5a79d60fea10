#pragma once
// Identity scores of two plain sequences: a Gotoh alignment in two rows of
// memory under a substitution matrix that carries, along the best path, the
// number of identical and of aligned residue pairs, turned into a percentage
// by a mode word. Also the checked look-up of a matrix by residue letters.
// Nothing here allocates memory that the caller frees.

// Lower-cases both strings in place. gop and gep are added to scores
// (normally negative); the end gaps open for free. Mode (by substring, in
// this order): "sim2" identities over the shorter length, "sim3" over the
// longer, "cov" aligned pairs over the longer, else identities over aligned
// pairs; 0 when the denominator is 0.
int idscore_pairseq(char *s1, char *s2, int gop, int gep, int **matrix, const char *mode);

// M[a - base][b - base] for a table of declare_int (read_matrice), 0 when
// either index falls outside the table or there is no table: gaps, digits
// and symbols never read outside it.
int matrix_score(int **M, int a, int b, int base);
