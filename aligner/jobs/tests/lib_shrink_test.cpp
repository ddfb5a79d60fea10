// Shrinking a library to the pairs its own pairwise alignments support,
// with the library-only aligner that library production connects.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "library/constraint_list.h"
#include "jobs/lib_production.h"
#include "library/lib_filter.h"
#include "library/residue_pairs.h"
#include "pairwise/linked_pair.h"
#include "records/sequence.h"

namespace {

// Builds a library by hand over three identical sequences, shrinks it, then reads single rows back
// to see which pairs survive and with what weight. Matching positions should stay; one
// off-diagonal pair is there to be dropped.
Sequence *three_same(const char *residues)
{
  const int n = (int)strlen(residues);
  Sequence *S = declare_sequence(n, n, 3);
  for (int i = 0; i < 3; i++) {
    snprintf(S->name[i], 100, "s%d", i);
    strcpy(S->seq[i], residues);
    S->len[i] = n;
  }
  snprintf(S->type, 30, "PROTEIN");
  return S;
}

void add(Constraint_list *CL, int s1, int r1, int s2, int r2, int w)
{
  // The partner goes first and the owning residue near the end, so the row of s1, r1 lists s2, r2.
  int e[8] = {s2, r2, w, 1, 0, s1, r1, 0};
  add_entry2list(e, CL);
}

std::vector<int> entry(Constraint_list *CL, int s, int r, int k)
{
  const int *row = CL->residue_index[s][r];
  // Entries start after row[0], the row's used length; a start at or past it means no entry k.
  const int g = 1 + k * ENTRY_FIELDS;
  if (g >= row[0]) return {};
  return {row[g], row[g + 1], row[g + 2], row[g + 3]};
}

}  // namespace

TEST(LibShrink, KeepsTheAlignedPairsOnly)
{
  Sequence *S = three_same("acdefghik");
  Constraint_list *CL = declare_constraint_list_simple(S);
  connect_library_engines();
  for (int a = 0; a < 3; a++)
    for (int b = a + 1; b < 3; b++)
      for (int r = 1; r <= 9; r++) add(CL, a, r, b, r, 100);
  add(CL, 0, 2, 1, 7, 5);  // a crossing pair no alignment keeps
  // Each pair counts once from either side: 54 for the matching positions, plus 2.
  ASSERT_EQ(CL->ne, 3 * 9 * 2 + 2);
  shrink_constraint_list(CL);
  EXPECT_EQ(CL->ne, 3 * 9 * 2);
  EXPECT_EQ(constraint_list2ne(CL), CL->ne);
  // identical rows: "sim" weight 100, times 10, one contribution
  EXPECT_EQ(entry(CL, 0, 2, 0), (std::vector<int>{1, 2, 1000, 1}));
  EXPECT_EQ(entry(CL, 0, 2, 1), (std::vector<int>{2, 2, 1000, 1}));
  // The crossing pair would have been a third entry here.
  EXPECT_TRUE(entry(CL, 0, 2, 2).empty());
  linked_pair_wise(nullptr, nullptr, nullptr, nullptr);
  free_constraint_list_full(CL);
}
