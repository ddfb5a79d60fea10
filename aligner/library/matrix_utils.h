#pragma once
// Substitution-matrix utilities: in-place rescaling and inversion,
// background amino-acid frequencies, lambda and relative entropy, random
// match statistics of one matrix and of two, the best scale of one matrix
// onto another, a dump as array-initialiser text and the sum-of-pairs score
// of an alignment. Averages of a matrix are in formats/matrix_scores.h.
// Matrices are read_matrice tables (free_int); a block is the first 20
// letters of the alphabet in both dimensions. Statistics and lambda print
// their progress on standard error.
// Kept for the process: the frequencies of compute_lambda, one letter pool
// for each of evaluate_random_match2 and compare_two_mat_array (built from
// the alphabet of the first call, which also seeds the random generator)
// and the terminal-gap table of sum_pair.

struct Alignment;

// read_matrice(name); a name that is no matrix ends the run.
int **load_named_matrix(const char *name);

int **rescale_matrix(int **M, float f, const char *alphabet);  // in place, truncated
// In place over the whole alphabet: max - M[a][b] into all four case pairs.
int **mat2inverted_mat(int **M, const char *alphabet);
// New 100-cell array indexed by letter - 'A' (both cases); caller vfrees.
float *set_aa_frequencies();
float compute_lambda(int **M, const char *alphabet);
float measure_matrix_enthropy(int **M, const char *alphabet);
// n x m random letter pairs; returns the mean random score.
float evaluate_random_match2(int **M, int n, int m, const char *alphabet);
float evaluate_random_match(const char *name, int n, int m, const char *alphabet);
// Returns the mean difference over the accepted ("good") pairs.
float compare_two_mat_array(int **M1, int **M2, int n, int m, const char *alphabet);
float compare_two_mat(const char *name1, const char *name2, int n, int m, const char *alphabet);
// The ratio of the mean scores of the two matrices shifted to positive
// scores (first over second); x and y are not used.
float measure_lambda2(const char *name1, const char *name2, int x, int y, const char *alphabet);
// The factor from 0.1 to 2.0 (steps of 0.05) that brings the second matrix
// closest to the first (compare_two_mat_array).
float measure_lambda(const char *name1, const char *name2, int n, int m, const char *alphabet);
// The second matrix rescaled onto the first; new (free_int).
int **rescale_two_mat(const char *name1, const char *name2, int n, int m, const char *alphabet);
int output_matrix_header(const char *file, int **M, const char *alphabet);
// Inverted-matrix sum of pairs (terminal gaps classed as in sp_scores.h).
float sum_pair(Alignment *A, const char *name, int gop, int gep);
