#pragma once
// Branch values and node support: sums and averages of branch lengths or
// support values, the histogram of unresolved groups, resetting lengths and
// support, support from lengths, support of one tree's nodes in another,
// the groups of a tree, and the DPA coding of a guide tree (each internal
// node's dist the lowest similarity between its two sides).
//
// Ownership: the walks change the tree they get in place and allocate
// nothing that outlives them, except seq2dpa_tree (a new tree, free_tree).
#include <cstdio>

#include "trees/tree_nodes.h"

struct Alignment;
struct Sequence;

// With sel 25: internal branches only, support values counted.
int tree2n_branches(tnode *t, int sel);
float tree2tot_dist(tnode *t, int sel);
float tree2avg_bs(tnode *t);
// The average support of the tree of a Newick text (0 for none).
float newick2avg_bs(const char *newick);
int tree2nnode_unresolved(tnode *t, int *hist);
tnode *reset_boot_tree(tnode *t, int value);
tnode *reset_dist_tree(tnode *t, float value);
tnode *tree_dist2normalized_tree_dist(tnode *t, float max);
// Share of t1's nodes whose split t2 holds; each one found gains 1 support.
float update_node_support(tnode *t1, tnode *t2, int n);
FILE *tree2group(tnode *t, Sequence *S, int max_nseq, int min_dist, const char *prefix, FILE *fp);
tnode *code_dpa_tree(tnode *t, int **sim);
tnode *tree2dpa_tree(tnode *t, Alignment *A, const char *mode);
tnode *seq2dpa_tree(Sequence *S, const char *mode);
