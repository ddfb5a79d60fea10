// The alignment graph: a forced residue pair lands in one column with gap
// columns inserted and emptied columns removed; a pair already in one column
// and the retired graph mode leave the alignment as it was.
#include "msa/aln_graph.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/alignment.h"
#include "records/tests/test_util.h"

namespace {

using Strings = std::vector<std::string>;

// Runs one constraint through add_constraint2aln and gives back the resulting rows. A is replaced
// by the returned pointer before it is read or freed. The width stored in len_aln must agree with
// the first row, or be 0 when no row is left.
Strings forced(const zvt::Rows &rows, int row1, int res1, int row2, int res2) {
  Alignment *A = zvt::make_aln(rows);
  A = add_constraint2aln(A, row1, res1, row2, res2);
  Strings out = zvt::rows_of(A);
  EXPECT_EQ(A->len_aln, out.empty() ? 0 : (int)out[0].size());
  free_aln(A);
  return out;
}

TEST(AlnGraph, ForcedPairs) {
  struct Case {
    const char *what;
    zvt::Rows rows;
    int row1, res1, row2, res2;
    // Rows and residues count from 0, and gaps are not counted. In the first case residue 2 of
    // "AC.DE" and residue 3 of "ACWDE" are both D in column 3, so nothing moves, yet the '.' comes
    // back as '-'. In the last case residue 9 does not exist and even the '.' stays.
    Strings expected;
  } cases[] = {
      {"a pair already in one column changes nothing (gaps written '-')",
       {{"a", "AC.DE"}, {"b", "ACWDE"}}, 0, 2, 1, 3, {"AC-DE", "ACWDE"}},
      {"residue 3 of row 1 slides two columns right, the emptied columns go",
       {{"a", "ABCDEFG--"}, {"b", "AB--CDEFG"}}, 0, 2, 1, 2, {"ABCDEFG--", "ABC--DEFG"}},
      {"the residue further left may be in the second row",
       {{"a", "--ACDEF"}, {"b", "ACDEF--"}}, 0, 0, 1, 0, {"A--CDEF", "ACDEF--"}},
      {"a segment holding gaps slides with them",
       {{"a", "A-CD---"}, {"b", "---ACWD"}}, 0, 0, 1, 0, {"ACD---", "A--CWD"}},
      {"a residue the row does not hold leaves the alignment alone",
       {{"a", "AC.DE"}, {"b", "ACWDE"}}, 0, 9, 1, 0, {"AC.DE", "ACWDE"}},
  };
  for (const Case &c : cases) EXPECT_EQ(forced(c.rows, c.row1, c.res1, c.row2, c.res2), c.expected) << c.what;
}

TEST(AlnGraph, GraphRoundTripAndGapColumns) {
  Alignment *A = zvt::make_aln({{"a", "AC-D"}, {"b", "A--D"}, {"c", "W-*D"}});
  A->S = nullptr;
  CL_node ***table = aln2graph(A);
  CL_node *first = table[0][0];
  EXPECT_EQ(first->res, 0);
  EXPECT_EQ(first->down, table[1][0]);
  // Columns 0 and 2 are 3 apart here, so both end columns are counted.
  EXPECT_EQ(get_node_distance(table[0][0], table[0][2]), 3);
  EXPECT_FALSE(is_graph_gap_column(first));
  EXPECT_TRUE(is_graph_gap_column(first->right->right));  // '-', '-' and '*': gaps only
  // Two gap columns go in after column 0 and one is taken out again, so "AC-D" becomes "A--C-D"
  // and then "A-C-D". The '*' of row c comes back as '-'.
  insert_gap_columns(first, 2);
  EXPECT_TRUE(is_graph_gap_column(first->right));
  remove_graph_gap_column(first->right);
  Sequence *S = zvt::make_seq({{"a", "ACD"}, {"b", "AD"}, {"c", "WD"}});
  A = graph2aln(A, first, S);
  EXPECT_EQ(zvt::rows_of(A), (Strings{"A-C-D", "A---D", "W---D"}));
  vfree_graph(first);
  free_sequence(S, -1);
  free_aln(A);
  // a larger alignment after a smaller one refills a larger table
  Alignment *B = zvt::make_aln({{"a", "ACDEFGHIKL"}, {"b", "ACDEFGHIKL"}, {"c", "ACDEF"}, {"d", "A"}});
  CL_node ***t2 = aln2graph(B);
  // The one-letter row still has its own nodes: seq holds the row index 3.
  EXPECT_EQ(t2[3][0]->seq, 3);
  EXPECT_EQ(t2[0][9]->res, 9);
  vfree_graph(t2[0][0]);
  free_aln(B);
}

TEST(AlnGraph, RunsOfGapCellsAndTheRetiredMode) {
  EXPECT_EQ(declare_cl_nodes(0, 1), nullptr);
  CL_node *one = declare_cl_nodes(-1, 2);
  EXPECT_EQ(one->res, -1);
  EXPECT_EQ(one->seq, 2);
  vfree_cl_node(one);
  // A run is a ring: the left neighbour of its first cell is its last. With three cells, two steps
  // right from the first reach the last.
  CL_node *run = declare_cl_nodes(3, 1), *last = run->left;
  EXPECT_EQ(last->right, run);
  EXPECT_EQ(run->right->right, last);
  // The ring has no null end, so the loop stops at last, and it reads the right link before the
  // cell is freed.
  for (CL_node *c = run, *next = nullptr; c; c = next) {
    next = c == last ? nullptr : c->right;
    vfree_cl_node(c);
  }
  Alignment *A = zvt::make_aln({{"a", "AC"}, {"b", "A-"}});
  testing::internal::CaptureStderr();
  EXPECT_EQ(graph_aln(A, nullptr, nullptr), A);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Function graph_aln is deprecated"), std::string::npos);
  EXPECT_EQ(zvt::rows_of(A), (Strings{"AC", "A-"}));
  free_aln(A);
}

}  // namespace
