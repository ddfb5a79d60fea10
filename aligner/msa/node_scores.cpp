// Scores of a node's child groups.
#include "msa/node_scores.h"

#include "library/evaluation.h"
#include "trees/tree_nodes.h"

// Passes the children's own counts and sequence lists, uncopied, to the two-group scorer; a leaf
// therefore scores 0.
int node2sub_aln_score(Alignment *A, Constraint_list *CL, const char *mode, tnode *T)
{
  if (!T || !T->left || !T->right) return 0;
  int ns[2] = {T->left->nseq, T->right->nseq};
  int *ls[2] = {T->left->lseq, T->right->lseq};
  return sub_aln2sub_aln_score(A, CL, mode, ns, ls);
}
