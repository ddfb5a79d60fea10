#pragma once
// Outside guide trees and aligners: a set or the rows of an alignment go
// to an outside program (clustalw, clustalo, prrp, or the running aligner
// itself for a quick alignment) as a temporary FASTA file; the program runs
// from an argument vector with its messages discarded, and its tree or
// alignment file is read back. Tree doubling (redundate) pads every leaf of
// a tree with a randomly drawn extra sequence.
//
// Ownership: the trees are Tree_node_lists of read_tree (free_read_tree).
// The aligners rewrite the alignment given (its Alignment.S link is kept)
// and return it, or null when the program failed or wrote no alignment;
// seq2clustalw_aln returns a new alignment (free_aln, then free_sequence of
// its S). Temporary files are the run's and are removed.
#include <cstdio>

#include "trees/newick_trees.h"

struct Alignment;
struct Constraint_list;
struct Sequence;

// A missing program, a failed run or a missing tree file ends the run with
// a message naming the program.
Tree_node_lists seq2cw_tree(Sequence *S, const char *tree_file);
Tree_node_lists seq2co_tree(Sequence *S, const char *tree_file);
// The clustalw tree of the rows as aligned (seq2cw_tree after its alignment).
Tree_node_lists aln2cw_tree(Alignment *A, const char *tree_file);

Alignment *aln2clustalw_aln(Alignment *A, Constraint_list *CL);
Alignment *seq2clustalw_aln(Sequence *S);
Alignment *compute_clustalw_aln(Alignment *A, Constraint_list *CL);
Alignment *compute_zorvak_aln_quick(Alignment *A, Constraint_list *CL);
Alignment *compute_prrp_aln(Alignment *A, Constraint_list *CL);

// Writes the set and one "NR_<n>" sequence per leaf to seq_file and the
// doubled tree to tree_file; returns the tree (changed in place).
tnode *redundate(Sequence *S, tnode *tree, const char *seq_file, const char *tree_file);
tnode *Rredundate(tnode *node, Sequence *S, FILE *seq_out);
