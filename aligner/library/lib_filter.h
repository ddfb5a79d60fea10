#pragma once
// Reducing a library: filtering its entries on one field, shrinking it to
// the pairs that its own pairwise alignments support, restricting it to a
// subset of its sequences, and pruning the pairs that library jobs compute
// to those of a few hub sequences.
//
// The library-only aligner of the shrinking lives in the pairwise layer,
// which connects it (connect_shrink_engine); shrinking without it stops the
// run with "... is not available in this build".
//
// Ownership: filter_constraint_list and shrink_constraint_list change the
// library in place and return it. constraint_list2sub_constraint_list
// returns a new library on new sequences (free_constraint_list_full).
// list2prune_list returns a temporary name of the run (never freed by the
// caller).
struct Constraint_list;
struct Sequence;
struct Alignment;

typedef int (*Shrink_pair_wise_func)(Alignment *A, int *ns, int **ls, Constraint_list *CL);
void connect_shrink_engine(Shrink_pair_wise_func linked_pair_wise);

// Keeps the entries whose value at field (0 s2, 1 r2, 2 weight, 3 cons,
// 4 misc) is greater than T.
Constraint_list *filter_constraint_list(Constraint_list *CL, int field, int T);
Constraint_list *shrink_constraint_list(Constraint_list *CL);
Constraint_list *constraint_list2sub_constraint_list(Constraint_list *CL, Sequence *S);
// table: n x n ints over the n sequences of S.
char *list2prune_list(Sequence *S, int **table);
