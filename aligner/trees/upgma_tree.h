#pragma once
// UPGMA trees: the guide tree of the tree mode "upgma" from an integer
// distance table (percent), the same from a table of fractions, and the tree
// of counted splits (split support as closeness). The builders share one
// node heap (upgma_node_heap) that is empty between builds.
//
// Ownership: the distance builders write their tree into the file (a new
// temporary name when none is given), free their nodes and return the tree
// read back with read_tree (free_read_tree); the distance tables stay the
// caller's, and are changed by the merges of upgma_merge only. The split
// builder returns the root of a new tree (free_tree).
#include "trees/newick_trees.h"

struct Alignment;
struct split_struc;

// With a node: appends it to the heap and returns the new count. Without:
// frees every node of the heap, empties it and returns the number freed.
int upgma_node_heap(tnode *node);

// Arguments as make_nj_tree; a missing table is the alignment's identity
// distance table ("idmat"); with neither the run stops.
Tree_node_lists make_upgma_tree(Alignment *A, int **distances, int gop, int gep, char **seq, char **name, int n,
                                const char *tree_file);
// n x n percent distances; the rows of A name the leaves.
Tree_node_lists int_dist2upgma_tree(int **distances, Alignment *A, int n, const char *tree_file);
// n x n fractions; the table is converted (x 100, truncated) and left as is.
Tree_node_lists dist2upgma_tree(double **distances, char **names, int n, const char *tree_file);
// One merge of the closest active pair (i < j, first pair kept on ties) of
// the n clusters; *n_active drops by one. Returns the new node.
tnode *upgma_merge(int **d, tnode **nodes, int *merged, int *n_active, int n);

// splits: null-terminated counted splits (split text of '0'/'1' per row of
// A, score the support 0..100). Writes one newline on the standard output
// and the tree in Newick form to tree_file ("no" writes nothing).
tnode *split2upgma_tree(split_struc **splits, Alignment *A, int nseq, const char *tree_file);
tnode *split_upgma_merge(Alignment *A, split_struc **splits, int **d, tnode **nodes, int *merged, int *n_active,
                         int n);
// The split whose text marks the union of the two nodes' sequences and 100
// minus its support (100 and null when none).
split_struc *get_split_dist(tnode *a, tnode *b, split_struc **splits, int n, int *dist);
