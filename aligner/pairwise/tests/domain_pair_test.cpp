// The repeat-finding domain aligner: copies of a domain in a long sequence
// become "Repeat_%d" rows lined up on the domain, insertions widen the
// domain's columns, forbidden cells stay outside any match, and a closing
// cost that no copy pays leaves no rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pairwise/domain_pair.h"
#include "pairwise/tests/engine_test_util.h"
#include "records/alignment.h"
#include "base/array_stats.h"
#include "base/memory.h"
#include "records/small_records.h"

using namespace zvp;

namespace {

// Identity of the first rows' letters: +100 or -100; an 'X' of either
// row is forbidden.
int identity_cost(Alignment *A, int **, int, int *list1, int col1, int **, int, int *list2, int col2,
                  Constraint_list *) {
  const char a = A->seq_al[list1[0]][col1], b = A->seq_al[list2[0]][col2];
  if (a == 'X' || b == 'X') return UNDEFINED;
  return a == b ? 100 : -100;
}

struct Domain_run {
  std::vector<std::string> rows, names;
  std::vector<int> offsets;
  int score = 0, len = 0;
};

Domain_run run_domain(const std::string &domain, const std::string &longseq, int scale) {
  Constraint_list *CL = test_list(-5, -1, 0, identity_cost);
  Fennic F = {};
  F.scale = scale;
  CL->fennic = &F;
  Alignment *A = make_aln({domain, longseq});
  A->order[1][1] = 7;  // the long row's residues before
  Call c(1, 1);
  Domain_run r;
  r.score = domain_pair_wise(A, c.ns, c.ls, CL);
  for (int i = 0; i < A->nseq; i++) {
    r.rows.push_back(A->seq_al[i]);
    r.names.push_back(A->name[i]);
    r.offsets.push_back(A->order[i][1]);
    EXPECT_EQ((int)r.rows.back().size(), A->len_aln) << i;
  }
  r.len = A->len_aln;
  free_aln(A);
  vfree(CL);
  return r;
}

}  // namespace

TEST(DomainPairWise, TwoCopiesBecomeTwoRepeatRows) {
  // the X separator is forbidden and never inside a match
  Domain_run r = run_domain("WCHKY", "AAWCHKYAXAWCHKYAA", -1);
  ASSERT_EQ(r.rows.size(), 3u);
  EXPECT_EQ(r.rows, (std::vector<std::string>{"WCHKY", "WCHKY", "WCHKY"}));
  EXPECT_EQ(r.names[0], "s0");
  EXPECT_EQ(r.names[1], "Repeat_1");
  EXPECT_EQ(r.names[2], "Repeat_2");
  EXPECT_EQ(r.offsets[1], 7 + 2);
  EXPECT_EQ(r.offsets[2], 7 + 10);
  // each copy gains 500 and pays the closing cost 10 x scale x 5 once
  EXPECT_EQ(r.score, 2 * (500 - 50));
}

TEST(DomainPairWise, InsertionsWidenTheDomainColumns) {
  // the gap (-70) costs less than closing a second match (-150)
  Domain_run r = run_domain("WCHKY", "AAWCHGGGKYAAAAWCHKYAA", -3);
  ASSERT_EQ(r.rows.size(), 3u);
  EXPECT_EQ(r.rows, (std::vector<std::string>{"WCH---KY", "WCHGGGKY", "WCH---KY"}));
  EXPECT_EQ(r.len, 8);
}

TEST(DomainPairWise, PartialCopyKeepsGapsForTheMissingColumns) {
  // only the last three domain columns have a copy
  Domain_run r = run_domain("WCHKY", "AAAHKYAAA", -1);
  ASSERT_EQ(r.rows.size(), 2u);
  EXPECT_EQ(r.rows[1], "--HKY");
  EXPECT_EQ(r.offsets[1], 7 + 3);
}

TEST(DomainPairWise, ClosingCostAboveEveryCopyLeavesNoRows) {
  Domain_run r = run_domain("WCHKY", "AAWCHKYAAAAWCHKYAA", -100);
  EXPECT_TRUE(r.rows.empty());
  EXPECT_EQ(r.len, 0);
  EXPECT_EQ(r.score, 0);
}

TEST(DomainPairWise, MatchTableRebuildsRowsWithInsertions) {
  // two matches of a 3-column domain; the second skips column 1 and has
  // a two-residue insertion after column 0
  Alignment *A = make_aln({"ABC", "xABCyAzzC"});
  Call c(1, 1);
  int **m = declare_int(2, 3);
  m[0][0] = 1, m[0][1] = 2, m[0][2] = 3;
  m[1][0] = 5, m[1][1] = -1, m[1][2] = 8;
  domain_match_list2aln(A, c.ns, c.ls, m, 2, 3);
  free_int(m, -1);
  ASSERT_EQ(A->nseq, 3);
  EXPECT_STREQ(A->seq_al[0], "A--BC");
  EXPECT_STREQ(A->seq_al[1], "A--BC");
  EXPECT_STREQ(A->seq_al[2], "Azz-C");
  EXPECT_STREQ(A->name[2], "Repeat_2");
  EXPECT_EQ(A->order[1][1], 1);
  EXPECT_EQ(A->order[2][1], 5);
  EXPECT_EQ(A->len_aln, 5);
  free_aln(A);
}
