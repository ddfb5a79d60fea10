#pragma once
// Residue pairs of co-optimal global alignments: a forward and a reversed
// pass give, per cell, the best alignments ending and starting with that
// pair; every pair on a best alignment goes into the library A->CL, weighted
// by the pair's percent identity. The rows are not aligned. Planes live for
// one call.

struct Alignment;
struct Constraint_list;

// dp_modes "subop1_pair_wise" (one affine gap regime) and
// "subop2_pair_wise" (two regimes); return A->score_aln unchanged. The first
// row of each group is left ungapped and in lower case.
int subop1_pair_wise(Alignment *A, int *ns, int **ls, Constraint_list *CL);
int subop2_pair_wise(Alignment *A, int *ns, int **ls, Constraint_list *CL);
// mode 1: three states; 3: five states.
int suboptimal_pair_wise(Alignment *A, int *ns, int **ls, Constraint_list *CL, int mode);

// The five score planes ((L1 + 1) x (L2 + 1) ints, free_arrayN(p, 3)) of the
// forward pass, and of the reversed pass shifted by one cell ((L1 + 2) x
// (L2 + 2)). go2 and ge2 are not used by the three-state passes.
int ***forward_so_dp(Alignment *A, int *ns, int **ls, int **pos, int L1, int L2, int go, int ge, int go2, int ge2,
                     Constraint_list *CL);
int ***forward_so_dp_biphasic(Alignment *A, int *ns, int **ls, int **pos, int L1, int L2, int go, int ge, int go2,
                              int ge2, Constraint_list *CL);
int ***backward_so_dp(Alignment *A, int *ns, int **ls, int **pos, int L1, int L2, int go, int ge, int go2, int ge2,
                      Constraint_list *CL);
int ***backward_so_dp_biphasic(Alignment *A, int *ns, int **ls, int **pos, int L1, int L2, int go, int ge, int go2,
                               int ge2, Constraint_list *CL);
