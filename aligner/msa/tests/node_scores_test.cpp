// Library scores of a node's two child groups.
#include <gtest/gtest.h>

#include "library/constraint_list.h"
#include "msa/node_scores.h"
#include "trees/tree_nodes.h"
#include "records/alignment.h"
#include "base/memory.h"

namespace {

// 10 x (size of group 1 + 10 x size of group 2) per column: the averaged
// score reads the two group sizes.
int group_sizes(Alignment *, int **, int ns1, int *, int, int **, int ns2, int *, int, Constraint_list *)
{
  return 10 * (ns1 + 10 * ns2);
}

TEST(NodeScores, ChildGroupsOfTheNode)
{
  Alignment *A = declare_aln2(3, 5);
  for (int i = 0; i < 3; i++) {
    snprintf(A->name[i], 101, "s%d", i);
    snprintf(A->seq_al[i], 5, "ACD");
    A->order[i][0] = i;
  }
  A->nseq = 3;
  A->len_aln = 3;
  Constraint_list *CL = static_cast<Constraint_list *>(vcalloc(1, sizeof(Constraint_list)));
  CL->get_dp_cost = group_sizes;
  tnode *T = declare_tree_node(3);
  EXPECT_EQ(node2sub_aln_score(A, CL, "", nullptr), 0);
  EXPECT_EQ(node2sub_aln_score(A, CL, "", T), 0);  // no children
  T->left = declare_tree_node(3);
  EXPECT_EQ(node2sub_aln_score(A, CL, "", T), 0);  // one child
  T->right = declare_tree_node(3);
  T->left->nseq = 1;
  T->left->lseq[0] = 0;
  T->right->nseq = 2;
  T->right->lseq[0] = 1;
  T->right->lseq[1] = 2;
  EXPECT_EQ(node2sub_aln_score(A, CL, "", T), 21);
  free_tree_node(T->left);
  free_tree_node(T->right);
  T->left = T->right = nullptr;
  free_tree_node(T);
  vfree(CL);
  free_aln(A);
}

}  // namespace
