#pragma once
// Rooting and unrooting trees: the root placement that the guide-tree reader
// applies to an unrooted tree (reroot), the handle of an unrooted tree
// (unroot_tree, new_reroot_tree), the root placement above one node
// (insert_root) and the re-rooting of a whole tree above a node
// (reroot_tree).
// They relink the nodes of the tree they get; the new root returned by
// reroot and insert_root joins that tree (freed with it). The node that
// leaves the tree (the old top) is detached but not freed: the caller owns it.
#include "trees/newick_trees.h"

// Places a root on the branch that balances the mean leaf distances of its
// two sides; top is the top node as read, ntot the count of lu[0].
tnode *reroot(tnode *top, int nseq, int ntot, int nnodes, Tree_node_lists lu);
// The two children of the root become each other's parent; the root is
// freed; returns the left child as the handle.
tnode *unroot_tree(tnode *root);
// A new root above node, node keeping min(length, max(D/2, 0)).
tnode *insert_root(tnode *node, float D);
// Unroots the tree that holds node, found through parent and child links
// (visit marks in tnode.visited, cleared again); returns the handle as
// unroot_tree does (node itself when its tree has no top).
tnode *new_reroot_tree(tnode *node);
// The tree unrooted and hung on a new root on the branch above node, which
// keeps half its length (the other half goes to the far side, whose parent
// chain is reversed). Returns the new root; the old root is freed. A leaf
// count that changes ends the run with "\n%d %d" (before, after).
tnode *reroot_tree(tnode *tree, tnode *node);
