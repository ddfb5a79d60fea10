#pragma once
// Training of gorbel matrices (one per channel) from all, sampled or
// paralogous pairs of a gorbel sequence set: align with the current
// matrices, count the aligned symbol pairs with a weight per alignment, turn
// the counts into log-odds matrices, repeat until the matrices stop changing
// (or the cycle limit is reached). Every cycle writes its matrices into the
// working directory. Tables returned here are new: matrices free_int(m, -1),
// pair-count tables free_double(F, -1), a channel list of them vfree.

struct Alignment;
struct Sequence;

enum { GORBEL_MAX_CYCLES = 100, GORBEL_FMAT_SIZE = 300 };

// A parameter text that is not empty must begin and end with '_'.
void check_gorbel_parameters(const char *parameters);
// The training; joins the channels of S in place and returns channel 0's
// final matrix.
int **gorbel_seq2trained_gorbel_mat(Sequence *S, const char *parameters);
// One counting pass: one pair-count table per channel.
double ***gorbel_seq2gorbel_fmat(Sequence *S, double *gap, char **names, int threshold, int sample, int nch,
                                 const char *parameters);
double **gorbel_aln2fmat(Alignment *A, double **F, int threshold, int channel, int nch, const char *parameters);
int **gorbel_fmat2gorbel_logodd_mat(double **F, const char *alphabet);
// Writes one cycle's matrix files; names[k] (1000 characters) get the names.
char **output_gorbel_mat_list(int ***matrices, double *gap, char **alphabets, int nch, const char *suffix, int cycle,
                              char **names);
int gorbel_mat2gorbel_id_mat(int **M, const char *name, const char *alphabet, const char *zero, const char *one,
                             int threshold, const char *file);
// Mean of M over the pairs of distinct alphabet positions (0 without any).
double gorbel_mat_mean(int **M, const char *alphabet);
// Forgets the sampled pair list and the log-odds mode.
void reset_gorbel_training(void);
