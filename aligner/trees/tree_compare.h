#pragma once
// Tree comparison commands: two trees (or a tree and a tree list) compared
// on their common leaves after pruning (tree_cmp and its printed form), the
// split-by-split comparison, the support of a reference tree's nodes over a
// list, the ranking of a tree list and the distance matrix between trees.
//
// Ownership: tree_cmp returns a new treesim (vfree); treelist2avg_treecmp a
// new table (free_int); the trees given are pruned and recoded in place.
// main_compare_splits and treelist2dmat end the run (status 0); repeated
// leaves or fewer than 3 common leaves end it with status 1.
#include <cstdio>

#include "trees/tree_splits.h"

struct Sequence;

// t1 and t2 may be replaced by their pruned roots.
treesim *tree_cmp(tnode *t1, tnode *t2);
tnode *main_compare_trees(tnode *t1, tnode *t2, FILE *fp);
void main_compare_splits(tnode *t1, tnode *t2, const char *param, FILE *fp);
tnode *main_compare_trees_list(tnode *ref, Sequence *list, FILE *fp);
// One (tree index, summed score) row per tree, highest first; with a file
// the trees are read from it.
int **treelist2avg_treecmp(tnode **trees, const char *file);
void treelist2dmat(Sequence *list);
