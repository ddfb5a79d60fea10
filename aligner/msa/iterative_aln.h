#pragma once
// Iterative strategies: the progressive alignment repeated along guide
// trees recomputed from the previous result (iterative_tree_aln), and the
// leave-one-out realignment of the sequences with the lowest average
// distance-matrix score (iterative_aln).
//
// Both change A in place and return it. iterative_tree_aln leaves the
// list's distance mode at "aln" after a cycle and replaces
// CL->distance_matrix (the old record is freed); the guide trees it makes
// are freed before it returns.
struct Alignment;
struct Constraint_list;

// One guide-tree alignment of A (rows of CL->S, ungapped), then n cycles
// of realignment along the tree of the previous result.
Alignment *iterative_tree_aln(Alignment *A, int n, Constraint_list *CL);
// Realigns up to 20 sequences, lowest average score first, each alone
// against all other rows (n is not used). Computes CL->distance_matrix
// when the list has none.
Alignment *iterative_aln(Alignment *A, int n, Constraint_list *CL);
// The guide tree of the list's current distances and one progressive
// alignment along it (the first step of iterative_tree_aln).
Alignment *guide_tree_aln(Alignment *A, Constraint_list *CL);
