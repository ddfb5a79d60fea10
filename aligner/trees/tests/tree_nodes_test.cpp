/*
 * Checks the node layer of the trees: constructors, coding of leaves on a sequence set, numbering,
 * walks and the memory estimate. Most tests read a small Newick text, some link nodes by hand to
 * get shapes the text would not give. recode_tree then fills per-node lists whose places follow
 * the order of the Sequence, not the order of the leaves in the text. The expected numbers are
 * worked out from that order and from the branch lengths.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "trees/newick_trees.h"
#include "trees/tree_nodes.h"
#include "base/memory.h"
#include "records/sequence.h"
#include "tree_test_util.h"

namespace {
using namespace zvtree;

// Only names are filled in, as the coding tests match leaves by name. nseq is set by hand after
// the rows are written.
Sequence *set_of(const std::vector<std::string> &names) {
  Sequence *S = declare_sequence(1, 1, (int)names.size());
  for (size_t a = 0; a < names.size(); a++) snprintf(S->name[a], 101, "%s", names[a].c_str());
  S->nseq = (int)names.size();
  return S;
}

// new_declare_tree_node takes the next number and leaves the leaf lists unallocated, though
// max_nseq says 1000. declare_tree_node leaves the index at 0 and allocates lists for the given
// number of sequences.
TEST(TreeNodes, ConstructorsNumberOnlyNewNodes) {
  tnode *a = new_declare_tree_node();
  tnode *b = new_declare_tree_node();
  EXPECT_EQ(b->index, a->index + 1);
  EXPECT_EQ(a->max_nseq, 1000);
  EXPECT_EQ(a->lseq, nullptr);
  EXPECT_STREQ(a->name, "");
  tnode *c = declare_tree_node(7);
  EXPECT_EQ(c->index, 0);
  EXPECT_EQ(c->max_nseq, 7);
  ASSERT_NE(c->lseq, nullptr);
  // Hangs two children under c that take over its list size and point back to it.
  create_tree_node(c, nullptr);
  EXPECT_EQ(c->left->parent, c);
  EXPECT_EQ(c->right->max_nseq, 7);
  set_info(c->left, c, 1, "leafy", 0.5f, 3);
  EXPECT_STREQ(c->left->name, "leafy");
  EXPECT_FLOAT_EQ(c->left->dist, 0.5f);
  free_tree_node(a);
  free_tree_node(b);
  free_tree(c);
  // Both free functions accept null, so callers need no check of their own.
  free_tree(nullptr);
  free_tree_node(nullptr);
}

// ((B:0.1,A:0.2):0.5,(C:0.3,D:0.4):0.25); coded on A, B, C, D.
TEST(TreeNodes, RecodeFillsListsBranchCountsAndLengths) {
  tnode *T = main_read_tree(write_file("((B:0.1,A:0.2):0.5,(C:0.3,D:0.4):0.25);").c_str());
  Sequence *S = set_of({"A", "B", "C", "D", "E"});
  recode_tree(T, S);
  tnode *BA = T->left, *B = BA->left, *A = BA->right;
  EXPECT_EQ(B->nseq, 1);
  EXPECT_EQ(B->lseq[0], 1);
  EXPECT_EQ(A->lseq[0], 0);
  // leaf_blen has one place per sequence of S and holds lengths times 10000 as integers: 0.2
  // becomes 2000.
  EXPECT_EQ(A->leaf_blen[0], 2000);
  EXPECT_EQ(BA->nseq, 2);
  EXPECT_EQ(BA->lseq[0], 0);  // increasing order
  EXPECT_EQ(BA->lseq[1], 1);
  // children of the root add no branch
  EXPECT_EQ(BA->leaf_nbranch[0], 1);
  EXPECT_EQ(BA->leaf_blen[0], 2000 + 5000);
  // nseq counts the leaves found below the node, while lseq2 is a 0 or 1 flag per sequence of S. E
  // is in S but not in the tree, so its flag stays 0.
  EXPECT_EQ(T->nseq, 4);  // E is left out
  EXPECT_EQ(T->lseq2[4], 0);
  EXPECT_EQ(T->leaf_nbranch[3], 1);
  EXPECT_EQ(T->leaf_blen[3], 4000 + 2500);
  free_tree(T);
  free_sequence(S, -1);
}

TEST(TreeNodes, RecodeCountsABranchBelowTheRootChildren) {
  tnode *T = main_read_tree(write_file("(((A:0.1,B:0.1):0.2,C:0.3):0.4,D:0.5);").c_str());
  Sequence *S = set_of({"A", "B", "C", "D"});
  recode_tree(T, S);
  // At this node A has its own branch and the one above (A,B), which makes 2. T->left is a child
  // of the root and adds nothing, so the count is still 2 there and at the top.
  tnode *AB = T->left->left;
  EXPECT_EQ(AB->leaf_nbranch[0], 2);  // its own branch counts
  EXPECT_EQ(T->left->leaf_nbranch[0], 2);
  EXPECT_EQ(T->leaf_nbranch[0], 2);
  free_tree(T);
  free_sequence(S, -1);
}

// A node with one child must be coded without touching the missing side. The first case has just a
// right child: A is marked as present, but its branch count and length stay 0.
TEST(TreeNodes, OneSidedNodes) {
  Sequence *S = set_of({"A", "B"});
  tnode *right_only = declare_tree_node(2);
  right_only->right = declare_tree_node(2);
  set_info(right_only->right, right_only, 1, "A", 0.5f, 0);
  right_only->right->leaf = 1;
  recode_tree(right_only, S);
  EXPECT_EQ(right_only->lseq2[0], 1);
  EXPECT_EQ(right_only->leaf_nbranch[0], 0);
  EXPECT_EQ(right_only->leaf_blen[0], 0);

  tnode *top = declare_tree_node(2);
  tnode *left_only = declare_tree_node(2);
  top->left = left_only;
  left_only->parent = top;
  // mid is put between top and left_only because children of the root add no branch. With this
  // extra level left_only counts its own branch too.
  tnode *mid = declare_tree_node(2);
  mid->left = left_only;
  left_only->parent = mid;
  mid->parent = top;
  // Replaces the earlier link, so left_only hangs below mid alone and free_tree reaches each node
  // once.
  top->left = mid;
  left_only->dist = 0.25f;
  left_only->left = declare_tree_node(2);
  set_info(left_only->left, left_only, 1, "B", 0.5f, 0);
  left_only->left->leaf = 1;
  recode_tree(top, S);
  EXPECT_EQ(left_only->leaf_nbranch[1], 2);  // the child's branch plus its own
  EXPECT_EQ(left_only->leaf_blen[1], 5000 + 2500);
  free_tree(right_only);
  free_tree(top);
  free_sequence(S, -1);
}

// The set has a name missing from the tree (C), which is allowed, and lacks the leaf B, which ends
// the run with status 1.
TEST(TreeNodesDeathTest, RecodeStopsOnALeafOutsideTheSet) {
  tnode *T = main_read_tree(write_file("(A,B);").c_str());
  Sequence *S = set_of({"A", "C"});
  EXPECT_EXIT(recode_tree(T, S), testing::ExitedWithCode(1),
              "Sequence B is in the Tree but Not in the  Sequence dataset \\[code_lseq\\]\\[FATAL:ZORVAK\\]");
  free_tree(T);
  free_sequence(S, -1);
}

// Leaves take their place in names plus 1, whatever their order in the text: A is 1 though it is
// written last. Inner nodes go on from N + 1 with children before parents, so (D,C) is 5, (B,A) is
// 6 and the root is 7.
TEST(TreeNodes, NumbersLeavesBySequenceAndInnerNodesInPostOrder) {
  char **names = names_of({"A", "B", "C", "D"});
  int n_internal = 0;
  Tree_node_lists T = read_tree(write_file("((D,C),(B,A));").c_str(), &n_internal, 4, names);
  tnode *root = T[3][0];
  index_tree_node(root);
  EXPECT_EQ(tree2node("A", root)->index, 1);
  EXPECT_EQ(tree2node("D", root)->index, 4);
  EXPECT_EQ(root->left->index, 5);
  EXPECT_EQ(root->right->index, 6);
  EXPECT_EQ(root->index, 7);  // 2N - 1
  EXPECT_EQ(root->nleaf, 4);
  free_read_tree(T);
  free_char(names, -1);

  char **one = names_of({"X", "Y"});
  tnode *leaf = declare_tree_node(2);
  set_info(leaf, nullptr, 1, "Y", 0, 0);
  leaf->leaf = 1;
  // Places count from 0 and indexes from 1, so the second sequence gets index 2 even when the leaf
  // is the whole tree.
  leaf->seq = 1;
  leaf->lseq[0] = 1;
  leaf->nseq = 1;
  index_tree_node(leaf);
  EXPECT_EQ(leaf->index, 2);
  EXPECT_EQ(leaf->nleaf, 1);
  free_tree(leaf);
  free_char(one, -1);
}

TEST(TreeNodes, WalksCountListAndFindNodes) {
  tnode *T = main_read_tree(write_file("((A,B)x,C);").c_str());
  // The count covers 3 leaves and 2 inner nodes, and the walk also stores each subtree's count in
  // nnode, which the next line reads.
  EXPECT_EQ(tree2nnode(T), 5);
  EXPECT_EQ(T->left->nnode, 3);
  // The list is in post order and ends with a null pointer. Its last entry is the root, whose name
  // is empty. The array is freed on its own; the nodes still belong to T.
  tnode **list = tree2node_list(T, nullptr);
  std::vector<std::string> order;
  for (int a = 0; list[a]; a++) order.push_back(list[a]->name);
  EXPECT_EQ(order, (std::vector<std::string>{"A", "B", "x", "C", ""}));
  vfree(list);
  EXPECT_EQ(tree2node("C", T), T->right);
  EXPECT_EQ(tree2node("Q", T), nullptr);
  EXPECT_EQ(tree2root(T->left->left), T);
  // 1 means left child, 2 right child and 0 a node without a parent.
  EXPECT_EQ(node2side(T->left), 1);
  EXPECT_EQ(node2side(T->right), 2);
  EXPECT_EQ(node2side(T), 0);
  T->left->visited = T->visited = 1;
  clear_tree(T);
  EXPECT_EQ(T->left->visited, 0);
  // Enlarges the lists to 50 places, and the new places must read as 0.
  realloc_tree(T, 50);
  EXPECT_EQ(T->lseq2[49], 0);
  // The count runs up to the null pointer and takes a repeated tree twice.
  tnode *pair[] = {T, T, nullptr};
  EXPECT_EQ(treelist2n(pair), 2);
  free_tree(T);
}

}  // namespace

namespace {

// ((..(s0,s1),s2)..,s<n-1>): a spine of n leaves.
std::string spine(int n) {
  // For n = 3 this gives "((", then "s0", ",s1)" and ",s2)", so ((s0,s1),s2);. n must be at least
  // 1, or the count of brackets would be negative.
  std::string text(n - 1, '(');
  text += "s0";
  for (int i = 1; i < n; i++) text += ",s" + std::to_string(i) + ")";
  return text + ";";
}

// The estimate of recode_tree's lists is what the coding takes from the
// accounted allocator (a spine: lists of their own grow with the depth).
TEST(TreeMemory, TheCodingEstimateIsWhatRecodeTreeTakes) {
  // On a spine the leaves below the inner nodes add up to about n * n / 2, some 80000 for 400
  // leaves, so an estimate that is linear in n could not pass both sizes.
  for (int n : {50, 400}) {
    tnode *T = newick_string2tree(spine(n).c_str());
    Sequence *S = tree2seq(T, nullptr);
    // The allocator is read after the tree and the set exist, so that the difference holds the
    // coding alone. The estimate must not fall below it and may exceed it by a tenth at most.
    const double estimate = coded_tree_bytes(T, n), before = get_alloc_mem();
    recode_tree(T, S);
    const double taken = get_alloc_mem() - before;
    EXPECT_GE(estimate, taken) << n;
    EXPECT_LE(estimate, 1.1 * taken) << n;
    free_sequence(S, -1);
    free_tree(T);
  }
}

// The refusal names the tool, the tables, the estimate and what is
// available; an estimate that fits, or an unknown amount available, is no
// refusal.
TEST(TreeMemory, RefusalsNameToolTablesEstimateAndAvailable) {
  // Amounts are printed in GB with one decimal or, for the smaller ones, in whole MB. Without a
  // tool name the message starts directly with the tables.
  const double MB = 1048576.0, GB = 1024 * MB;
  EXPECT_EQ(tree_memory_refusal("action tree2dist", "the distance tables", 200000, 320 * GB, 12.5 * GB),
            "\nERROR: action tree2dist: the distance tables of 200000 sequences need about 320.0 GB, more than the "
            "12.5 GB available on this machine [FATAL:ZORVAK]\n");
  EXPECT_EQ(tree_memory_refusal(nullptr, "the split lists of a tree", 5000, 600 * MB, 200 * MB),
            "\nERROR: the split lists of a tree of 5000 sequences need about 600 MB, more than the 200 MB available "
            "on this machine [FATAL:ZORVAK]\n");
  EXPECT_EQ(tree_memory_refusal("action tree2node", "the split lists of a tree", 5000, 600 * MB, 600 * MB), "");
  EXPECT_EQ(tree_memory_refusal("action tree2node", "the split lists of a tree", 5000, 600 * MB, 0), "");
}

}  // namespace
