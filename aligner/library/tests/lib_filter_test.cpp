// Filtering, restriction and pruning of libraries, and the choice of master
// sequences.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "lib_test_util.h"
#include "library/lib_filter.h"
#include "library/master_lib.h"
#include "base/arrays.h"
#include "base/tests/files_test_dirs.h"
#include "system/tests/process_test_start.h"
#include "system/var_store.h"

using namespace zvl;

namespace {

const Named xyz = {{"X", "acdef"}, {"Y", "acdf"}, {"Z", "cdefg"}};

// X-Y, Y-Z and X-Z pairs of assorted weights and counts.
Constraint_list *xyz_lib() {
  Constraint_list *CL = make_lib(make_seq(xyz));
  // Six pairs, hence twelve entries. By weight there are three above 0, two at 0 and one below; by
  // count three were contributed more than once. The pair X 5 - Z 4, with weight 0 and count 2,
  // tells the two filters apart.
  add_pair(CL, 0, 1, 1, 1, 50, 2);
  add_pair(CL, 0, 2, 1, 2, 0);
  add_pair(CL, 1, 3, 2, 2, -4, 1, 7);
  add_pair(CL, 0, 2, 2, 1, 30, 3);
  add_pair(CL, 0, 3, 2, 2, 20);
  add_pair(CL, 0, 5, 2, 4, 0, 2);
  return CL;
}

// The pairs (hub, other) of a prune list, in file order.
std::vector<std::pair<int, int>> prune_pairs(const std::string &text) {
  std::vector<std::pair<int, int>> v;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    int c, a, b;
    // A line holds a count, the hub and the other sequence. The list opens with an empty line,
    // which fails to give three numbers and is passed over.
    if (sscanf(line.c_str(), "%d %d %d", &c, &a, &b) == 3) v.push_back({a, b});
  }
  return v;
}

std::vector<int> hubs_of(const std::vector<std::pair<int, int>> &pairs) {
  std::vector<int> h;
  for (auto &p : pairs)
    if (h.empty() || h.back() != p.first) h.push_back(p.first);
  return h;
}

}  // namespace

TEST(LibFilter, FilterOnWeightAndOnCount)
{
  Constraint_list *CL = xyz_lib();
  ASSERT_EQ(CL->ne, 12);
  // The first number selects the field by its place in a row (partner, residue, weight, count,
  // last value), so 2 is the weight and 3 the count. An entry stays if its value is strictly above
  // the limit.
  filter_constraint_list(CL, 2, 0);  // weights 0 and below go
  EXPECT_EQ(CL->ne, 6);
  EXPECT_EQ(constraint_list2ne(CL), 6);
  // Residue 2 of X also had a partner in Y with weight 0; the rest of the row must close up over
  // it.
  EXPECT_EQ(row_of(CL, 0, 2), (std::vector<std::vector<int>>{{2, 1, 30, 3, 0}}));
  EXPECT_TRUE(row_of(CL, 1, 3).empty());
  EXPECT_TRUE(row_of(CL, 0, 5).empty());
  free_constraint_list_full(CL);

  CL = xyz_lib();
  filter_constraint_list(CL, 3, 1);  // pairs contributed at least twice
  EXPECT_EQ(CL->ne, 6);
  EXPECT_EQ(row_of(CL, 0, 1).size(), 1u);
  EXPECT_EQ(row_of(CL, 0, 5), (std::vector<std::vector<int>>{{2, 4, 0, 2, 0}}));
  EXPECT_TRUE(row_of(CL, 0, 3).empty());
  free_constraint_list_full(CL);

  EXPECT_EQ(filter_constraint_list(nullptr, 2, 0), nullptr);
  Constraint_list *empty = make_lib(make_seq(xyz));
  free_arrayN(empty->residue_index, 3);
  // The pointer is cleared so that the final free does not release the index twice. The count of 3
  // is a marker: it shows that a library without an index is returned as it was, not recounted to
  // 0.
  empty->residue_index = nullptr;
  empty->ne = 3;
  EXPECT_EQ(filter_constraint_list(empty, 2, 0), empty);
  EXPECT_EQ(empty->ne, 3);
  free_constraint_list_full(empty);
}

TEST(LibFilter, RestrictionReadBackEqualsRestrictionInMemory)
{
  const std::string d = new_test_dir("restrict");
  // The subset lists Z first, so Z becomes 0 and X becomes 1: X 2 - Z 1 turns into 1 2 0 1 in the
  // library built in memory. Pairs with Y fall away, which leaves three pairs, six entries. The
  // pair of weight 7 replaces the one of weight 0 that the filter took out.
  IN_CHILD("", {
    start_in(d);
    // weights above 0: a library file carries no entry of weight 0
    Constraint_list *CL = xyz_lib();
    filter_constraint_list(CL, 2, 0);
    add_pair(CL, 0, 5, 2, 4, 7, 2);
    Sequence *XZ = make_seq({{"Z", "cdefg"}, {"X", "acdef"}});
    Constraint_list *sub = constraint_list2sub_constraint_list(CL, XZ);
    ASSERT_NE(sub, nullptr);
    ASSERT_EQ(sub->S->nseq, 2);
    EXPECT_STREQ(sub->S->name[0], "Z");  // numbered in the order of the subset
    EXPECT_STREQ(sub->S->name[1], "X");

    // the same restriction done in memory
    Constraint_list *mem = make_lib(make_seq({{"Z", "cdefg"}, {"X", "acdef"}}));
    add_pair(mem, 1, 2, 0, 1, 30, 3);
    add_pair(mem, 1, 3, 0, 2, 20);
    add_pair(mem, 1, 5, 0, 4, 7, 2);
    EXPECT_EQ(canonical(sub), canonical(mem));
    EXPECT_EQ(sub->ne, 6);

    // a subset naming no sequence of the library gives an empty library
    Sequence *none = make_seq({{"W", "aaa"}});
    Constraint_list *empty = constraint_list2sub_constraint_list(CL, none);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->ne, 0);
    free_constraint_list_full(empty);
    free_sequence(none, -1);
    free_constraint_list_full(mem);
    free_constraint_list_full(sub);
    free_sequence(XZ, -1);
    free_constraint_list_full(CL);
  });
}

TEST(LibFilter, PruneHubs)
{
  const std::string d = new_test_dir("prune");
  // Row 7 gains 50 in each of ten columns, 500 in all, while the rest of a row adds at most 100,
  // so it must rank first. Mode -50 is a percentage, 5 hubs of ten, each with 9 partners, or 45
  // lines. Mode 0 takes every sequence, and -1 would come to a tenth of a hub, raised to one.
  IN_CHILD("", {
    start_in(d);
    // ten sequences; the row sums rank sequence 7 first
    Sequence *S = make_seq_n(10, 5);
    int **t = declare_int(10, 10);
    for (int i = 0; i < 10; i++)
      for (int j = 0; j < 10; j++) t[i][j] = (i * 7 + j * 3) % 11 + (i == 7 ? 50 : 0);
    set_string_variable("prune_lib_mode", "-50");
    std::string text = slurp(list2prune_list(S, t));
    EXPECT_EQ(text.substr(0, 3), "\n2 ");
    auto pairs = prune_pairs(text);
    auto hubs = hubs_of(pairs);
    ASSERT_EQ(hubs.size(), 5u);
    EXPECT_EQ(hubs[0], 7);
    EXPECT_EQ(std::set<int>(hubs.begin(), hubs.end()).size(), 5u);
    EXPECT_EQ(pairs.size(), 5u * 9u);
    for (auto &p : pairs) EXPECT_NE(p.first, p.second);

    // every hub on a table whose sums dwarf the marker of chosen hubs
    for (int i = 0; i < 10; i++)
      for (int j = 0; j < 10; j++) t[i][j] = 100000 * (i + 1);
    set_string_variable("prune_lib_mode", "0");
    hubs = hubs_of(prune_pairs(slurp(list2prune_list(S, t))));
    EXPECT_EQ(std::set<int>(hubs.begin(), hubs.end()).size(), 10u);

    // at least one hub
    set_string_variable("prune_lib_mode", "-1");
    EXPECT_EQ(hubs_of(prune_pairs(slurp(list2prune_list(S, t)))).size(), 1u);
    free_int(t, -1);
    free_sequence(S, -1);

    unset_string_variable("prune_lib_mode");
    Sequence *S3 = make_seq_n(3, 4);
    int **t3 = declare_int(3, 3);
    EXPECT_EQ(hubs_of(prune_pairs(slurp(list2prune_list(S3, t3)))).size(), 3u);
    free_int(t3, -1);
    free_sequence(S3, -1);
  });
}

TEST(MasterLib, LeastSupportedSequence)
{
  Constraint_list *CL = make_lib(make_seq({{"A", "aaaa"}, {"B", "aa"}, {"C", "aaaa"}, {"D", "aa"}}));
  int none[1] = {0};
  // The count of 0 says that the array is to be ignored; its single 0 is there for a valid array
  // and does not exclude sequence 0.
  EXPECT_EQ(cl2worst_seq(CL, none, 0), 0);  // no entries: the lowest index
  add_pair(CL, 0, 1, 1, 1, 40);             // A 80/4, B 80/2
  add_pair(CL, 2, 1, 3, 1, 8);              // C 16/4, D 16/2
  // Support is divided by length, giving 20 for A, 40 for B, 4 for C and 8 for D, so C is the
  // weakest. With C excluded it is D, and with both excluded A.
  EXPECT_EQ(cl2worst_seq(CL, none, 0), 2);
  int used[2] = {2, 3};
  EXPECT_EQ(cl2worst_seq(CL, used, 1), 3);
  EXPECT_EQ(cl2worst_seq(CL, used, 2), 0);
  int all[4] = {0, 1, 2, 3};
  // With no candidate left the result is -1, which a caller must not use as an index.
  EXPECT_EQ(cl2worst_seq(CL, all, 4), -1);
  free_constraint_list_full(CL);
}

TEST(MasterLib, OneMasterOrLessLeavesTheLibrary)
{
  const std::string d = new_test_dir("plib");
  // The text is taken before the call because the same pointer comes back, and comparing the
  // library with itself afterwards would prove nothing. For the same reason it is freed once.
  IN_CHILD("", {
    start_in(d);
    Constraint_list *CL = xyz_lib();
    const std::string before = canonical(CL);
    set_int_variable("N_4_PLIB", 1);
    EXPECT_EQ(plib_msa(CL), CL);
    EXPECT_EQ(canonical(CL), before);
    free_constraint_list_full(CL);
  });
}
