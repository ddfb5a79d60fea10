#pragma once
// Collapsing subtrees and ordering leaves by tree distance: every subtree
// whose leaves all end with a name pattern becomes one leaf (collapse_tree),
// named groups of leaves become one leaf each (tree2collapsed_tree), and the
// leaves listed by their distance in nodes from one leaf (node_sort).
//
// Ownership: the trees are changed in place; cut-off subtrees are freed.
// node_sort ends the run (status 0, or 1 for a name not in the tree).
#include "trees/tree_nodes.h"

struct Sequence;

tnode *collapse_tree(tnode *t, Sequence *S, const char *pattern);
tnode *tree2collapsed_tree(tnode *t, int n, char **words);
void node_sort(const char *name, tnode *t);
