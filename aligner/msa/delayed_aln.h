#pragma once
// Delayed tree alignment: a progressive alignment along the guide tree in
// which a merge whose highest cross identity ("idmat_sim1") is below a
// threshold (50 in the first pass) is undone: the larger group goes on up
// the tree, the smaller one is aligned later against everything aligned so
// far (second pass, threshold 0 by default).
//
// The passes mark the tree (tnode.aligned, group, score, lseq, nseq) and
// keep the roots of the current passes and a merge counter for the process.
// make_delayed_tree_aln changes A in place, frees its trees and returns A;
// with cycles left it replaces CL->distance_matrix (distance mode "aln").
struct Alignment;
struct Constraint_list;
struct tnode;

Alignment *make_delayed_tree_aln(Alignment *A, int n, Constraint_list *CL);
Alignment *delayed_tree_aln1(tnode *node, Alignment *A, Constraint_list *CL, int thr);
Alignment *delayed_tree_aln2(tnode *node, Alignment *A, Constraint_list *CL, int thr);
// Sets aligned on every leaf below node: 1 when names is null or holds the
// leaf's name (first 100 characters), else 0; returns the number set to 1.
int paint_nodes2aligned(tnode *node, char **names, int n);
// Appends the sequences of the aligned leaves reached through aligned
// children, left to right; returns the updated count.
int node2seq_list(tnode *node, int *count, int *list);
