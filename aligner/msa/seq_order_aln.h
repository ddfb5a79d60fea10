#pragma once
// Alignment strategies without a guide tree: the rows of an Alignment (one
// ungapped row per sequence of CL->S, row i holding sequence i) are merged
// through pair_wise in an order derived from pairwise similarities:
// threshold clustering (seq_aln), pairs by decreasing identity (sorted_aln),
// nearest-neighbour chains (sorted_aln_seq, full_sorted_aln), every
// sequence realigned against a first alignment (profile_aln) and sequences
// added by decreasing total score (tsp_aln).
//
// Ownership: every strategy works in place and returns A; full_sorted_aln
// hangs new alignments behind A as its next chain (released with A).
// seq_aln and sorted_aln_seq read CL->distance_matrix, which the caller has
// set; sorted_aln and tsp_aln compute it and leave it in the library.

struct Alignment;
struct Constraint_list;
struct Sequence;

// The nseq argument is not used: the set size is that of CL->S.
Alignment *seq_aln(Alignment *A, int nseq, Constraint_list *CL);
// groups: one row per sequence slot of nseq + 3 ints: status (0 free,
// 1 seed, -1 finished or absorbed), member count, members.
int seq_aln_thr1(Alignment *A, int **groups, int thr, Constraint_list *CL);
int seq_aln_thr2(Alignment *A, int **groups, int thr, int seed, Constraint_list *CL);

Alignment *sorted_aln(Alignment *A, Constraint_list *CL);
// start -1: the sequence of the largest score-matrix row sum.
Alignment *sorted_aln_seq(int start, Alignment *A, Constraint_list *CL);
Alignment *full_sorted_aln(Alignment *A, Constraint_list *CL);

Alignment *profile_aln(Alignment *A, Constraint_list *CL);
Alignment *tsp_aln(Alignment *A, Constraint_list *CL, Sequence *S);

// Pieces of the family that no mode selects.
// One seq_aln_thr1 pass; returns the number of groups with members.
int seq_aln_thrX(Alignment *A, int **groups, int thr, Constraint_list *CL);
// The seed choice of seq_aln_thr1.
int get_best_group(int **groups, Constraint_list *CL);
// The unused j != seed of the largest M[seed][j] (the first of equals), -1
// when every sequence is used.
int get_next_best(int seed, int n, const int *used, int **M);
// sorted_aln without computing the distance matrix first.
Alignment *sorted_aln_prog(Alignment *A, Constraint_list *CL);
// Identity (identical residue pairs over columns where both rows have a
// residue) and coverage (those columns over columns where either has one),
// in percent; a divisor of 0 counts as 1. Returns the identity.
int sa2sc(const char *row1, const char *row2, int *id, int *cov);
// Under the gotoh engine: row i aligned against rows 0 .. i-1 in turn.
Alignment *stack_progressive_aln(Alignment *A, Constraint_list *CL);
