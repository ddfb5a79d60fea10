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
// The first pass below node, children first: each merge whose highest
// "idmat_sim1" identity is below thr is undone.
Alignment *delayed_tree_aln1(tnode *node, Alignment *A, Constraint_list *CL, int thr);
// The second pass from node: each group left out by the first pass is
// aligned against every row aligned so far, and left out again ("Further
// Delayed") when the identity is below thr.
Alignment *delayed_tree_aln2(tnode *node, Alignment *A, Constraint_list *CL, int thr);
// Sets aligned on every leaf below node: 1 when names is null or holds the
// leaf's name (first 100 characters), else 0; returns the number set to 1.
int paint_nodes2aligned(tnode *node, char **names, int n);
// Appends the sequences of the aligned leaves reached through aligned
// children, left to right; returns the updated count.
int node2seq_list(tnode *node, int *count, int *list);

// Variants that no mode selects. The two modes start at the parent of P
// (the other child is not read), set its nseq to n and mark every leaf
// aligned (the start itself when it counts as a leaf); mode 1 runs a first
// pass at 50 and a second pass at 0, mode 2 second passes at 40, 30, 20, 10
// and 0.
Alignment *delayed_tree_aln_mode1(tnode *P, tnode *S, Alignment *A, int n, Constraint_list *CL);
Alignment *delayed_tree_aln_mode2(tnode *P, tnode *S, Alignment *A, int n, Constraint_list *CL);
// The first pass below node, the mean "idmat_sim1" identity against thr;
// each postponed group is hung as an alignment of its own (gap-only
// columns removed) at the end of A's chain (A->next, owned by A), and at
// the root what stands there as well; an empty chain ends the run.
Alignment *profile_tree_aln(tnode *node, Alignment *A, Constraint_list *CL, int thr);
// node2seq_list through visited marks that also climbs to the parent: the
// aligned leaves of the whole tree reached through aligned children. The
// caller clears the marks (reset_visited_nodes).
int node2seq_list2(tnode *node, int *count, int *list);
// Aligns the groups, then realigns them with every row left out of the
// column counts (Alignment.order entry 4 at -1) except the rows of the ten
// most similar cross pairs ("sim3"); returns the second score. The entries
// are 0 afterwards.
int delayed_pair_wise(Alignment *A, int *ns, int **ls, Constraint_list *CL);
// Clear visited in the whole tree that holds node (reset_visited_nodes) or
// in the subtree below it (reset_visited_nodes2); return the sum cleared.
int reset_visited_nodes(tnode *node);
int reset_visited_nodes2(tnode *node);
