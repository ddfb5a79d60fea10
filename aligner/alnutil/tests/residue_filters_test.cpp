/*
 * Runs the residue filters and score queries on alignments of a few short rows and compares whole
 * rows with the expected text. scores_of copies an alignment and overwrites its letters with small
 * numbers, so that a score sits at the row and column of its residue. Several filters rewrite the
 * alignment they are given, so steps inside a test build on each other and their order matters.
 */
#include "alnutil/residue_filters.h"

#include <gtest/gtest.h>

#include "base/memory.h"

namespace {

// Codes other than A, C, G and T pass through, u included: "AcGu" read backwards is uGcA, and G, c
// and A are then swapped, which gives uCgT.
TEST(ComplementString, ReverseComplementKeepsCaseAndOtherCodes) {
  const struct {
    const char *in, *out;
  } cases[] = {
      {"AcGu", "uCgT"}, {"acgt", "acgt"}, {"AACG", "CGTT"}, {"a-N.t", "a.N-t"}, {"", ""}, {"rYg", "cYr"},
  };
  for (const auto &c : cases) {
    char in[16];
    snprintf(in, sizeof in, "%s", c.in);
    char *r = complement_string(in);
    EXPECT_STREQ(r, c.out) << c.in;
    EXPECT_STREQ(in, c.in) << "the argument is left as it was";
    vfree(r);
  }
  EXPECT_EQ(complement_string(nullptr), nullptr);
}

}  // namespace

#include <string>
#include <vector>

#include "alnutil/score_queries.h"
#include "records/alignment.h"
#include "records/tests/test_util.h"

namespace {

using zvt::make_aln;

std::vector<std::string> rows_now(Alignment *A)
{
  std::vector<std::string> v;
  // The explicit length makes a zero cell part of the string instead of its end.
  for (int i = 0; i < A->nseq; i++) v.push_back(std::string(A->seq_al[i], A->len_aln));
  return v;
}

// A score alignment of the rows of A, cells given as numbers.
Alignment *scores_of(Alignment *A, const std::vector<std::vector<int>> &cells)
{
  Alignment *ST = copy_aln(A, nullptr);
  for (size_t i = 0; i < cells.size(); i++)
    for (size_t c = 0; c < cells[i].size(); c++) ST->seq_al[i][c] = (char)cells[i][c];
  return ST;
}

TEST(ResidueFilters, CaseBySelectedScore) {
  Alignment *A = make_aln({{"a", "acgt"}, {"b", "ac-t"}});
  Alignment *ST = scores_of(A, {{5, 3, 5, 127}, {1, 5, 2, 3}});
  filter_aln_lower_upper(A, ST, 0, 5);
  // Score 5 and the unscored cell change; the rest keeps its case.
  EXPECT_EQ(rows_now(A), (std::vector<std::string>{"AcGT", "aC-t"}));
  EXPECT_EQ(A->residue_case, 2);
  filter_aln_upper_lower(A, nullptr, 0, 5);  // no score alignment, v 0..9: nothing
  EXPECT_EQ(rows_now(A), (std::vector<std::string>{"AcGT", "aC-t"}));
  filter_aln_lower_upper(A, nullptr, 0, -1);
  EXPECT_EQ(rows_now(A), (std::vector<std::string>{"ACGT", "AC-T"}));
  free_aln(ST);
  free_aln(A);
}

TEST(ResidueFilters, ConsensusRowAndSymbols) {
  Alignment *A = make_aln({{"a", "acgt"}, {"b", "ac-t"}});
  Alignment *ST = scores_of(A, {{0, 0, 0, 0}, {0, 0, 0, 0}});
  realloc_aln2(ST, 3, ST->declared_len);
  strcpy(ST->name[2], "Cons");
  // These cells are digit characters, not raw numbers. Both sequences score 0 everywhere, so the 7
  // in column 1 of this row decides alone, and both rows get a gap there.
  for (int c = 0; c < 4; c++) ST->seq_al[2][c] = (char)('0' + (c == 1 ? 7 : 2));
  filter_aln_convert(A, ST, 1, 7, FILTER_GAP, nullptr);
  EXPECT_EQ(rows_now(A), (std::vector<std::string>{"a-gt", "a--t"}));
  free_aln(ST);
  // Whatever is not listed is replaced, gaps too: a-gt becomes aNNt.
  keep_residues_in_aln(A, "at", 'N');
  EXPECT_EQ(rows_now(A), (std::vector<std::string>{"aNNt", "aNNt"}));
  Alignment *X = make_aln({{"a", "X1-a"}});
  Alignment *C = aln2case_aln(X, nullptr, nullptr);
  EXPECT_EQ(rows_now(C), (std::vector<std::string>{"ul-l"}));
  free_aln(C);
  free_aln(X);
  free_aln(A);
  EXPECT_EQ(is_neutral('g', 'U'), 1);
  EXPECT_EQ(is_neutral('T', 'g'), 1);
  EXPECT_EQ(is_neutral('a', 'c'), 0);
}

TEST(ResidueFilters, WidenAndCollapse) {
  Alignment *A = make_aln({{"s1", "ACGT"}, {"s2", "ACGA"}, {"s3", "TTTT"}});
  aln2X(A, 3);
  EXPECT_EQ(A->len_aln, 12);
  EXPECT_EQ(rows_now(A)[0], "AAACCCGGGTTT");
  free_aln(A);
  A = make_aln({{"s1", "ACGT"}, {"s2", "ACGA"}, {"s3", "TTTT"}});
  char g[] = "g", s1[] = "s1", s2[] = "s2";
  char *words[] = {g, s1, s2};
  // The first word names the new row and the others are its members, so s1 and s2 become g while
  // s3 stays.
  Alignment *B = aln2collapsed_aln(A, 3, words);
  ASSERT_EQ(B->nseq, 2);
  EXPECT_STREQ(B->name[0], "g");
  EXPECT_STREQ(B->name[1], "s3");
  free_sequence(B->S, -1);
  free_aln(B);
}

TEST(ScoreQueries, AlignedGapCacheAndAscii) {
  Alignment *A = make_aln({{"a", "acg--"}, {"b", "a-gt-"}, {"c", "--g--"}});
  EXPECT_EQ(aln_is_aligned(A), 1);
  Alignment *T = make_aln({{"a", "acg--"}, {"b", "ac---"}});
  EXPECT_EQ(aln_is_aligned(T), 0);
  free_aln(T);
  // Columns 1 and 3 have a residue in one row of three and get the 5; column 0, with one gap in
  // three, still gets 1.
  Alignment *G = aln2gap_cache(A, 5);
  EXPECT_EQ(rows_now(G), (std::vector<std::string>{"151--", "1-15-", "--1--"}));
  free_aln(G);
  // 127 stands for no score: it becomes 0 on a residue (row a, column 1) and a gap where the row
  // has one. The character '8' is kept as it is.
  Alignment *S = scores_of(A, {{3, 127, 9, 127, 127}, {0, 127, 4, 7, 127}, {127, 127, '8', 127, 127}});
  score_aln2score_ascii_aln(A, S);
  EXPECT_EQ(rows_now(S), (std::vector<std::string>{"309--", "0-47-", "--8--"}));
  free_aln(S);
  free_aln(A);
}

}  // namespace
