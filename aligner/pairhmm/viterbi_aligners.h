#pragma once
// Viterbi pairwise aligners over the state models of hmm_records.h: forward
// passes that keep two rows of cells plus checkpoint copies, completed by
// divide and conquer into a full path. The engine row buffers and every
// cell of the pool live for one alignment: the aligners release them (the
// engines called with a null Alignment) before returning. Every pass and
// traceback step writes a cell dump line on the standard error stream.

#include "pairhmm/hmm_records.h"

struct Alignment;
struct Constraint_list;

// dp_modes "viterbiD_pair_wise" (band of diagonals) and "viterbiL_pair_wise"
// (whole rectangle): rewrite the rows of both groups, return the score.
int viterbiD_pair_wise(Alignment *A, int *ns, int **ls, Constraint_list *CL);
int viterbiL_pair_wise(Alignment *A, int *ns, int **ls, Constraint_list *CL);
// The same diagonal aligner with free leading gaps: a path may begin at any
// cell, entered from START at (0, 0) in one step; the score is that of the
// best such path, the rows are completed from the start by the plain
// diagonal engine.
int viterbiDGL_pair_wise(Alignment *A, int *ns, int **ls, Constraint_list *CL);
// Full-matrix Viterbi of the two-matrix model (define_two_mat_model):
// rewrites the rows, returns the score.
int viterbi_pair_wise_OLD(Alignment *A, int *ns, int **ls, Constraint_list *CL);
// dp_mode "seq_viterbi_pair_wise": prints the single-sequence model of the
// first row and ends the run with status 1.
int seq_viterbi_pair_wise(Alignment *A, int *ns, int **ls, Constraint_list *CL);

// Make the list S -> ... -> E a complete best path (band may be null).
MatState *RviterbiD_hmm(Alignment *A, int *ns, int **ls, Hmm *H, Constraint_list *CL, MatState *S, MatState *E,
                        int **band);
MatState *RviterbiL_hmm(Alignment *A, int *ns, int **ls, Hmm *H, Constraint_list *CL, MatState *S, MatState *E);
MatState *RviterbiDGL_hmm(Alignment *A, int *ns, int **ls, Hmm *H, Constraint_list *CL, MatState *S, MatState *E,
                          int **band);
// One forward pass; with A null the engine's storage and the pool are freed.
void viterbiD_hmm(Alignment *A, int *ns, int **ls, Hmm *H, Constraint_list *CL, MatState *S, MatState *E, int **band);
void viterbiL_hmm(Alignment *A, int *ns, int **ls, Hmm *H, Constraint_list *CL, MatState *S, MatState *E);
void viterbiDGL_hmm(Alignment *A, int *ns, int **ls, Hmm *H, Constraint_list *CL, MatState *S, MatState *E,
                    int **band);
double lu_RviterbiD_hmm(Alignment *A, int *ns, int **ls, Hmm *H, Constraint_list *CL, MatState *a, MatState *b);
double lu_RviterbiDGL_hmm(Alignment *A, int *ns, int **ls, Hmm *H, Constraint_list *CL, MatState *a, MatState *b);
// Full-matrix tables of A's two groups: 2 x nstate tables of (len1 + 2) x
// (len2 + 2) (scores, then best predecessor states; END's at (len1, len2));
// free_arrayN(.., 3).
double ***viterbi_hmm(Alignment *A, int *ns, int **ls, Hmm *H, Constraint_list *CL);
// The states from the first step to the last emitting one, ended by
// UNDEFINED (no START entry); the caller vfrees it.
int *viterbi2path(int len1, int len2, Hmm *H, double ***table);
// The states of the list from S (START first), ended by UNDEFINED; the list
// cells but the END cell go back to the pool. The caller vfrees the path.
int *traceback(Alignment *A, int *ns, int **ls, Hmm *H, Constraint_list *CL, MatState *S);
Alignment *viterbipath2aln(Alignment *A, int *ns, int **ls, int *path, Hmm *H);
// Column lists of a band: [0] every column 0..len2, [1] column 0 then the
// offsets j - i of the band rows; each starts with its count. free_int(.., -1).
int **seglist2table(int **band, int len1, int len2);

// Single-sequence Viterbi: 2 x nstate rows of len + 2 (scores, then best
// predecessors); free_double(.., -1).
double **seq_viterbi_hmm(const char *seq, Hmm *H);
// The states from START's successor to the last emitting one, ended by
// UNDEFINED; the caller vfrees it.
int *seq_viterbi2path(const char *seq, Hmm *H, double **table);
// With H null builds, bounds and prints the five-state model first; frees
// what it built and returns the END score.
double analyze_sequence(const char *seq, Hmm *H);
