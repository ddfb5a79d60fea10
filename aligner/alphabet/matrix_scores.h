#pragma once
// Reading substitution matrices: a bounds-checked cell of a read_matrice
// table, the averages that gap penalties are derived from, and the safe
// truncation of a real score to an int. Nothing here allocates or keeps
// state. An average over no value is not-a-number (a float result); callers
// that need an int go through real2int, which maps it to 0.

// M[a - 'A'][b - 'A'] of a table of ZV_MATRIX_SIZE rows; 0 for a null table
// or a character outside the table.
int matrix_cell(int **M, char a, char b);
// Truncation toward zero; not-a-number gives 0 and values beyond the int
// range give its ends.
int real2int(double v);

// The first min(length, 20) letters of the alphabet (case kept) are used.
float get_avg_matrix_mm(int **M, const char *alphabet);     // off-diagonal mean
float get_avg_matrix_match(int **M, const char *alphabet);  // diagonal mean
// Sum over the ordered letter pairs (a, b) of (M1[a][a] - M2[b][b])^2, over n.
float get_avg_matrix_diff(int **M1, int **M2, const char *alphabet);
// f times the off-diagonal mean over "acdefghiklmnpqrstvwy".
float get_gop_scaling_factor(int **M, float f);
// Mean of the values >= 0 of the block.
float measure_matrix_pos_avg(int **M, const char *alphabet);
float measure_matrix_pos_avg_wrap(int **M, const char *alphabet);
