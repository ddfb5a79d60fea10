#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "library/residue_pairs.h"
#include "lib_test_util.h"
#include "base/array_stats.h"
#include "base/arrays.h"
#include "base/memory.h"

using namespace zvl;

namespace {

}  // namespace

TEST(ResiduePairs, SamePairTwiceKeepsLargerWeightAndSumsCons)
{
  Lib L(2, 5);
  add_pair(L.CL, 0, 1, 1, 2, 30);
  add_pair(L.CL, 0, 1, 1, 2, 50);
  EXPECT_EQ(L.CL->ne, 2);
  EXPECT_EQ(row_of(L.CL, 0, 1), (std::vector<std::vector<int>>{{1, 2, 50, 2, 0}}));
  EXPECT_EQ(row_of(L.CL, 1, 2), (std::vector<std::vector<int>>{{0, 1, 50, 2, 0}}));
  EXPECT_EQ(constraint_list2ne(L.CL), 2);
  // A lower weight later keeps 50; misc is replaced.
  add_pair(L.CL, 1, 2, 0, 1, 10, 1, 7);
  EXPECT_EQ(row_of(L.CL, 0, 1), (std::vector<std::vector<int>>{{1, 2, 50, 3, 7}}));
}

TEST(ResiduePairs, IndexedEntryOverwritesItsSlot)
{
  Lib L(3, 5);
  add_pair(L.CL, 0, 1, 1, 2, 30);
  int e[8] = {2, 4, 99, 5, 6, 0, 1, 1};  // different key, written at position 1
  add_entry2list(e, L.CL);
  EXPECT_EQ(L.CL->ne, 2);
  EXPECT_EQ(row_of(L.CL, 0, 1), (std::vector<std::vector<int>>{{2, 4, 99, 5, 6}}));
  EXPECT_EQ(row_of(L.CL, 2, 4).size(), 0u);  // one direction only
}

TEST(ResiduePairs, InsertionKeepsOrderAndBothSearchesAgree)
{
  Lib L(6, 40);
  std::mt19937 rng(7);
  std::vector<std::pair<int, int>> keys;
  for (int s = 1; s < 6; s++)
    for (int r = 1; r <= 40; r++) keys.push_back({s, r});
  // Rows of 1, 2 and many entries, keys falling before, between and after.
  for (int n : {1, 2, 3, 17, 200}) {
    empty_constraint_list(L.CL);
    std::shuffle(keys.begin(), keys.end(), rng);
    std::vector<std::pair<int, int>> in(keys.begin(), keys.begin() + n);
    for (auto &k : in) {
      int e[8] = {k.first, k.second, 10, 1, 0, 0, 3, 0};
      add_entry2list2(e, L.CL);
    }
    std::sort(in.begin(), in.end());
    auto row = row_of(L.CL, 0, 3);
    ASSERT_EQ(row.size(), in.size());
    for (size_t i = 0; i < in.size(); i++) EXPECT_EQ(std::make_pair(row[i][0], row[i][1]), in[i]);
    for (int s = 0; s < 6; s++)
      for (int r = 0; r <= 41; r++) {
        int e[8] = {s, r, 0, 0, 0, 0, 3, 0};
        ASSERT_EQ(get_entry_index_dico(e, L.CL), get_entry_index_serial(e, L.CL)) << n << " " << s << " " << r;
      }
    EXPECT_EQ(CLisCompacted(L.CL, "test"), 1);
  }
}

TEST(ResiduePairs, RemoveAndSearch)
{
  Lib L(3, 6);
  add_pair(L.CL, 0, 2, 1, 1, 10);
  add_pair(L.CL, 0, 2, 2, 5, 20);
  int e[8] = {2, 5, 0, 0, 0, 0, 2, 0};
  int *hit = main_search_in_list_constraint(e, nullptr, 0, L.CL);
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit[WE], 20);
  EXPECT_EQ(hit[INDEX], 6);
  remove_entry(e, L.CL, hit[INDEX]);
  EXPECT_EQ(L.CL->ne, 3);
  EXPECT_EQ(main_search_in_list_constraint(e, nullptr, 0, L.CL), nullptr);
  EXPECT_EQ(row_of(L.CL, 0, 2), (std::vector<std::vector<int>>{{1, 1, 10, 1, 0}}));
}

TEST(ResiduePairs, RowsKeepSpareCapacity)
{
  Lib L(2, 300);
  long reallocs = 0, last = 0;
  for (int r = 1; r <= 300; r++) {
    int e[8] = {1, r, 10, 1, 0, 0, 1, 0};
    add_entry2list2(e, L.CL);
    long cap = read_array_size(L.CL->residue_index[0][1], sizeof(int));
    if (cap != last) reallocs++, last = cap;
  }
  EXPECT_EQ(L.CL->residue_index[0][1][0], 1 + 300 * 5);
  EXPECT_LT(reallocs, 15);
}

TEST(ResiduePairs, WalkAndStatistics)
{
  Lib L(3, 4);
  EXPECT_EQ(extract_entry(L.CL), nullptr);
  EXPECT_EQ(constraint_list2avg(L.CL), 0);
  add_pair(L.CL, 0, 1, 1, 1, -5);
  EXPECT_EQ(constraint_list2max(L.CL), 0);
  add_pair(L.CL, 0, 2, 2, 3, 40);
  add_pair(L.CL, 1, 4, 2, 4, 60);
  std::vector<std::vector<int>> seen;
  int *e;
  while ((e = extract_entry(L.CL))) seen.push_back({e[SEQ1], e[R1], e[SEQ2], e[R2], e[WE]});
  ASSERT_EQ(seen.size(), 6u);
  EXPECT_EQ(seen[0], (std::vector<int>{0, 1, 1, 1, -5}));
  EXPECT_EQ(seen[5], (std::vector<int>{2, 4, 1, 4, 60}));
  e = extract_entry(L.CL);  // starts again after the end
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e[SEQ1], 0);
  extract_entry(nullptr);
  EXPECT_EQ(constraint_list2max(L.CL), 60);
  EXPECT_EQ(constraint_list2avg(L.CL), (2 * (-5 + 40 + 60)) / 6);
  int **tw = list2residue_total_weight(L.CL);
  EXPECT_EQ(tw[2][4], 2 * 60 / 3);
  free_int(tw, -1);
  int **d = seq2defined_residues(L.S, L.CL);
  EXPECT_EQ(d[0][2], 2);
  EXPECT_EQ(d[0][3], 0);
  free_int(d, -1);
  // c[i][j]: 0-1: 1, 0-2: 1, 1-2: 1 (and mirrored); 2 * 1 / 8 each.
  EXPECT_FLOAT_EQ(constraint_list2connectivity(L.CL), 0.25f);
  empty_constraint_list(L.CL);
  EXPECT_EQ(L.CL->ne, 0);
  EXPECT_EQ(constraint_list2ne(L.CL), 0);
}

// Rows that a collapsed alignment grew past a sequence's length (entries
// in alignment columns) are emptied with the others.
TEST(ResiduePairs, EmptyingReachesRowsPastTheLength)
{
  Lib L(2, 5);
  int **&rows = L.CL->residue_index[0];
  rows = (int **)vrealloc(rows, 10 * sizeof(int *));
  for (int r = 6; r < 9; r++) {
    rows[r] = (int *)vcalloc(6, sizeof(int));
    rows[r][0] = 6;
  }
  empty_constraint_list(L.CL);
  for (int r = 0; r < 9; r++) EXPECT_EQ(rows[r][0], 1) << r;
}

TEST(ResiduePairs, UndefinedMarksAResidueWhenAnyEntryIs)
{
  Lib L(3, 4);
  add_pair(L.CL, 0, 1, 1, 1, UNDEFINED);
  add_pair(L.CL, 0, 1, 2, 1, 30);  // walked after the undefined one
  int **u = get_undefined_list(L.CL);
  EXPECT_EQ(u[0][1], 1);
  EXPECT_EQ(u[1][1], 1);
  EXPECT_EQ(u[2][1], 0);
  free_int(u, -1);
}

TEST(ResiduePairs, SortRestoresOrder)
{
  Lib L(3, 4);
  add_pair(L.CL, 0, 1, 1, 1, 10);
  add_pair(L.CL, 0, 1, 2, 2, 10);
  int *row = L.CL->residue_index[0][1];
  std::swap_ranges(row + 1, row + 6, row + 6);
  sort_constraint_list(L.CL, 0, 0);
  EXPECT_EQ(row_of(L.CL, 0, 1)[0][0], 1);
  EXPECT_EQ(row_of(L.CL, 0, 1)[1][0], 2);
}

TEST(ResiduePairs, FreezeRecordsUsedCounts)
{
  Lib L(2, 3);
  add_pair(L.CL, 0, 1, 1, 1, 10);
  freeze_constraint_list(L.CL);
  EXPECT_EQ(L.CL->frozen_len[0][1], 6);
  EXPECT_EQ(L.CL->frozen_len[0][2], 1);
  EXPECT_EQ(L.CL->frozen_len[0][0], 0);
  unfreeze_constraint_list(L.CL);
  EXPECT_EQ(L.CL->frozen_len, nullptr);
}

TEST(ResiduePairs, CanonicalDumpIgnoresAdditionOrder)
{
  Lib A(3, 5), B(3, 5);
  add_pair(A.CL, 0, 1, 1, 2, 30);
  add_pair(A.CL, 2, 5, 1, 3, 40, 2, 1);
  add_pair(B.CL, 2, 5, 1, 3, 40, 2, 1);
  add_pair(B.CL, 1, 2, 0, 1, 30);
  EXPECT_EQ(canonical(A.CL), canonical(B.CL));
  EXPECT_EQ(canonical(A.CL), "s0 1 s1 2 30 1 0\ns1 2 s0 1 30 1 0\ns1 3 s2 5 40 2 1\ns2 5 s1 3 40 2 1\n");
}

TEST(ResiduePairsDeathTest, OutOfBoundsAndTooManyFields)
{
  Lib L(2, 5);
  // One direction: the residue, then the partner residue, is checked.
  int e1[8] = {1, 1, 10, 1, 0, 0, 6, 0}, e2[8] = {1, 9, 10, 1, 0, 0, 1, 0}, e3[8] = {7, 1, 10, 1, 0, 0, 1, 0};
  EXPECT_EXIT(add_entry2list2(e1, L.CL), testing::ExitedWithCode(1),
              "Library out of bounds: s0::6 \\[5\\]\\* vs s1::1");
  EXPECT_EXIT(add_entry2list2(e2, L.CL), testing::ExitedWithCode(1),
              "Library out of bounds: s0::1 vs s1::9 \\[5\\]\\*");
  EXPECT_EXIT(add_entry2list2(e3, L.CL), testing::ExitedWithCode(1), "Library out of bounds: s0::1 vs \\?::1");
  EXPECT_EXIT(add_list_entry2list(L.CL, 8, 0, 1, 1, 1, 2, 3, 3, 1, 4, 0, 5, 0, 6, 1, 7, 0), testing::ExitedWithCode(1),
              "Too Many Fields in List");
}

TEST(ResiduePairs, ListEntry)
{
  Lib L(2, 5);
  add_list_entry2list(L.CL, 5, SEQ1, 0, R1, 2, SEQ2, 1, R2, 3, WE, 77);
  EXPECT_EQ(row_of(L.CL, 1, 3), (std::vector<std::vector<int>>{{0, 2, 77, 0, 0}}));
}
