// Random resampling and unaligning of residues.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <cstdlib>
#include <string>
#include <vector>

#include "alnutil/aln_random.h"
#include "alnutil/aln_unalign.h"
#include "base/arrays.h"
#include "base/memory.h"
#include "records/sequence.h"
#include "records/tests/test_util.h"

using zvt::make_aln;
using zvt::rows_of;

TEST(AlnRandom, BootstrapKeepsTheLengthWhenNIsZero)
{
  Alignment *A = make_aln({{"a", "ACDE"}, {"b", "AC-E"}});
  // Zero asks for as many columns as the alignment has.
  aln2bootstrap(A, 0);
  EXPECT_EQ(A->len_aln, 4);
  for (int c = 0; c < 4; c++) {
    std::string col = {A->seq_al[0][c], A->seq_al[1][c]};
    // Whole columns are drawn, so each pair must be one of the four original ones. Drawing per row
    // could give mixtures such as "A-".
    EXPECT_TRUE(col == "AA" || col == "CC" || col == "D-" || col == "EE") << col;
  }
  free_aln(A);
}

TEST(AlnRandom, SampleAboveTheLengthGivesEveryColumn)
{
  Alignment *A = make_aln({{"a", "ACDE"}});
  // Ten columns are asked of four. The sorted row shows that each came exactly once, so the draw
  // does not repeat columns and stops at the length.
  aln2sample(A, 10);
  std::string row = A->seq_al[0];
  std::sort(row.begin(), row.end());
  EXPECT_EQ(row, "ACDE");
  free_aln(A);
}

TEST(AlnRandom, CutWindowOutsideTheAlignmentWarnsAndLeavesTheRow)
{
  Alignment *A = make_aln({{"a", "ACDE"}, {"b", "ACDE"}});
  testing::internal::CaptureStderr();
  probabilistic_rm_aa(A, 1, 2);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("pos out of range"), std::string::npos);
  EXPECT_EQ(rows_of(A), (std::vector<std::string>{"ACDE", "ACDE"}));
  ASSERT_NE(A->S, nullptr);
  // free_aln hands back a set, which the test has to free itself.
  free_sequence(free_aln(A), -1);
}

TEST(AlnRandom, MakeRandomAlnUsesTheAlphabet)
{
  // With a null alignment the function makes a new one, here two rows of five letters.
  Alignment *A = make_random_aln(nullptr, 2, 5, "ac");
  ASSERT_EQ(A->nseq, 2);
  for (const std::string &r : rows_of(A)) {
    EXPECT_EQ(r.size(), 5u);
    EXPECT_EQ(r.find_first_not_of("ac"), std::string::npos);
  }
  free_aln(A);
}

TEST(AlnUnalign, ThresholdNineUnalignsEveryScoredResidue)
{
  Alignment *A = make_aln({{"a", "ACD"}, {"b", "ACD"}});
  Alignment *score = make_aln({{"a", "9x9"}, {"b", "xxx"}});
  // The digits of row a reach the threshold, so its A and D are marked in lower case and their
  // columns split in two. The C, scored x, stays aligned. That makes 2 + 1 + 2 = 5 columns.
  unalign_aln(A, score, 9);
  EXPECT_EQ(rows_of(A), (std::vector<std::string>{"a-Cd-", "-AC-D"}));
  free_aln(A);
  free_aln(score);
}

TEST(AlnUnalign, ThresholdBelowEveryDigitOnlyUpperCases)
{
  Alignment *A = make_aln({{"a", "ac-d"}, {"b", "AC-D"}});
  Alignment *score = make_aln({{"a", "55-5"}, {"b", "55-5"}});
  // No score is as low as 2, so nothing is split. The rows still come back in upper case, and the
  // column holding only gaps is gone.
  unalign_aln(A, score, 2);
  EXPECT_EQ(rows_of(A), (std::vector<std::string>{"ACD", "ACD"}));
  free_aln(A);
  free_aln(score);
}

TEST(AlnRandom, JacknifeKeepsEverythingWhenTheCountsReachTheSize)
{
  const std::vector<std::string> rows = {"ACDE", "AC-E", "WWWW"};
  // Counts of zero, counts equal to the three rows and four columns, and larger counts must all
  // leave rows and columns in their original order.
  for (auto counts : {std::pair<int, int>{0, 0}, {3, 4}, {7, 9}}) {
    Alignment *A = make_aln({{"a", "ACDE"}, {"b", "AC-E"}, {"c", "WWWW"}});
    aln2jacknife(A, counts.first, counts.second);
    EXPECT_EQ(rows_of(A), rows) << counts.first << " " << counts.second;
    free_aln(A);
  }
}

TEST(AlnRandom, JacknifeDrawsARowSubsetAndAColumnSubset)
{
  Alignment *A = make_aln({{"a", "ACDE"}, {"b", "ACDE"}, {"c", "ACDE"}});
  aln2jacknife(A, 2, 3);
  ASSERT_EQ(A->nseq, 2);
  // Two different names show that no row was drawn twice.
  EXPECT_NE(std::string(A->name[0]), A->name[1]);
  EXPECT_EQ(A->len_aln, 3);
  std::string row = A->seq_al[0];
  EXPECT_EQ(row.size(), 3u);
  std::sort(row.begin(), row.end());
  EXPECT_TRUE(std::adjacent_find(row.begin(), row.end()) == row.end()) << row;  // columns drawn once
  // The input rows are identical, so equal output rows show that the same columns were taken from
  // each.
  EXPECT_EQ(std::string(A->seq_al[0]), A->seq_al[1]);
  free_aln(A);
}

TEST(AlnRandom, GapsBecomeResiduesOfTheSetType)
{
  struct {
    const char *type;
    // RNA is filled from the DNA letters, with t and not u. A set without a type leaves the gaps
    // in place.
    const char *alphabet;
  } cases[] = {{"PROTEIN", "acdefghiklmnpqrstvwy"}, {"DNA", "agct"}, {"RNA", "agct"}, {"", nullptr}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.type);
    // "*" and "~" are included because they count as gaps too and must be replaced.
    Alignment *A = make_aln({{"a", "A--C*~"}, {"b", "-AC--C"}});
    A->S = zvt::make_seq({{"a", "AC"}, {"b", "ACC"}});
    strcpy(A->S->type, c.type);
    aln_gap2random_aa(A);
    for (const std::string &row : rows_of(A)) {
      if (!c.alphabet) {
        EXPECT_NE(row.find('-'), std::string::npos);
        continue;
      }
      for (size_t k = 0; k < row.size(); k++)
        if (!isupper((unsigned char)row[k])) {
          EXPECT_NE(strchr(c.alphabet, row[k]), nullptr) << row;
        }
    }
    EXPECT_EQ(A->seq_al[0][0], 'A');
    free_sequence(A->S, -1);
    free_aln(A);
  }
}

TEST(AlnUnalign, UnalignResiduesSplitsPairsWithoutUpperCase)
{
  Alignment *A = make_aln({{"a", "aA."}, {"b", "bc-"}, {"c", "WWW"}});
  // The pair a and b has no upper case letter and is split over two columns; A and c stay together
  // because one of them is upper case. The "." comes out as "-". Row c is not named in the call
  // and keeps its three letters, although len_aln becomes 4.
  unalign_residues(A, 0, 1);
  EXPECT_EQ(std::string(A->seq_al[0]), "a-A-");
  EXPECT_EQ(std::string(A->seq_al[1]), "-bc-");
  EXPECT_EQ(std::string(A->seq_al[2]), "WWW");
  EXPECT_EQ(A->len_aln, 4);
  free_aln(A);
}

// Rows a and b hold one sequence (index 0), b from its fourth residue on:
// at column 3 residue 4 of a comes back.
TEST(AlnUnalign, LocalAlignmentsEndWhereAResidueComesBack)
{
  // Offset 3 makes K, L and M of row b residues 4, 5 and 6. With b_seq 0 they belong to the same
  // sequence as row a; with 1 they belong to another, and nothing can come back.
  auto repeat = [](int b_seq) {
    Alignment *A = make_aln({{"a", "ACDEF"}, {"b", "--KLM"}, {"c", "KLMNP"}});
    A->order[1][0] = b_seq;
    A->order[1][1] = 3;
    return A;
  };
  {
    Alignment *A = repeat(0);
    // The first three columns hold residues 1 to 3 from row a and 4 from row b. The next would
    // bring residue 4 from row a again, so the alignment ends at length 3.
    trunkate_local_aln(A);
    EXPECT_EQ(rows_of(A), (std::vector<std::string>{"ACD", "--K", "KLM"}));
    EXPECT_EQ(A->len_aln, 3);
    free_aln(A);
  }
  {
    Alignment *A = repeat(0);
    EXPECT_EQ(get_nol_aln_border(A, 0, 1), 2);
    free_aln(A);
    A = repeat(0);
    // Going left from column 4, which holds residues 5 and 6, the next column brings residue 5
    // again through row b, so the border stays at 4.
    EXPECT_EQ(get_nol_aln_border(A, 4, -1), 4);
    free_aln(A);
    A = repeat(1);
    // Without a repeat the border runs to the last column on one side and the first on the other.
    EXPECT_EQ(get_nol_aln_border(A, 0, 1), 4);
    EXPECT_EQ(get_nol_aln_border(A, 4, -1), 0);
    free_aln(A);
  }
  {
    Alignment *A = make_aln({{"a", "ACDEF"}, {"b", "KLMNP"}});
    // Columns count from 1 and the end is excluded, so 2 to 4 gives columns 2 and 3.
    Alignment *B = extract_nol_local_aln(A, 2, 4);
    EXPECT_EQ(rows_of(B), (std::vector<std::string>{"CD", "LM"}));
    free_aln(B);
    free_aln(A);
  }
}

TEST(AlnUnalign, LocalAlignmentWidenedToTheQuery)
{
  Alignment *A = make_aln({{"QUERY_3_5", "DEF"}, {"hit", "D-W"}});
  // The range 3 to 5 is read from the row name. Residues 1 and 2 are added in front and 6 to 8
  // behind, and the hit gets two and three gaps there. A name without a range ends the run.
  local_maln2global_maln("ACDEFGHI", A);
  EXPECT_EQ(rows_of(A), (std::vector<std::string>{"ACDEFGHI", "--D-W---"}));
  EXPECT_EQ(A->len_aln, 8);
  free_aln(A);
  EXPECT_EXIT(
      {
        Alignment *B = make_aln({{"x", "DEF"}});
        local_maln2global_maln("ACDEF", B);
      },
      testing::ExitedWithCode(1), "Unappropriate format for the alignment");
}

TEST(AlnUnalign, RepeatCoordinatesTakeTheShortestLength)
{
  int **coor = declare_int(3, 3);
  const int in[3][3] = {{0, 5, 9}, {1, 2, 4}, {2, 7, 6}};
  for (int i = 0; i < 3; i++)
    for (int k = 0; k < 3; k++) coor[i][k] = in[i][k];
  // The lengths are 9, 4 and 6, so all become 4, while the sequence indices and starts are kept.
  // The result is a table of its own and is freed apart from the input.
  int **out = minimise_repeat_coor(coor, 3, nullptr);
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(out[i][0], in[i][0]);
    EXPECT_EQ(out[i][1], in[i][1]);
    EXPECT_EQ(out[i][2], 4);
  }
  free_int(coor, -1);
  free_int(out, -1);
}

// Without mixing, a column of one letter always gives that letter; the
// two-state path turns the gap-rich columns into gaps.
TEST(AlnRandom, RandomSequenceFromTheColumnProfile)
{
  Alignment *A = make_aln({{"a", "AW--"}, {"b", "AW-C"}, {"c", "AW--"}, {"d", "AW--"}});
  // The last argument -1 draws each column by itself: the single C among three gaps still gives c,
  // and only the column without a letter gives a gap.
  char *free_draw = aln2random_seq(A, 0, 0, 0, -1);
  EXPECT_EQ(std::string(free_draw), "aw-c");
  vfree(free_draw);
  // With 0 as the last argument the path is used, and the column with three gaps out of four now
  // becomes a gap as well.
  char *path = aln2random_seq(A, 0, 0, 0, 0);
  EXPECT_EQ(std::string(path), "aw--");
  vfree(path);
  // With mixing, the columns that hold letters may give other letters, so only their lower case is
  // checked. The column of gaps alone must stay a gap.
  char *mixed = aln2random_seq(A, 50, 10, 10, -1);
  ASSERT_EQ(strlen(mixed), 4u);
  EXPECT_EQ(mixed[2], '-');
  for (int c : {0, 1, 3}) EXPECT_TRUE(islower((unsigned char)mixed[c])) << mixed;
  vfree(mixed);
  free_aln(A);
}
