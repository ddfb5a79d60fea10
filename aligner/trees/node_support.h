#pragma once
// Node support of a tree over replicate trees: the "#NodeSupport_01" report
// over files of replicates (treelist2ns), the support of the first tree of a
// tree list held as alignment rows, or of its best supported tree, written
// back into that alignment (treelist2node_support, _best), and how well a
// group of sequences forms a clade of a tree (group2tree_score), and the
// groups of an alignment's sequences along a tree (tree2Ngroup).
//
// Ownership: the alignment functions rewrite the last alignment of the
// tree_list chain in place and return it; treelist2ns ends the run.
#include "trees/tree_nodes.h"

struct Alignment;
struct Sequence;

void treelist2ns(tnode *T, Sequence *replicates, const char *ref_file);
Alignment *tree2node_support(const char *newick, Alignment *A);
Alignment *treelist2node_support(Alignment *A);
Alignment *treelist2node_support_best(Alignment *A);
// Best clade share of the group in the tree; -1 without a tree text.
float group2tree_score(Sequence *group, const char *newick);
// The groups of A's sequences along the tree (computed and DPA-coded under
// the matrix when T is null), written into file by tree2group: N < 0 at the
// minimum identity -N, N > 0 at the identity that gives N groups (or the
// nearest the bisection reaches). Returns file, or null for N 0.
const char *tree2Ngroup(Alignment *A, tnode *T, int N, const char *file, const char *matrix);
