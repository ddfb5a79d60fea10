#pragma once
// The "upgma" alignment mode: every sequence starts as a group, the pair of
// active groups with the best library score of their alignment is merged,
// and the merged group is realigned against every other group to refresh
// its scores (a quadratic number of group alignments per merge).
//
// The alignment is changed in place and returned; the small group tables of
// upgma_pair_wise are made on first use and kept for the process.
struct Alignment;
struct Constraint_list;

// A: one row per sequence of CL->S (ungapped). Prints the result on the
// standard error stream and returns A.
Alignment *upgma_tree_aln(Alignment *A, int nseq, Constraint_list *CL);
// One merge of the best-scoring pair of active groups; the score table and
// the groups are updated. Returns the index of the merged group.
int upgma_merge_aln_rows(Alignment *A, int **groups, int *group_size, int *merged, int **score, int n,
                         Constraint_list *CL);
// Aligns the two groups (their gap-only columns removed first) and returns
// the raw library score of their rows.
int upgma_pair_wise(Alignment *A, int *group1, int n1, int *group2, int n2, Constraint_list *CL);
