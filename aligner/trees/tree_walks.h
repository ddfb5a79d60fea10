#pragma once
// Leaf walks and presence patterns: the topological distance of every leaf
// from a start node (display_tree_from_node, ordered with cmp_tree_array),
// the leaf names under a node, and the comparison of presence patterns
// (alignment rows or a COG table) with the nodes of a tree.
//
// Ownership: the walks fill tables and streams the caller owns; the pattern
// comparison points aln_row at rows of the alignment it gets and clears
// those links before it returns (main_compare_*); nothing is allocated for
// the caller.
#include <cstdio>

#include "trees/tree_nodes.h"

struct Alignment;

// Rows of table: (sequence index, steps up, steps down); visited marks must
// be 0 before and are 0 again after.
int **display_tree_from_node(tnode *start, int up, int down, int **table);
int cmp_tree_array(const void *a, const void *b);
int display_leaf_below_node(tnode *node, FILE *fp);

int compare_aln_tree(tnode *t, Alignment *A, int *count, FILE *fp);
int main_compare_aln_tree(tnode *t, Alignment *A, FILE *fp);
// Lines handled plus 3; reports on standard output.
int main_compare_cog_tree(tnode *t, const char *file);
