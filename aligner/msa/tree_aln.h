#pragma once
// Progressive alignment along a guide tree: the rows of an Alignment (one
// per sequence of CL->S, ungapped on entry) are merged bottom-up, the left
// subtree's block against the right subtree's at every inner node through
// pair_wise. With "msa" among CL->multi_core words and several processors,
// the library-walking dp_modes ("linked_pair_wise", "razurodir_pair_wise")
// first align the subtrees of at most nseq / nproc sequences in one-thread
// child processes, nproc at a time, then share the walk of each merge above
// them among threads (linked_pair.h); under any other dp_mode the largest
// nodes align their two subtrees in two child processes. Children hand
// their rows back through temporary files (forked_subtrees.h), and a child
// that fails or returns incomplete rows ends the run. An outside multiple aligner named
// in CL->param replaces the merges, and the tree is then walked to compute
// the output order and the split groups.
//
// Ownership: the split list returned by tree_aln, seqan_tree_aln and tree2ao
// is kept here and replaced by the next walk (never freed by the caller).
// The tree's local_flag marks stay set after a run. The kept arrays of
// profile_pair_wise live for the process.

struct Alignment;
struct Constraint_list;
struct tnode;

tnode **tree_aln(tnode *left, tnode *right, Alignment *A, int nseq, Constraint_list *CL);
tnode **local_tree_aln(tnode *left, tnode *right, Alignment *A, int nseq, Constraint_list *CL);
tnode *rec_local_tree_aln(tnode *node, Alignment *A, Constraint_list *CL, int print);
// Aligns the rows of list1 against those of list2 (master rows when
// MASTER_PROFILE is set); returns the score.
int profile_pair_wise(Alignment *A, int size1, int *list1, int size2, int *list2, Constraint_list *CL);
tnode **seqan_tree_aln(tnode *left, tnode *right, Alignment *A, int nseq, Constraint_list *CL);
tnode **tree2ao(tnode *left, tnode *right, Alignment *A, int nseq, Constraint_list *CL);
int split_condition(int nseq, int score, Constraint_list *CL);
