#pragma once
// Double-progressive alignment and tree-based grouping: the guide tree of a
// first alignment is cut into groups of similar sequences (node scores: the
// highest "idmat_sim" identity across a node's two sides), the groups are
// aligned by child runs of the aligner on profile files and then aligned
// together (dpa_aln, new_dpa_aln); seq2aln_group keeps the groups as a
// chain of alignments behind A instead.
//
// Child runs are the running executable started from an argument vector;
// a run that fails, or writes no alignment, ends the run. Profile files and
// outputs are temporary files of the run. The guide trees made here are
// freed before return (their nleaf marks change while the walk goes). The
// chained group alignments of seq2aln_group are new records on A's set
// (free_aln each; the set stays A's).
struct Alignment;
struct Constraint_list;
struct tnode;

Alignment *dpa_aln(Alignment *A, Constraint_list *CL);
// One step of dpa_aln: from root toward the side with more leaves down to
// a node with at most 20 leaves below it, which is aligned and then counts
// as one leaf (nleaf 1).
Alignment *dpa_msa2(tnode *root, Alignment *A, Constraint_list *CL);
Alignment *dpa_align_node(tnode *node, Alignment *A, Constraint_list *CL);
// Appends " <file>" per profile below node (collapsed nodes and leaves).
char *node2profile_list(tnode *node, Alignment *A, Constraint_list *CL, char *list);
// Leaves below node, a collapsed node (nleaf not 0) counting 1.
int node2nleaf(tnode *node);
// A refilled with the alignment of the child run on at most 14 groups.
Alignment *new_dpa_aln(Alignment *A, Constraint_list *CL);
Alignment *seq2aln_group(Alignment *A, int max_groups, Constraint_list *CL);
void set_node_score(Alignment *A, tnode *node, const char *mode);
int count_threshold_nodes(Alignment *A, tnode *node, int thr);
// The list (a new accounted string when null; vfree) with " <file>" per
// group of the cut at thr, left to right.
char *split_nodes_idmax(Alignment *A, tnode *node, int thr, char *list);
char *split_nodes_nseq(Alignment *A, tnode *node, int max_groups, char *list);
// The threshold of a cut of root into fewer than G groups (100 when the
// root holds fewer than G sequences, never below 0).
int dpa_threshold(Alignment *A, tnode *root, int G);
