#pragma once
// The identity-score engine (dp_mode "idscore_pair_wise"): the percentage of
// idscore_pairseq (alnutil/idscore.h) for the first rows of two groups, under
// the list's matrix and unscaled gap costs, mode "sim3". The rows are left
// unaligned (lower-cased by idscore_pairseq). Nothing is kept.

struct Alignment;
struct Constraint_list;

// Stores the percentage in Alignment.score and score_aln and returns it.
int idscore_pair_wise(Alignment *A, int *ns, int **ls, Constraint_list *CL);
