// Sign-vector mutation and the library's uncovered segments.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "reformat/layered_utils.h"
#include "library/constraint_list.h"
#include "library/residue_pairs.h"
#include "pairwise/add_random.h"
#include "base/array_stats.h"
#include "base/arrays.h"
#include "records/sequence.h"
#include "records/tests/test_util.h"

namespace {

TEST(LayeredUtils, MutateSolFlipsOneSign)
{
  addrandinit(0);
  std::set<int> flipped;
  for (int round = 0; round < 50; round++) {
    std::vector<int> sol = {1, -1, 1, 1};
    const int k = mutate_sol(sol.data(), 4);
    ASSERT_GE(k, 0);
    ASSERT_LT(k, 4);
    std::vector<int> want = {1, -1, 1, 1};
    want[k] = -want[k];
    EXPECT_EQ(sol, want);
    flipped.insert(k);
  }
  EXPECT_GT(flipped.size(), 1u);
  EXPECT_EQ(mutate_sol(nullptr, 4), -1);
  int one = 1;
  EXPECT_EQ(mutate_sol(&one, 0), -1);
  EXPECT_EQ(one, 1);
}

// Sequence a of 8 residues, b of 4; residues 5 of a and 2 of b take part in
// an undefined entry.
TEST(LayeredUtils, UncoveredSegmentsStopAtCoveredResidues)
{
  Sequence *S = zvt::make_seq({{"a", "acdefghi"}, {"b", "klmn"}});
  Constraint_list *CL = declare_constraint_list(S, nullptr, nullptr, 0, nullptr, nullptr);
  int e[8] = {1, 2, UNDEFINED, 1, 0, 0, 5, 0};
  add_entry2list(e, CL);
  int e2[8] = {1, 4, 50, 1, 0, 0, 7, 0};  // a defined entry covers nothing
  add_entry2list(e2, CL);

  struct Case {
    int s, p, length;
  };
  // every coordinate covers its own residue: a 0 runs over 1 and 2 up to
  // the coordinate a 3; a 3 and a 4 meet a covered residue at once (4, and
  // the undefined 5); a 6 runs over 7 up to a 8; a 8 is at the end; b 0
  // runs over 1 up to the undefined 2; b 9 and sequence 5 are outside
  const std::vector<Case> cases = {{0, 0, 2}, {0, 3, 0}, {0, 4, 0}, {0, 6, 1},
                                   {0, 8, 0}, {1, 0, 1}, {1, 9, 0}, {5, 1, 0}};
  int **coor = declare_int((int)cases.size(), 3);
  for (size_t k = 0; k < cases.size(); k++) coor[k][0] = cases[k].s, coor[k][1] = cases[k].p;
  int **seg = get_nol_seq(CL, coor, (int)cases.size(), S);
  for (size_t k = 0; k < cases.size(); k++) {
    SCOPED_TRACE(k);
    EXPECT_EQ(seg[k][0], cases[k].s);
    EXPECT_EQ(seg[k][1], cases[k].p);
    EXPECT_EQ(seg[k][2], cases[k].length);
  }
  EXPECT_EQ(seg[cases.size()][0] | seg[cases.size()][1] | seg[cases.size()][2], 0);
  free_int(seg, -1);
  free_int(coor, -1);
  free_constraint_list(CL);
  free_sequence(S, -1);
}

}  // namespace
