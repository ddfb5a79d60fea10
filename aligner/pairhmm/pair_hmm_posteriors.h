#pragma once
// The "proba_pair" engine: instead of aligning two sequences it runs the
// forward and backward passes of the pair hidden Markov model over them and
// adds every residue pair whose posterior probability of being aligned
// exceeds 0.01 to the library attached to the alignment (Alignment.CL), with
// weight 1000 x the posterior, the heaviest first and at most 4 x the
// shorter length. The rows of the alignment are left as they are.
// The engine runs the eight-row passes of pair_hmm_strips.h without the
// matrices below (state k of cell (i, j) at NumMatrixTypes * (i * (L2 + 1) +
// j) + k, PAIR_HMM_LOG_ZERO for log zero), which are the way of the model
// shapes those passes do not take; both give the same pairs.
// Storage kept for the process and only grown: the model, the emission
// tables, the forward and backward matrices, the work of the passes (with
// the candidate list) and the entry buffer.
// proba_pair_wise(NULL, ...) and free_proba_pair_wise (proba_pair.h) release
// all of it.
#include "pairhmm/pair_hmm_strips.h"

struct Alignment;
struct Constraint_list;

// Pairs of the first row of group ls[0] with the first row of group ls[1]
// (ungapped sequences whose row names are in CL->S); returns 1. An empty
// sequence adds nothing (with a warning). A null A releases the storage and
// returns 0.
int proba_pair_wise(Alignment *A, int *ns, int **ls, Constraint_list *CL);

// Forward and backward matrices of two sequences (only their lengths are
// read), owned by the module and valid until the next call; a null seq1
// releases the matrix and returns null. An empty sequence ends the run.
float *forward_proba_pair_wise(const char *seq1, const char *seq2, int NumMatrixTypes, int NumInsertStates,
                               float **transMat, float *initialDistribution, float *TmatchProb, float ***TinsProb,
                               float **transProb);
float *backward_proba_pair_wise(const char *seq1, const char *seq2, int NumMatrixTypes, int NumInsertStates,
                                float **transMat, float *initialDistribution, float *TmatchProb, float ***TinsProb,
                                float **transProb);
// The same matrices computed into F or B (caller's storage of
// NumMatrixTypes x (L1 + 1) x (L2 + 1) floats).
void forward_pair_hmm_plain(int L1, int L2, int NumMatrixTypes, int NumInsertStates, const float *initialDistribution,
                            const float *TmatchProb, float ***TinsProb, float **transProb, float *F);
void backward_pair_hmm_plain(int L1, int L2, int NumMatrixTypes, int NumInsertStates, const float *initialDistribution,
                             const float *TmatchProb, float ***TinsProb, float **transProb, float *B);
// Total log-probability: the mean of the totals read from both matrices.
float ComputeTotalProbability(int L1, int L2, int NumMatrixTypes, int NumInsertStates, const float *forward,
                              const float *backward);

// The cells (i, j) whose posterior exceeds threshold, heaviest first (equal
// weights by i, then j), at most 4 x min(L1, L2) of them: *n rows of three
// ints (i, j, weight), in a buffer owned by the module.
const int *proba_matrix2pair_list(int L1, int L2, int NumMatrixTypes, int NumInsertStates, const float *forward,
                                  float threshold, const float *backward, int *n);
// The same rows straight from the emission tables, without the two
// matrices, by the eight-row passes (pair_hmm_table_pairs); *rows points
// into the module's kept work. False for a model shape those passes do not
// take (the engine then takes the matrices' way); an empty sequence ends the
// run.
bool proba_pair_list(int L1, int L2, int NumMatrixTypes, int NumInsertStates, const float *initialDistribution,
                     const float *TmatchProb, float ***TinsProb, float **transProb, float threshold, const int **rows,
                     int *n);
// Indices in CL->S of the sequences named by the first rows of groups ls[0]
// and ls[1]; a name that CL->S lacks (or a null CL) ends the run.
void library_indices(Alignment *A, int **ls, Constraint_list *CL, int index[2]);
// Adds those pairs to A->CL (add_entry2list) as residues of the two
// sequences named by the first rows of the groups; returns A->CL. A row name
// that CL->S lacks ends the run. A null A releases the buffers and returns null.
Constraint_list *ProbaMatrix2CL(Alignment *A, int *ns, int **ls, int NumMatrixTypes, int NumInsertStates,
                                float *forward, float threshold, float *backward, Constraint_list *CL);
