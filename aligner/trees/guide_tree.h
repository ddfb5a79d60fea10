#pragma once
// Guide trees: the tree-mode dispatch of a run (make_tree) and neighbour
// joining (slow and fast engines) from a distance table, written as Newick
// into a file and read back with read_tree against the sequence names.
//
// The engines keep their working tables in process-wide storage set up and
// released by guide_tree: one computation at a time per process.
// Tree_node_lists results are the caller's (free_read_tree); the distance
// tables passed in stay the caller's. A tree file name of null, or one that
// names no file ("no", "NULL" ...), means a new temporary name.
#include <cstdio>

#include "trees/newick_trees.h"

struct Alignment;
struct Constraint_list;
struct Sequence;

// The file a guide tree is written to and read back from: tree_file, or a
// new temporary name (owned by the temporary-file list) when it is null or
// names no file.
const char *guide_tree_file(const char *tree_file);

// The guide tree of CL->tree_mode; null for a mode that builds no tree.
Tree_node_lists make_tree(Alignment *A, Constraint_list *CL, int gop, int gep, Sequence *S, const char *tree_file);
tnode *make_root_tree(Alignment *A, Constraint_list *CL, int gop, int gep, Sequence *S, const char *tree_file);

// Distances in percent (0 to 100), n x n tables indexed from 0.
Tree_node_lists make_nj_tree(Alignment *A, int **distances, int gop, int gep, char **seq, char **name, int n,
                             const char *tree_file);
Tree_node_lists int_dist2nj_tree(int **distances, char **names, int n, const char *tree_file);
Tree_node_lists float_dist2nj_tree(float **distances, char **names, int n, const char *tree_file);
Tree_node_lists dist2nj_tree(double **distances, char **names, int n, const char *tree_file);
// The identity distance table (100 minus "idmat" identity, 100 on the
// diagonal) of the first n rows of A (free_int); caller names the message.
int **aln2id_distance_table(Alignment *A, int n, const char *caller);

// Writes the Newick tree of a 1-based table of fractions (n + 1 rows).
void guide_tree(const char *fname, double **tmat, char **names, int n);
// The same with the engine forced: 0 by size, 1 slow, 2 fast.
void guide_tree_by_engine(const char *fname, double **tmat, char **names, int n, int engine);

// Engines and writer over the working tables set by guide_tree.
void nj_tree(char **tree_description, int n);
void slow_nj_tree(char **tree_description);
void fast_nj_tree(char **tree_description);
void print_phylip_tree(char **tree_description, FILE *tree, int bootstrap);
void two_way_split(char **tree_description, FILE *tree, int start_row, int flag, int bootstrap);
