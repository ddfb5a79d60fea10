#pragma once
// The forward and backward passes of the pair hidden Markov model in log
// space and the choice of the residue pairs whose posterior passes a
// cut-off. The plain cell loops are here, and the passes the engine runs:
// eight rows at a time, one row per lane of an eight-float vector, each lane
// one column behind the lane above, every cell computed with the float
// operations of the plain loops (the same bits, in the AVX2 copy and in the
// baseline copy). They keep the forward match value of every cell, add the
// backward one to it and then pick the cells.
// Emission tables are in the layout of get_tot_prob2 (pair_hmm_params.h);
// matrices hold state k of cell (i, j) at NumMatrixTypes * (i * (L2 + 1) + j)
// + k.
//
// Ownership: a Pair_hmm_work holds one thread's buffers and tables
// (declare_pair_hmm_work, free_pair_hmm_work); the rows a call returns point
// into it and stay valid until its next call. Models and tables stay the
// caller's.
struct Pair_hmm_model;
struct Pair_hmm_work;

// Log of probability 0 in the forward and backward matrices.
#define PAIR_HMM_LOG_ZERO (-2e20f)

Pair_hmm_work *declare_pair_hmm_work(void);
Pair_hmm_work *free_pair_hmm_work(Pair_hmm_work *W);  // null is accepted; returns null

// The plain loops: rows 0 to last_row of the forward matrix F; rows L1 down
// to first_row of the backward matrix, whose row base_row starts at B.
// Every other cell of those rows is set to log zero first.
void pair_hmm_forward_cells(int L2, int NumMatrixTypes, int NumInsertStates, const float *initialDistribution,
                            const float *TmatchProb, float ***TinsProb, float **transProb, float *F, int last_row);
void pair_hmm_backward_cells(int L1, int L2, int NumMatrixTypes, int NumInsertStates,
                             const float *initialDistribution, const float *TmatchProb, float ***TinsProb,
                             float **transProb, float *B, int first_row, int base_row);
// The total log-probability: the mean of the totals read at cell (L1, L2)
// and at cells (1, 1), (1, 0) and (0, 1) of both matrices.
float pair_hmm_total(int L1, int L2, int NumMatrixTypes, int NumInsertStates, const float *F, const float *B);
// The cells (i, j), i in 1..L1 and j in 1..L2, whose posterior EXP(F(i, j,
// 0) + B(i, j, 0) - total) exceeds threshold: heaviest first (equal weights
// by i, then j), weight (int)(1000 x posterior), at most 4 x min(L1, L2) of
// them; *n rows of three ints (i, j, weight) in W.
const int *pair_hmm_matrix_pairs(Pair_hmm_work *W, int L1, int L2, int NumMatrixTypes, float threshold, float total,
                                 const float *F, const float *B, int *n);

// The same rows from emission tables by the eight-row passes. Null, with
// *n = 0, for a model shape they do not take (other than one or two
// insertion states per group); the caller then takes the matrices.
const int *pair_hmm_table_pairs(Pair_hmm_work *W, int L1, int L2, int NumMatrixTypes, int NumInsertStates,
                                const float *initialDistribution, const float *TmatchProb, float ***TinsProb,
                                float **transProb, float threshold, int *n);
// The same rows for two plain sequences s1 and s2 (lengths L1, L2 >= 1)
// under the model, with the tables that the model's emission-table function
// (get_tot_prob or get_tot_prob2) gives them read by letter class
// (pair_hmm_class_tables) instead of being filled cell by cell.
const int *pair_hmm_sequence_pairs(Pair_hmm_work *W, const Pair_hmm_model *M, const char *s1, const char *s2,
                                   int L1, int L2, float threshold, int *n);

// The same rows ordered by (i, j) instead of heaviest first (the same rows
// kept), in W apart from the rows of the call above.
const int *pair_hmm_sequence_pairs_by_residue(Pair_hmm_work *W, const Pair_hmm_model *M, const char *s1,
                                              const char *s2, int L1, int L2, float threshold, int *n);

// Bytes that pair_hmm_sequence_pairs keeps for two sequences of lengths L1
// and L2: one float for every cell (the sums of the passes) and the rows of
// the tables; memory checks count it for every pair aligned at once.
double pair_hmm_sequence_bytes(int L1, int L2);

// Checks: the sums S(i, j) of rows 1..L1 and columns 1..L2 into S ((L1 + 1)
// x (L2 + 1), other cells left as they are) and the total, by way 0 (the
// plain loops), 1 (the baseline copy of the passes) or 2 (the AVX2 copy;
// false when the processor lacks AVX2). False for a model shape the passes
// do not take.
bool pair_hmm_strip_sums(Pair_hmm_work *W, int way, int L1, int L2, int NumMatrixTypes, int NumInsertStates,
                         const float *initialDistribution, const float *TmatchProb, float ***TinsProb,
                         float **transProb, float *S, float *total);
// LOG_ADD of eight pairs of values the way the passes compute it.
void pair_hmm_log_add_lanes(const float *x, const float *y, float *out);
