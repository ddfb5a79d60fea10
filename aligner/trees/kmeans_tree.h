#pragma once
// K-means guide trees: the sequences (or the rows of an alignment) become
// numeric vectors (word composition or gap patterns), split in two by
// k-means, and each side split again until single sequences remain; a side
// that k-means cannot split is hung below its node as a ladder of zero
// branch lengths.
//
// State: the node counter, the tested-node count, the summed support and
// the print switch (off) are process-wide and never reset. The alignment
// being treed is held while a tree is built.
// Ownership: aln2km_tree returns a tree of new_declare_tree_node nodes
// (free_tree); seq2km_tree a Tree_node_lists (free_read_tree). The row
// vectors come from aln2km_vector (alnutil/composition).
#include "trees/newick_trees.h"

struct Alignment;
struct Sequence;

// Tree of the unaligned set (vector mode "triaa", one replicate) written as
// Newick to tree_file (a temporary name when null) and read back.
Tree_node_lists seq2km_tree(Sequence *S, const char *tree_file);
// replicates 0 counts as 1.
tnode *aln2km_tree(Alignment *A, const char *mode, int replicates);
// rows[i][dim + 2] holds the index of row i's name in names.
tnode *rec_km_tree(char **names, int n, int dim, double **rows, int replicates);
tnode *expand_km_node(tnode *node, int n, char **names, int dim, double **rows);
