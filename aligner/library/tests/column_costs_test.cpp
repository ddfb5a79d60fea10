/*
 * Column cost functions are checked against a scorer whose result can be computed by hand from the
 * sequence and residue numbers. A Case installs fake_scorer in the library, builds an alignment
 * whose row i is sequence i, and derives the residue positions from it. The tests pass two groups
 * of rows and a column for each to the cost functions. The two file-level variables are shared by
 * the tests: calls counts scorer runs and undefined_from picks the sequence to fail, so a test
 * that changes the latter must put it back.
 */
#include <gtest/gtest.h>

#include <vector>

#include "alnutil/aln_convert.h"
#include "library/column_costs.h"
#include "lib_test_util.h"
#include "records/alignment.h"
#include "base/array_stats.h"
#include "base/arrays.h"

using namespace zvl;

namespace {

int calls = 0;
int undefined_from = -1;
// 100 x (s1 + 1) + r1 + r2: distinguishes the pairs; UNDEFINED for one sequence.
int fake_scorer(Constraint_list *, int s1, int r1, int s2, int r2)
{
  // Counted before the early return, so undefined pairs count as calls too.
  calls++;
  if (s1 == undefined_from || s2 == undefined_from) return UNDEFINED;
  return r1 < 1 || r2 < 1 ? 0 : 100 * (s1 + 1) + r1 + r2;
}

struct Case {
  Sequence *S;
  Constraint_list *CL;
  Alignment *A;
  int **pos;
  Case(const std::vector<std::string> &rows)
  {
    Named n;
    for (size_t i = 0; i < rows.size(); i++) n.push_back({"s" + std::to_string(i), rows[i]});
    S = make_seq(n);
    CL = make_lib(S);
    CL->evaluate_residue_pair = fake_scorer;
    A = declare_aln2((int)rows.size(), 20);
    for (size_t i = 0; i < rows.size(); i++) {
      strcpy(A->seq_al[i], rows[i].c_str());
      A->order[i][0] = (int)i;
    }
    // aln2pos_simple works on the finished alignment, so the rows, order, nseq and len_aln must be
    // set before pos is built.
    A->nseq = (int)rows.size();
    A->len_aln = (int)rows[0].size();
    pos = aln2pos_simple(A, A->nseq);
  }
  ~Case()
  {
    free_int(pos, -1);
    free_aln(A);
    free_constraint_list_full(CL);
  }
};

}  // namespace

TEST(ColumnCosts, MeansNomatchAndGaps)
{
  Case c({"A-", "A-", "AC", "AC"});
  int l1[] = {0, 1}, l2[] = {2, 3};
  // Column 0: pairs (0,2) (0,3) (1,2) (1,3), scores 102, 102, 202, 202.
  EXPECT_EQ(slow_get_dp_cost(c.A, c.pos, 2, l1, 0, c.pos, 2, l2, 0, c.CL), 152);
  // With nomatch at 3 the slow cost falls from 152 to 122, that is by 10 x 3. get_dp_cost falls by
  // twice as much, to 92. The setting stays in force for the checks below.
  c.CL->nomatch = 3;
  EXPECT_EQ(slow_get_dp_cost(c.A, c.pos, 2, l1, 0, c.pos, 2, l2, 0, c.CL), 122);
  EXPECT_EQ(get_dp_cost(c.A, c.pos, 2, l1, 0, c.pos, 2, l2, 0, c.CL), 92);
  // Column 1: group 1 holds only gaps.
  EXPECT_EQ(slow_get_dp_cost(c.A, c.pos, 2, l1, 1, c.pos, 2, l2, 1, c.CL), -30);
  EXPECT_EQ(fast_get_dp_cost_2(c.A, c.pos, 2, l1, 1, c.pos, 2, l2, 1, c.CL), -30);
  // Sequence 3 takes part in two of the four pairs. One undefined pair is enough to make the whole
  // column cost UNDEFINED instead of being left out of the mean.
  undefined_from = 3;
  EXPECT_EQ(slow_get_dp_cost(c.A, c.pos, 2, l1, 0, c.pos, 2, l2, 0, c.CL), UNDEFINED);
  EXPECT_EQ(get_dp_cost(c.A, c.pos, 2, l1, 0, c.pos, 2, l2, 0, c.CL), UNDEFINED);
  EXPECT_EQ(fast_get_dp_cost_2(c.A, c.pos, 2, l1, 0, c.pos, 2, l2, 0, c.CL), UNDEFINED);
  undefined_from = -1;
}

TEST(ColumnCosts, PairListStopsAfterTheInformativePairs)
{
  Case c({"A", "A", "A", "A", "A", "A"});
  c.CL->distance_matrix = (Distance_matrix *)vcalloc(1, sizeof(Distance_matrix));
  c.CL->distance_matrix->similarity_matrix = declare_int(6, 6);
  int **sim = c.CL->distance_matrix->similarity_matrix;
  sim[2][5] = sim[5][2] = 90;
  sim[1][4] = sim[4][1] = 80;
  int l1[] = {0, 1, 2}, l2[] = {3, 4, 5};
  // The limit cuts the nine possible pairs to two, and the mean is taken over those two: (302 +
  // 202) / 2 = 252.
  c.CL->max_n_pair = 2;
  calls = 0;
  // The two most similar pairs: (2,5) 302, (1,4) 202.
  EXPECT_EQ(fast_get_dp_cost_2(c.A, c.pos, 3, l1, 0, c.pos, 3, l2, 0, c.CL), 252);
  EXPECT_EQ(calls, 2);
  // Zero means no limit, so the 3 x 3 pairs are scored in full.
  c.CL->max_n_pair = 0;
  calls = 0;
  fast_get_dp_cost_2(c.A, c.pos, 3, l1, 0, c.pos, 3, l2, 0, c.CL);
  EXPECT_EQ(calls, 9);
}
