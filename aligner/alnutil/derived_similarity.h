#pragma once
// Derived similarity measures: raw substitution scores of all row pairs
// rescaled to 0..100, a similarity in which each matching position weighs a
// normal density of its index, percent distances for sequence weighting,
// the similarity of two unaligned sequences after aligning them, and the row
// most similar to all others. Pair matrices are those of aln_similarity.h.
// Ownership: matrices and tables returned are new (free_int, free_float).
// The gap opening of seq2aln2sim and the "blosum62mt" table of the
// "idscore" head are kept for the process.

struct Alignment;
struct Sequence;

// Matrix named by the mode (or "sarmat2": activity strings); an unknown
// mode ends the run.
int **get_raw_sim_aln_array(Alignment *A, const char *mode);
int get_seq_sim_distribution(const char *s1, const char *s2, const char *gaps, const char *mode, int *sd,
                             int *mean);
int generic_get_seq_sim_normal_distribution(const char *s1, const char *s2, int *frame, const char *mode, int *sd,
                                            int *mean);
int **get_sim_aln_array_normal_distribution(Alignment *A, const char *mode, int *sd, int *mean);
// The normal density; 0 for a standard deviation of 0.
double normal(double x, double mean, double sd);

// n x n percent distances (n = S->nseq, or A->nseq without a set); with an
// alignment its rows stand for the sequences and must be as many.
float **seq2pwsim(Alignment *A, Sequence *S, const char *mode);
float **seq2pwsim_fragment(Alignment *A, Sequence *S, const char *mode);
int seq2aln2sim(const char *s1, const char *s2, const char *dp_mode, const char *sim_mode);
int seq2aln2sim_old(const char *s1, const char *s2, const char *dp_mode, const char *sim_mode);
// -1 for a null alignment or no row, 0 for one row.
int aln2most_similar_sequence(Alignment *A, const char *mode);
