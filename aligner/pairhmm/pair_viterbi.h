#pragma once
// The most probable path of the five-state protein pair hidden Markov model
// (pair_hmm_params.h) through two row groups. The model is built from the
// built-in protein tables on the first call and kept for the process
// (reachable, never freed); every other table lives for one call.

struct Alignment;
struct Constraint_list;
struct Pair_hmm_model;

// dp_mode "viterbi_pair_wise": removes the all-gap columns of each group,
// rewrites the rows along the path and returns its log-probability x 1000
// (truncated toward zero).
int viterbi_pair_wise(Alignment *A, int *ns, int **ls, Constraint_list *CL);
// The kept model (built on first use); the process's, not the caller's.
Pair_hmm_model *viterbi_pair_model(void);
