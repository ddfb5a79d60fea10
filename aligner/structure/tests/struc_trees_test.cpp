// Column-based structural trees: residue pairs that can be measured, the
// tree of one column, and the runs that cannot make any tree.
#include "structure/struc_trees.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "alnutil/aln_convert.h"
#include "structure/ca_trace.h"
#include "trees/tree_nodes.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "records/small_records.h"
#include "structure_env.h"

namespace {

// Checks trees built column by column from distances inside structures. The first test asks which
// residue pairs can be measured at all, the second turns sums and counts for three sequences into
// a tree, and the last expects an exit when too few rows have a known structure. The tables of
// sums and counts belong to the caller, but trmsdmat2tree clears them on each call, so they must
// be filled again before the next.
const char kSeq[] = "ACDEFGHIKLMNPQRSTVWY";

// Counts the nodes without children; a missing child adds 0. The bottom branch is followed too, so
// a node with three branches loses none.
int leaves(tnode *t) {
  return !t ? 0 : (!t->left && !t->right && !t->bottom) ? 1 : leaves(t->left) + leaves(t->right) + leaves(t->bottom);
}

TEST(StrucTrees, PairsThatCanBeMeasured) {
  const std::vector<Point> p = helix(20);
  std::string gapped = kSeq, lower = kSeq;
  gapped.insert(5, "-");
  // Dropping the last letter keeps the row 20 columns wide. It now has 19 residues, which is why
  // its helix has 19 points.
  gapped.pop_back();
  lower[0] = 'a';
  Structured_aln s("suitable", {kSeq, gapped, lower, kSeq}, {p, helix(19), p, {}});
  int **pos = aln2pos_simple(s.A, s.A->nseq);
  EXPECT_EQ(pair_res_suitable4trmsd(0, 0, 10, s.A, pos, s.P, s.A->CL), 1);
  EXPECT_EQ(pair_res_suitable4trmsd(0, 0, 6, s.A, pos, s.P, s.A->CL), 0);  // within n_excluded_nb
  // Together with the line above this pins the limit: a separation of 6 is refused and 7 is the
  // first one accepted.
  EXPECT_EQ(pair_res_suitable4trmsd(0, 0, 7, s.A, pos, s.P, s.A->CL), 1);
  EXPECT_EQ(pair_res_suitable4trmsd(1, 5, 15, s.A, pos, s.P, s.A->CL), 0);  // gap
  EXPECT_EQ(pair_res_suitable4trmsd(2, 0, 15, s.A, pos, s.P, s.A->CL), 0);  // lower case
  EXPECT_EQ(pair_res_suitable4trmsd(3, 0, 15, s.A, pos, s.P, s.A->CL), 0);  // no trace
  free_int(pos, -1);
}

TEST(StrucTrees, ColumnTreeAndClearedTables) {
  const std::vector<Point> p = helix(20);
  Structured_aln s("coltree", {kSeq, kSeq, kSeq}, {p, p, p});
  float **sums = declare_float(3, 3);
  int **counts = declare_int(3, 3);
  auto fill = [&](bool complete) {
    const float v[3][3] = {{0, 2, 8}, {2, 0, 6}, {8, 6, 0}};
    for (int a = 0; a < 3; a++)
      for (int b = 0; b < 3; b++) {
        // The sums are twice the wanted means and the counts are 2, so cell 0, 2 holds 16 / 2 = 8.
        sums[a][b] = 2 * v[a][b];
        counts[a][b] = a == b ? 0 : 2;
      }
    // Leaves the pair 0, 2 without any measurement and so without a mean, and one such pair is
    // enough to prevent a tree.
    if (!complete) counts[0][2] = counts[2][0] = 0;
  };
  auto cleared = [&]() {
    for (int a = 0; a < 3; a++)
      for (int b = 0; b < 3; b++)
        if (sums[a][b] != 0 || counts[a][b] != 0) return false;
    return true;
  };
  fill(false);
  EXPECT_EQ(trmsdmat2tree(sums, counts, s.A), nullptr);
  // The tables are cleared even when no tree comes out, so nothing leaks into the next column.
  EXPECT_TRUE(cleared());
  fill(true);
  tnode *T = trmsdmat2tree(sums, counts, s.A);
  ASSERT_NE(T, nullptr);
  EXPECT_EQ(leaves(T), 3);
  EXPECT_TRUE(cleared());
  free_tree(T);
  // every mean 0: still a tree
  for (int a = 0; a < 3; a++)
    for (int b = 0; b < 3; b++) counts[a][b] = a != b;
  // The sums are still 0 from the last call and the counts are 1 off the diagonal, so each mean is
  // 0 / 1 = 0. That is a measured distance, unlike a count of 0.
  T = trmsdmat2tree(sums, counts, s.A);
  EXPECT_NE(T, nullptr);
  free_tree(T);
  free_float(sums, -1);
  free_int(counts, -1);
}

TEST(StrucTreesDeathTest, RowsWithoutStructureTemplates) {
  const std::vector<Point> p = helix(20);
  Structured_aln s("notemplate", {kSeq, kSeq}, {p, p});
  Fname *F = parse_fname("notemplate");
  // The exit happens in a child process, so F is still freed below.
  EXPECT_EXIT(msa2struc_dist(s.A, s.EA, F, 0, 4), testing::ExitedWithCode(1),
              "Two sequences at least must have a known structure");
  free_fname(F);
}

}  // namespace
