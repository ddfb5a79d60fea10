#pragma once
// Variants of the pair hidden Markov model functions that no engine calls:
// second forms of the forward and backward passes, of the total
// probability and of the posterior library entries (the "_test" twins of
// pair_hmm_posteriors.h), and emission tables whose match cells mix the
// column profiles with their Dirichlet-mixture estimates (get_tot_prob3).
// Each variant keeps its own storage for the process, only grown: the
// forward and backward matrices (layout of pair_hmm_posteriors.h), the
// per-state planes of the backward pass, the candidate list and the entry
// buffer; a null seq1 (passes) or a null A (entries) releases it.
struct Alignment;
struct Constraint_list;

// The forward matrix of forward_proba_pair_wise, computed cell by cell
// into the variant's own matrix (valid until its next call).
float *forward_proba_pair_wise_test(const char *seq1, const char *seq2, int NumMatrixTypes, int NumInsertStates,
                                    float **transMat, float *initialDistribution, float *TmatchProb,
                                    float ***TinsProb, float **transProb);
// The backward matrix computed in one (L1 + 2) x (L2 + 2) plane per state,
// the planes interleaved into the variant's matrix at the end; the same
// values as backward_proba_pair_wise.
float *backward_proba_pair_wise_test(const char *seq1, const char *seq2, int NumMatrixTypes, int NumInsertStates,
                                     float **transMat, float *initialDistribution, float *TmatchProb,
                                     float ***TinsProb, float **transProb);
// The total log-probability, as ComputeTotalProbability.
float ComputeTotalProbability_test(int L1, int L2, int NumMatrixTypes, int NumInsertStates, const float *forward,
                                   const float *backward);
// The entries of ProbaMatrix2CL (the same pairs and weights added to A->CL),
// read from per-state copies of the two matrices; returns A->CL. A row name
// that CL->S lacks ends the run.
Constraint_list *ProbaMatrix2CL_test(Alignment *A, int *ns, int **ls, int NumMatrixTypes, int NumInsertStates,
                                     float *forward, float threshold, float *backward, Constraint_list *CL);
// The emission tables of get_tot_prob2 (the same insertion table and
// profile substitution), with match cells
// sum_x sum_y P0(i-1, x) P1(j-1, y) (D1(j-1, x) + D0(i-1, y)), P the column
// profiles of the groups (aln2prf) and D their Dirichlet-mixture log
// estimates (prf2dmx). Returns 1.
int get_tot_prob3(Alignment *A1, Alignment *A2, int *ns, int **ls, int NumMatrixTypes, float **matchProb,
                  float **insProb, float *TmatchProb, float ***TinsProb, Constraint_list *CL, int mode);
