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
// seq_aln_thr1 seeds from the best free group and absorbs until a seed
// absorbs none; then the groups with members are free again and counted.
int seq_aln_thr1(Alignment *A, int **groups, int thr, Constraint_list *CL);
// One seed: each free group aligned with it joins it when the mean
// "idmat_sim2" identity is thr or more; returns how many joined (the seed
// is finished when any did).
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

// Group tables of the master-row merges (sa_*, sorted_aln_new/old,
// add_group2sorted_aln): one row per sequence of CL->S, nseq + 1 ints:
// [0] the sequence's group (0: not placed yet), [1 + j] 1 once the pair
// with sequence j was aligned and rejected. All read the score matrix of
// CL->distance_matrix (computed when the list has none).
// The most similar pair s1 < s2 of sequences in different groups not yet
// rejected (the first of equals); 0 when there is none.
int sa_get_next_group(int **groups, int n, int **M, int *s1, int *s2);
// The unplaced sequence most similar to a member of group g (a later index
// wins a tie), with that member in *master; -1 when none is left.
int sa_get_next(int **groups, int n, int g, int **M, int *master);
// Aligns the groups of the most similar cross-group pair through that pair
// as masters (set_profile_master may choose others) and merges them when
// the two master rows have identity > min_id and coverage > min_cov
// (sa2sc). Returns the merged size, 0 for a rejected pair, -1 when every
// sequence is in one group or no untried pair is left.
int sa_align_groups(Alignment *A, Constraint_list *CL, int **groups, int min_id, int min_cov);
// sa_align_groups at 50 / 50 until it returns -1; ends the process (0).
Alignment *sorted_aln_new(Alignment *A, Constraint_list *CL);
// Grows group g from the first unplaced sequence by its most similar
// unplaced sequence while the master rows pass the identity and coverage
// limits; returns the size of group g.
int add_group2sorted_aln(Alignment *A, Constraint_list *CL, int **groups, int g, int min_id, int min_cov);
// Groups 1, 2, ... by add_group2sorted_aln (60, 0) until every sequence is
// placed; ends the process (0).
Alignment *sorted_aln_old(Alignment *A, Constraint_list *CL);

// Segments of the sequences of CL->S stacked by stack_progressive_aln.
// coor: n rows of {sequence index, residues before the segment, length};
// segments outside their sequence are clipped, empty ones dropped. Return a
// new alignment (free_aln) linked to CL->S, one row per segment.
Alignment *stack_progressive_aln_with_seq_coor(Constraint_list *CL, int **coor, int n);
// The same after making the segments of each sequence disjoint (each starts
// after the end of the one before it), so no residue is stacked twice.
Alignment *stack_progressive_nol_aln_with_seq_coor(Constraint_list *CL, int **coor, int n);
// The segments of the rows of a local alignment (order records and residue
// counts) stacked anew; A is left as it was.
Alignment *recompute_local_aln(Alignment *A, Constraint_list *CL);

// EST assembly: each row i >= 1 (copied into row 1) aligned against row 0,
// which becomes the running nucleotide consensus of the two; leaves one row.
Alignment *est_progressive_aln(Alignment *A, Constraint_list *CL);
// Mean distance from each word of length power of seq to its previous
// occurrence, times 100000 (0 without a repeated word).
double evaluate_est_order(Sequence *S, const char *seq, Constraint_list *CL, int power);
// Columns classed by whether rows 0 .. n-1 and row n hold a residue: the
// squares of row n's residue counts over runs of one class, summed and
// divided by the square of row n's residue count; written as "[%.2f]" on
// standard error and returned.
double analyse_seq(Alignment *A, int n);
