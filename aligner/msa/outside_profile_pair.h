#pragma once
// Pairwise engines that hand the two row groups to outside programs:
// hh_pair_wise (a model of each group by hhmake, the two models aligned by
// hhalign) and co_pair_wise (the groups aligned as profiles by clustalo).
// Their files are named by vtmpnam and removed with the run's temporary
// files. A program that fails, or output that leaves a row unaligned or
// missing, stops the run.

struct Alignment;
struct Constraint_list;

// dp_modes "hh_pair_wise" and "co_pair_wise": rewrite the rows of both
// groups; return 100.
int hh_pair_wise(Alignment *A, int *ns, int **ls, Constraint_list *CL);
int co_pair_wise(Alignment *A, int *ns, int **ls, Constraint_list *CL);
