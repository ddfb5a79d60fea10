#pragma once
// Node support of a tree over replicate trees: the "#NodeSupport_01" report
// over files of replicates (treelist2ns), the support of the first tree of a
// tree list held as alignment rows, or of its best supported tree, written
// back into that alignment (treelist2node_support, _best), and how well a
// group of sequences forms a clade of a tree (group2tree_score).
//
// Ownership: the alignment functions rewrite the last alignment of the
// tree_list chain in place and return it; treelist2ns ends the run.
#include "msa/tree/tree_nodes.h"

struct Alignment;
struct Sequence;

void treelist2ns(tnode *T, Sequence *replicates, const char *ref_file);
Alignment *tree2node_support(const char *newick, Alignment *A);
Alignment *treelist2node_support(Alignment *A);
Alignment *treelist2node_support_best(Alignment *A);
// Best clade share of the group in the tree; -1 without a tree text.
float group2tree_score(Sequence *group, const char *newick);
