// UPGMA trees: merge order and averaging, branch lengths, the split builder
// and its missing splits, the empty node heap between builds, and the
// "upgma" alignment mode keeping every sequence.
#include "trees/upgma_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library/aln2lib.h"
#include "matrix_run.h"
#include "trees/tree_splits.h"
#include "msa/upgma_aln.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/memory.h"
#include "base/residues.h"
#include "records/sequence.h"
#include "records/tests/test_util.h"
#include "trees/tests/tree_test_util.h"

namespace {
using namespace zvtree;

int **table(const std::vector<std::vector<int>> &v) {
  int n = (int)v.size();
  int **d = declare_int(n, n);
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) d[i][j] = v[i][j];
  return d;
}

// One merge on a table: which pair joined, the new distances and lengths.
struct Merge_case {
  std::vector<std::vector<int>> d;
  int left, right;                  // indices of the joined clusters
  std::vector<int> row_after;       // row `left` after the merge (off the diagonal)
  float branch;
};

TEST(UpgmaMerge, JoinsClosestPairAndAveragesTruncated) {
  const std::vector<Merge_case> cases = {
      // (3 + 4) / 2 is 3 in integer arithmetic
      {{{0, 1, 3}, {1, 0, 4}, {3, 4, 0}}, 0, 1, {0, 0, 3}, 0.01f},
      // equal distances: the first pair in row-major order
      {{{0, 5, 5}, {5, 0, 5}, {5, 5, 0}}, 0, 1, {0, 2, 5}, 0.05f},
      // a later pair wins, the whole distance is the branch length
      {{{0, 90, 80}, {90, 0, 40}, {80, 40, 0}}, 1, 2, {85, 20, 20}, 0.4f},
  };
  for (const Merge_case &c : cases) {
    int **d = table(c.d);
    std::vector<tnode *> nodes;
    for (int i = 0; i < 3; i++) {
      tnode *leaf = new_declare_tree_node();
      leaf->leaf = leaf->nleaf = 1;
      upgma_node_heap(leaf);
      nodes.push_back(leaf);
    }
    std::vector<tnode *> before = nodes;
    std::vector<int> merged(3, 0);
    int active = 3;
    tnode *node = upgma_merge(d, nodes.data(), merged.data(), &active, 3);
    EXPECT_EQ(active, 2);
    EXPECT_EQ(node->left, before[c.left]);
    EXPECT_EQ(node->right, before[c.right]);
    EXPECT_EQ(before[c.right]->parent, node);
    EXPECT_EQ(nodes[c.left], node);
    EXPECT_EQ(merged[c.right], 1);
    EXPECT_FLOAT_EQ(before[c.left]->dist, c.branch);
    EXPECT_FLOAT_EQ(before[c.right]->dist, c.branch);
    for (int k = 0; k < 3; k++) {
      if (merged[k] || k == c.left) continue;
      EXPECT_EQ(d[c.left][k], c.row_after[k]) << k;
    }
    free_int(d, -1);
    EXPECT_EQ(upgma_node_heap(nullptr), 4);
  }
}

TEST(UpgmaTree, DistanceTreeIsReadBackAndHeapEmptied) {
  char **names = names_of({"a", "b", "c", "d"});
  int **d = table({{0, 10, 60, 70}, {10, 0, 60, 70}, {60, 60, 0, 30}, {70, 70, 30, 0}});
  Alignment *A = declare_aln2(4, 10);
  for (int i = 0; i < 4; i++) snprintf(A->name[i], 10, "%s", names[i]);
  A->nseq = 4;
  std::string file = write_file("");
  Tree_node_lists T = int_dist2upgma_tree(d, A, 4, file.c_str());
  ASSERT_NE(T, nullptr);
  EXPECT_EQ(read_file(file), "((a:0.10000,b:0.10000):0.65000,(c:0.30000,d:0.30000):0.65000);\n");
  EXPECT_EQ(upgma_node_heap(nullptr), 0);
  free_read_tree(T);

  double **f = declare_double(4, 4);
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) f[i][j] = d[i][j] == 0 ? 0 : (i + j == 3 ? 0.7 : 0.2);
  std::string file2 = write_file("");
  T = dist2upgma_tree(f, names, 4, file2.c_str());
  ASSERT_NE(T, nullptr);
  EXPECT_EQ(read_file(file2).substr(0, 13), "((a:0.20000,b");
  free_read_tree(T);
  free_double(f, -1);
  free_int(d, -1);
  free_aln(A);
  free_char(names, -1);
}

TEST(UpgmaTreeDeathTest, NeedsATableOrAnAlignmentAndAnEmptyHeap) {
  EXPECT_EXIT(make_upgma_tree(nullptr, nullptr, 0, 0, nullptr, nullptr, 3, nullptr), testing::ExitedWithCode(1),
              "must provide an alignment or a distance matrix");
  EXPECT_EXIT(
      {
        upgma_node_heap(new_declare_tree_node());
        char **names = names_of({"a", "b"});
        dist2upgma_tree(nullptr, names, 0, nullptr);
      },
      testing::ExitedWithCode(1), "non empty heap in upgma");
}

TEST(UpgmaTree, SplitTreeMergesListedSplitsFirst) {
  Alignment *A = declare_aln2(3, 10);
  for (int i = 0; i < 3; i++) snprintf(A->name[i], 10, "s%d", i);
  A->nseq = 3;
  // {s1, s2} is a split of support 80; {s0, s1} and {s0, s2} are not listed.
  split_struc *list[2] = {declare_split(3), nullptr};
  snprintf(list[0]->split, 4, "011");
  list[0]->score = 80;
  testing::internal::CaptureStdout();
  tnode *root = split2upgma_tree(list, A, 3, "no");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n");
  ASSERT_NE(root, nullptr);
  // The listed pair joins first (distance 20) under the leaf s0's sibling.
  ASSERT_NE(root->right, nullptr);
  tnode *inner = root->right;
  EXPECT_STREQ(inner->left->name, "s1");
  EXPECT_STREQ(inner->right->name, "s2");
  EXPECT_FLOAT_EQ(inner->dist, 0.8f);
  EXPECT_FLOAT_EQ(inner->bootstrap, 20);
  EXPECT_FLOAT_EQ(root->bootstrap, 100);  // no split holds all three
  EXPECT_FLOAT_EQ(root->dist, 0);
  int dist = 0;
  EXPECT_EQ(get_split_dist(inner->left, inner->right, list, 3, &dist), list[0]);
  EXPECT_EQ(dist, 20);
  EXPECT_EQ(upgma_node_heap(nullptr), 0);  // the nodes are the caller's
  free_tree(root);
  free_split(list[0]);
  free_aln(A);
}

// The alignment mode on a small family scored by a library of the
// family's own alignment.
const zvt::Rows family = {{"a", "MKV-LLAGHE-W"}, {"b", "MKVELLAGHEQW"}, {"c", "MRV-LIAGHDQW"},
                          {"d", "-KVELLSGHE-W"}, {"e", "MRVE-IAGND-W"}};

zvt::Rows ungapped_rows(const zvt::Rows &aligned) {
  zvt::Rows rows;
  for (const auto &r : aligned) rows.emplace_back(r.first, zvt::ungapped(r.second.c_str()));
  return rows;
}

struct Family_run : zvmsa::Matrix_run {
  Alignment *R;
  explicit Family_run(const zvt::Rows &aligned) : Matrix_run(ungapped_rows(aligned)) {
    R = zvt::make_aln(aligned);
    R->S = S;
    aln2constraint_list(R, CL, "100");
  }
  ~Family_run() { free_aln(R); }
};

TEST(UpgmaAln, AlignsEveryRowAndKeepsTheSequences) {
  Family_run run(family);
  testing::internal::CaptureStderr();
  upgma_tree_aln(run.A, run.A->nseq, run.CL);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("\n0\n1"), std::string::npos);  // the first pair scored
  run.expect_aligned(ungapped_rows(family));
}

// A pair of groups scores the residue pairs of all their rows, wherever
// the rows stand in the alignment (the engine counts only the two groups).
TEST(UpgmaAln, PairScoreCountsRowsOfAnyIndex) {
  Family_run run(family);
  int g1[] = {3}, g2[] = {4}, g3[] = {0}, g4[] = {1};
  testing::internal::CaptureStderr();
  const int late = upgma_pair_wise(run.A, g1, 1, g2, 1, run.CL);
  const int early = upgma_pair_wise(run.A, g3, 1, g4, 1, run.CL);
  testing::internal::GetCapturedStderr();
  EXPECT_GT(late, 0);
  EXPECT_GT(early, 0);
  EXPECT_EQ(run.A->nseq, 5);
}

// The mode keeps the scores inside each group between merges; it must
// merge as a plain run that rescores every row pair with upgma_pair_wise.
TEST(UpgmaAln, KeptGroupScoresGiveThePlainMergeOrder) {
  const zvt::Rows larger = {{"a", "MKV-LLAGHE-WPKT"}, {"b", "MKVELLAGHEQWP-T"}, {"c", "MRV-LIAGHDQWPRT"},
                            {"d", "-KVELLSGHE-WPKS"}, {"e", "MRVE-IAGND-W-KT"}, {"f", "MKIE-LAGHEQWPK-"},
                            {"g", "-RVDLLAGNE-WPRT"}};
  for (const zvt::Rows &rows : {family, larger}) {
    Family_run plain(rows), kept(rows);
    testing::internal::CaptureStderr();
    const int n = plain.A->nseq;
    std::vector<std::vector<int>> groups((size_t)n);
    std::vector<std::vector<long>> score((size_t)n, std::vector<long>((size_t)n, 0));
    for (int i = 0; i < n; i++) groups[(size_t)i] = {i};
    auto pair_score = [&](int i, int j) {
      std::vector<int> &a = groups[(size_t)i], &b = groups[(size_t)j];
      return (long)upgma_pair_wise(plain.A, a.data(), (int)a.size(), b.data(), (int)b.size(), plain.CL);
    };
    for (int i = 0; i < n; i++)
      for (int j = i + 1; j < n; j++) score[(size_t)i][(size_t)j] = score[(size_t)j][(size_t)i] = pair_score(i, j);
    std::vector<int> merged((size_t)n, 0);
    for (int active = n; active > 1; active--) {
      int bi = -1, bj = -1;
      for (int i = 0; i < n - 1; i++) {
        if (merged[(size_t)i]) continue;
        for (int j = i + 1; j < n; j++)
          if (!merged[(size_t)j] && (bi < 0 || score[(size_t)i][(size_t)j] > score[(size_t)bi][(size_t)bj]))
            bi = i, bj = j;
      }
      merged[(size_t)bj] = 1;
      pair_score(bi, bj);
      groups[(size_t)bi].insert(groups[(size_t)bi].end(), groups[(size_t)bj].begin(), groups[(size_t)bj].end());
      groups[(size_t)bj].clear();
      for (int k = 0; k < n; k++)
        if (!merged[(size_t)k] && k != bi) score[(size_t)bi][(size_t)k] = score[(size_t)k][(size_t)bi] = pair_score(bi, k);
    }
    const std::string plain_log = testing::internal::GetCapturedStderr();
    testing::internal::CaptureStderr();
    upgma_tree_aln(kept.A, kept.A->nseq, kept.CL);
    const std::string kept_log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(kept_log.substr(0, plain_log.size()), plain_log);  // the same pairs in the same order
    EXPECT_EQ(zvt::rows_of(kept.A), zvt::rows_of(plain.A));
  }
}

}  // namespace
