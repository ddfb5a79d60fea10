// K-means guide trees, the outside guide trees of clustalw and clustalo,
// the outside alignment and tree doubling: every tree reads back with every
// sequence of the set.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "alnutil/aln_convert.h"
#include "alnutil/composition.h"
#include "trees/kmeans_tree.h"
#include "trees/outside_aligners.h"
#include "trees/newick_trees.h"
#include "trees/tree_nodes.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/residues.h"
#include "records/sequence.h"
#include "records/tests/test_util.h"
#include "system/tmp_files.h"

using zvt::slurp;

namespace {

using Strings = std::vector<std::string>;

// Related proteins: two families of a few members each.
zvt::Rows families(int n) {
  // Sequence s is a copy of root s % 2 with at most three residues changed, so even numbers form
  // one family and odd numbers the other. The fixed seed gives the same rows on every call.
  const std::string aa = "ACDEFGHIKLMNPQRSTVWY";
  std::mt19937 rng(11);
  std::string root[2];
  for (auto &r : root)
    for (int a = 0; a < 60; a++) r += aa[rng() % 20];
  zvt::Rows rows;
  for (int s = 0; s < n; s++) {
    std::string x = root[s % 2];
    for (int m = 0; m < 3; m++) x[rng() % x.size()] = aa[rng() % 20];
    rows.emplace_back("seq" + std::to_string(s), x);
  }
  return rows;
}

// Gathers the leaf names below a node and, when dists is not null, the branch lengths. An inner
// node adds its length only if it has a parent, since no branch lies above the root. The bottom
// child is followed too, so a node with three neighbours loses no leaves.
void collect_leaves(tnode *node, std::multiset<std::string> &names, std::vector<float> *dists) {
  if (!node) return;
  if (node->leaf) {
    names.insert(node->name);
    if (dists) dists->push_back(node->dist);
    return;
  }
  if (dists && node->parent) dists->push_back(node->dist);
  collect_leaves(node->left, names, dists);
  collect_leaves(node->right, names, dists);
  collect_leaves(node->bottom, names, dists);
}

// A multiset keeps duplicates, so a sequence that appears twice in a tree fails the comparison as
// surely as a missing one.
std::multiset<std::string> names_of(const zvt::Rows &rows) {
  std::multiset<std::string> s;
  for (auto &r : rows) s.insert(r.first);
  return s;
}

std::multiset<std::string> tree_leaves(Tree_node_lists T) {
  std::multiset<std::string> s;
  // The readers return node lists; their entry T[3][0] is taken as the root.
  collect_leaves(T[3][0], s, nullptr);
  return s;
}

TEST(KmeansTree, IdenticalSequencesHangAsALadderOfZeroBranches) {
  const zvt::Rows rows = {{"a", "MKVLAAGIVG"}, {"b", "MKVLAAGIVG"}, {"c", "MKVLAAGIVG"}, {"d", "MKVLAAGIVG"}};
  Alignment *A = zvt::make_aln(rows);
  // aln2km_tree reports its progress on standard error, which is captured here so that the
  // messages can be checked.
  testing::internal::CaptureStderr();
  tnode *root = aln2km_tree(A, "triaa", 1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Support: 100"), std::string::npos) << err;
  EXPECT_NE(err.find("**Expand  Node"), std::string::npos) << err;
  EXPECT_EQ(root->bootstrap, 0);  // one replicate
  std::multiset<std::string> leaves;
  std::vector<float> dists;
  collect_leaves(root, leaves, &dists);
  EXPECT_EQ(leaves, names_of(rows));
  // Identical sequences give no distance to split on, so every branch gathered must be exactly 0.
  for (float d : dists) EXPECT_EQ(d, 0);
  // a ladder: every inner node has a leaf on its left
  for (tnode *n = root; n && !n->leaf; n = n->right) EXPECT_TRUE(n->left->leaf);
  free_tree(root);
  free_aln(A);
}

TEST(KmeansTree, TwoSequencesAndTwoFamilies) {
  const zvt::Rows two = {{"a", "MKVLAAGIVG"}, {"b", "WWPPHHQQ"}};
  Alignment *A = zvt::make_aln(two);
  testing::internal::CaptureStderr();
  tnode *root = aln2km_tree(A, "diaa", 0);
  testing::internal::GetCapturedStderr();
  ASSERT_TRUE(root->left && root->right);
  EXPECT_TRUE(root->left->leaf && root->right->leaf);
  // Two sequences hang directly from the root, each on a branch of length 1.
  EXPECT_EQ(root->left->dist, 1);
  EXPECT_EQ(root->right->dist, 1);
  free_tree(root);
  free_aln(A);

  const zvt::Rows rows = families(8);
  Sequence *S = zvt::make_seq(rows);
  const std::string file = vtmpnam(nullptr);
  testing::internal::CaptureStderr();
  Tree_node_lists T = seq2km_tree(S, file.c_str());
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(tree_leaves(T), names_of(rows));
  // the two families are the two sides of the root
  std::multiset<std::string> left, right;
  collect_leaves(T[3][0]->left, left, nullptr);
  collect_leaves(T[3][0]->right, right, nullptr);
  const std::string first_of_left = *left.begin();
  // Either family may come out on the left, so the family is taken from the first name there. With
  // eight sequences the last character is the whole number: seq7 gives 7 % 2 = 1.
  const int family = (first_of_left.back() - '0') % 2;
  for (const std::string &n : left) EXPECT_EQ((n.back() - '0') % 2, family) << n;
  EXPECT_EQ(left.size() + right.size(), 8u);
  free_read_tree(T);
  free_sequence(S, -1);
}

TEST(KmeansTree, VectorModes) {
  // Gaps in different places, one of them at the end of a row, let the gap counts below differ
  // from row to row.
  Alignment *A = zvt::make_aln({{"a", "AC-DE"}, {"b", "A--D-"}, {"c", "ACWD-"}});
  struct Case {
    const char *mode;
    int features;
  } cases[] = {{"msa2 triaa", 17576 + 1}, {"diaa", 676 + 1}, {"msa1", 5}, {"msa4", 5}, {"other", 17576 + 1}};
  // 17576 is 26 * 26 * 26 and 676 is 26 * 26. The modes msa1 and msa4 give one feature for each of
  // the 5 columns, and the unknown mode "other" gives as many as triaa.
  for (const Case &c : cases) {
    // dim goes both ways: 0 on entry keeps all features, and on return it holds their number. It
    // is set anew for each mode because the call overwrites it.
    int dim = 0;
    double **rows = aln2km_vector(A, c.mode, &dim);
    EXPECT_EQ(dim, c.features) << c.mode;
    // The rows are longer than dim: further values follow the features, and the one at dim + 2 is
    // 2 for row 2.
    EXPECT_EQ(rows[2][dim + 2], 2) << c.mode;
    free_double(rows, -1);
  }
  int dim = 0;
  double **gaps = aln2km_vector(A, "msa4", &dim);
  // gaps met since the previous residue, counted on across rows
  EXPECT_EQ(gaps[0][3], 1);
  // Row b is A--D-. Row a ended in a residue, so the A of row b has no gap before it, while its D
  // follows two.
  EXPECT_EQ(gaps[1][0], 0);
  EXPECT_EQ(gaps[1][3], 2);
  EXPECT_EQ(gaps[2][0], 1);  // the gap that ends row b
  free_double(gaps, -1);
  // a percentage of the summed deviation keeps the most varying columns
  free_aln(A);
  // 60 columns, three of which vary equally: half the summed deviation
  // keeps one of them
  const std::string tail(55, 'A');
  // Only columns 1, 2 and 4 differ between the rows; the 55 added columns are the same in all
  // three and contribute no deviation.
  Alignment *W = zvt::make_aln({{"a", "AC-DE" + tail}, {"b", "A--D-" + tail}, {"c", "ACWD-" + tail}});
  // On entry 50 is a percentage, on return dim is the number of columns kept. Each varying column
  // holds a third of the deviation, so one stays within half and two would make two thirds.
  dim = 50;
  double **kept = aln2km_vector(W, "msa1", &dim);
  EXPECT_EQ(dim, 1);
  free_double(kept, -1);
  free_aln(W);
}

TEST(KmeansTreeDeathTest, MsarNeedsMoreThan110Columns) {
  // 110 columns is the largest length still refused, so this pins the exact limit.
  Alignment *A = zvt::make_aln({{"a", std::string(110, 'A')}, {"b", std::string(110, 'C')}});
  int dim = 0;
  EXPECT_EXIT(aln2km_vector(A, "msar", &dim), testing::ExitedWithCode(1), "msar need an alignment of more than 110");
  free_aln(A);
}

TEST(OutsideTrees, ClustalwAndClustaloTreesReadBackAsTheSetsTree) {
  const zvt::Rows rows = families(6);
  Sequence *S = zvt::make_seq(rows);
  const std::string cw = vtmpnam(nullptr), co = vtmpnam(nullptr);
  // This test runs the real clustalw and clustalo programs, so both have to be installed. On a
  // failure the tree file is printed with the message.
  Tree_node_lists T = seq2cw_tree(S, cw.c_str());
  EXPECT_EQ(tree_leaves(T), names_of(rows)) << slurp(cw);
  // T is used again for the second tree, so the first is released here.
  free_read_tree(T);
  testing::internal::CaptureStderr();
  T = seq2co_tree(S, co.c_str());
  // Reading the captured text also ends the capture. It is compared whole, so anything else
  // written to standard error fails the test.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "\n-----Compute ClustalOmega Tree: [Start---Done]");
  EXPECT_EQ(tree_leaves(T), names_of(rows)) << slurp(co);
  free_read_tree(T);
  free_sequence(S, -1);
}

TEST(OutsideAligners, ClustalwAlignmentKeepsInputOrder) {
  const zvt::Rows rows = families(4);
  Sequence *S = zvt::make_seq(rows);
  Alignment *A = seq2clustalw_aln(S);
  ASSERT_NE(A, nullptr);
  ASSERT_EQ(A->nseq, 4);
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(std::string(A->name[i]), rows[i].first);
    std::string u = A->seq_al[i];
    // With the gaps taken out, each row must be its input sequence again, in the input order.
    u.erase(std::remove_if(u.begin(), u.end(), [](char c) { return is_gap(c); }), u.end());
    EXPECT_EQ(u, rows[i].second);
  }
  // free_aln hands back the sequence record of the alignment, which needs its own release; S is a
  // separate set.
  free_sequence(free_aln(A), -1);
  free_sequence(S, -1);
}

TEST(OutsideTreesDeathTest, AMissingProgramIsNamed) {
  const zvt::Rows rows = families(3);
  Sequence *S = zvt::make_seq(rows);
  // The statement runs in a child process, so the changed PATH does not reach the other tests.
  // With that PATH the program is not found even where it is installed.
  EXPECT_EXIT(
      {
        setenv("PATH", "/nonexistent", 1);
        seq2co_tree(S, nullptr);
      },
      testing::ExitedWithCode(1), "clustalo is needed for this guide tree and is not installed");
  free_sequence(S, -1);
}

TEST(Redundate, ThreeLeavesBecomeSix) {
  const std::string tree_in = vtmpnam(nullptr);
  // The unnamed stream closes at the end of the statement, so the tree is complete on disk before
  // it is read.
  std::ofstream(tree_in) << "((a:1,b:1):1,c:1);\n";
  tnode *root = main_read_tree(tree_in.c_str());
  Sequence *S = zvt::make_seq({{"a", "AAAA"}, {"b", "CCCC"}, {"c", "DDDD"}});
  const std::string seq_out = vtmpnam(nullptr), tree_out = vtmpnam(nullptr);
  // redundate changes the tree in place and also writes both files, so the nodes in memory and the
  // two files are checked in turn.
  redundate(S, root, seq_out.c_str(), tree_out.c_str());
  std::multiset<std::string> leaves;
  collect_leaves(root, leaves, nullptr);
  EXPECT_EQ(leaves, (std::multiset<std::string>{"NR_1", "NR_2", "NR_3", "a", "b", "c"}));
  const std::string seqs = slurp(seq_out);
  EXPECT_EQ(std::count(seqs.begin(), seqs.end(), '>'), 6) << seqs;
  // The 24 characters are three records of 8, such as ">a\nAAAA\n": the original sequences come
  // first and in their order, the added ones after them.
  EXPECT_EQ(seqs.compare(0, 24, ">a\nAAAA\n>b\nCCCC\n>c\nDDDD\n"), 0) << seqs;
  const std::string tree = slurp(tree_out);
  for (const char *name : {"NR_1", "NR_2", "NR_3", "a:", "b:", "c:"}) EXPECT_NE(tree.find(name), std::string::npos);
  free_tree(root);
  free_sequence(S, -1);
}

}  // namespace
