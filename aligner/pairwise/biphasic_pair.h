#pragma once
// Global alignment of two row groups with biphasic gaps: every gap takes
// the better of a long-gap regime (opening 20 gop, extension 5 gep) and a
// short-gap regime (opening 5 gop, extension 20 gep); leading gaps pay
// extension only. Tables live for one call.

struct Alignment;
struct Constraint_list;

// dp_mode "biphasic_pair_wise": rewrites the rows of both groups; returns
// the score of the best final state.
int biphasic_pair_wise(Alignment *A, int *ns, int **ls, Constraint_list *CL);
