#pragma once
// Refinement of a finished multiple alignment by realigning parts of it
// against the rest: single rows (iterate_aln, realign_twoseq, realign_aln),
// random or k-means bipartitions, the two groups around two random rows,
// the pairs that score worse than their own pairwise alignment, every
// subtree of a guide tree, and a progressive realignment along the UPGMA
// tree of the alignment's own distances. No "-msa_mode" selects them.
//
// A holds one row per sequence of CL->S; every function changes A in place
// (rows reordered to the set's names where it says so) and returns it;
// each realignment removes the gap-only columns of the two groups and goes
// through pair_wise, through master rows where it says so. Log lines go to
// CL->log_stream (the standard error without one), debug lines to the
// standard error. Random choices use rand(). realign_aln_clust keeps its
// reference matrix for the process (a null A frees it); seq2ecl_mat and
// ungap_aln4tree return new records (free_int, free_aln).
struct Alignment;
struct Constraint_list;
struct tnode;

// n realignments of a random row against the rest (-1: 2 x the rows); an
// alignment without columns is first made by very_fast_aln.
Alignment *iterate_aln(Alignment *A, int n, Constraint_list *CL);
// Two random rows b and d: row b against all others through the masters b
// and d; nothing when they are the same row.
Alignment *realign_twoseq(Alignment *A, Constraint_list *CL);
// Every row in turn against all the others.
Alignment *realign_aln(Alignment *A, Constraint_list *CL);
// The rows with a residue in a random column against those with a gap
// there, through masters.
Alignment *realign_aln_random_bipart(Alignment *A, Constraint_list *CL);
// min(n, rows / 2) random rows against the rest.
Alignment *realign_aln_random_bipart_n(Alignment *A, Constraint_list *CL, int n);
// Two random rows; every row joins the closer of the two (identity over the
// columns where both have residues); the grouping is printed (rows named
// "%d" by group, the two chosen "%d::G1" and "%d::G2"), then the groups are
// realigned through the two rows as masters. The row names are kept.
Alignment *realign_aln_best(Alignment *A, Constraint_list *CL);
// The two k-means classes of the rows ("msar" vectors) against each other,
// through masters.
Alignment *realign_kmeans(Alignment *A, Constraint_list *CL);
// Every pair whose library support in A falls short of its pairwise
// linked_pair_wise score (seq2ecl_mat), largest shortfall first: each of
// its two rows realigned against all the other rows.
Alignment *realign_aln_clust(Alignment *A, Constraint_list *CL);
// The linked_pair_wise score of every pair of ungapped sequences of CL->S
// (diagonal 0); n x n (free_int).
int **seq2ecl_mat(Constraint_list *CL);
// The tree below P and S (the two children of its root) walked bottom-up:
// every subtree against all the other rows; with two rows one pairwise
// call. n is the number of rows.
Alignment *tree_realn(tnode *P, tnode *S, Alignment *A, int n, Constraint_list *CL);
// All gaps removed, then tree_aln along the UPGMA tree of the alignment's
// identity distances.
Alignment *tree_realign(Alignment *A, Constraint_list *CL);
// A copy of A without the columns whose gap share reaches 35 percent.
Alignment *ungap_aln4tree(Alignment *A);
