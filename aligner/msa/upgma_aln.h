#pragma once
// The "upgma" alignment mode: every sequence starts as a group, the pair of
// active groups with the best library score of their alignment is merged,
// and the merged group is realigned against every other group to refresh
// its scores (one group alignment per active group and merge).
//
// A score is the library score of all residue pairs of the two groups'
// rows. The pairs inside one group keep their score whatever the group is
// aligned to, so the mode keeps that part per group and scores only the
// pairs across the two groups after each alignment.
//
// The alignment is changed in place and returned; the small group tables of
// upgma_pair_wise are made on first use and kept for the process.
struct Alignment;
struct Constraint_list;

// A: one row per sequence of CL->S (ungapped), row i holding sequence i.
// Prints the result on the standard error stream and returns A.
Alignment *upgma_tree_aln(Alignment *A, int nseq, Constraint_list *CL);
// One merge of the best-scoring pair of active groups; the score table, the
// groups and their own scores (inner: the sum over the pairs inside each
// group, 0 for one row) are updated. Returns the index of the merged group.
int upgma_merge_aln_rows(Alignment *A, int **groups, int *group_size, int *merged, long **score, long *inner, int n,
                         Constraint_list *CL);
// Aligns the two groups (their gap-only columns removed first) and returns
// the raw library score of their rows.
int upgma_pair_wise(Alignment *A, int *group1, int n1, int *group2, int n2, Constraint_list *CL);
