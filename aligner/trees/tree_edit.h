#pragma once
// Tree editing: pruning a tree to a sequence set, collapsing a clade into
// one leaf, zeroing the lengths of short groups, renaming leaves and listing
// the nearest-neighbour interchanges of a tree.
//
// Ownership: every operation changes the tree it gets in place and frees
// nothing; nodes cut out by pruning or collapsing are left unlinked (the
// caller frees them, or keeps them until the process ends). None of them
// updates lseq, lseq2 or the numbering: recode afterwards (recode_tree).
#include <cstdio>

#include "trees/tree_nodes.h"

struct Sequence;

// Removes every leaf whose name (first 100 characters) is not in S; returns
// the root of what is left. A tree that is one leaf not in S ends the run.
tnode *prune_tree(tnode *t, Sequence *S);
tnode *main_prune_tree(tnode *t, Sequence *S);
// prune_tree on a tree the caller owns: a top node that pruning replaced is
// freed; returns the new root.
tnode *prune_own_tree(tnode *t, Sequence *S);
// From a parentless node, down through parentless one-child nodes.
tnode *prune_root(tnode *node);
// Every node whose lseq2 equals split over n entries becomes a leaf named
// name (n 0: the top node itself).
tnode *collapse_sub_tree(tnode *t, int n, int *split, const char *name);
// Leaf count; sets dist 0 on every node with fewer than min leaves under it.
int tree2star_nodes(tnode *t, int min);
// Writes the two interchange variants of every eligible node of t, the whole
// tree from root (t when null), one Newick line each; t is left as it was.
tnode *tree2nni(tnode *t, tnode *root, FILE *fp);
// Renames leaves by (old, new) pairs, ended by a pair whose old name is "".
tnode *rename_seq_in_tree(tnode *t, char ***pairs);
