#pragma once
// Banded affine-gap global alignment of two row groups, computed only on a
// list of diagonals (diagonal d = L1 + j - i; list [0] = n, [1..n]
// ascending), and the local banded forms that only report that they are not
// available. Work tables live for one call; nothing is kept.

struct Alignment;
struct Constraint_list;

// Aligns the groups on the band and rewrites their rows; returns the score
// of the traceback start (row L1, the highest valid band column). An empty
// band gives 0 and gaps for the other group.
int make_fasta_gotoh_pair_wise(Alignment *A, int *ns, int **ls, Constraint_list *CL, int *diag);
// Local banded forms: each prints that it is not implemented and ends the
// run with status 1.
int cfasta_gotoh_pair_wise_sw(Alignment *A, int *ns, int **ls, Constraint_list *CL);
int fasta_gotoh_pair_wise_sw(Alignment *A, int *ns, int **ls, Constraint_list *CL);
int make_fasta_gotoh_pair_wise_sw(Alignment *A, int *ns, int **ls, Constraint_list *CL, int *diag);
