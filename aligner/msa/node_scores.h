#pragma once
// Library scores of a tree node's two child groups in an alignment (the
// evaluation's two-group score reached through a node). Nothing is kept.
struct Alignment;
struct Constraint_list;
struct tnode;

// sub_aln2sub_aln_score of the left child's sequences against the right
// child's; 0 without a node or without either child.
int node2sub_aln_score(Alignment *A, Constraint_list *CL, const char *mode, tnode *T);
