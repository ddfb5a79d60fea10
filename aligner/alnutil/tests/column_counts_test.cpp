/*
 * Checks per-column letter tables and what is read from alignment columns: consensus strings,
 * conservation symbols, entropy, and counts selected by a matching score alignment. Most inputs
 * have a few rows, so each count can be verified by eye. The running DNA consensus keeps its
 * record from one call to the next, which makes the order of its two calls part of the test. The
 * conservation report ends the process, so it is run as a death test.
 */
#include "alnutil/column_counts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <unistd.h>

#include "records/alignment.h"
#include "base/arrays.h"
#include "base/memory.h"
#include "records/sequence.h"
#include "records/small_records.h"
#include "records/tests/test_util.h"

using namespace zvt;
using V = std::vector<int>;

namespace {

// Copies a returned string and releases the original, so results can be compared in one expression
// without leaking. Null becomes visible text instead of crashing the comparison.
std::string take(char *s) {
  std::string r = s ? s : "<null>";
  vfree(s);
  return r;
}

// Builds an alignment one column wide with one row per letter, and attaches a sequence set because
// the symbol lookup depends on the sequence type.
Alignment *column(const std::string &letters, const char *type) {
  Rows rows;
  for (size_t i = 0; i < letters.size(); i++) rows.push_back({"r" + std::to_string(i), std::string(1, letters[i])});
  Alignment *A = make_aln(rows);
  A->S = make_seq(rows);
  strcpy(A->S->type, type);
  return A;
}

// free_aln returns the attached set, which is then freed with its sequences.
void free_with_set(Alignment *A) { free_sequence(free_aln(A), -1); }

}  // namespace

TEST(ColumnCounts, LetterTable) {
  Alignment *A = make_aln({{"a", "AC"}, {"b", "aC"}, {"c", "-z"}, {"d", ".C"}});
  int **t = aln2count_mat(A);
  EXPECT_EQ(read_array_size(t, sizeof(int *)), 44);
  // Upper and lower case share one row of the table, so A and a count as 2. The same column also
  // holds two gap characters.
  EXPECT_EQ(t[0][0], 2);
  EXPECT_EQ(t[42][0], 2);
  EXPECT_EQ(t[43][0], 2);
  EXPECT_EQ(t['c' - 'a'][1], 3);
  EXPECT_EQ(t[25][1], 1);
  free_int(t, -1);
  free_aln(A);
}

TEST(ColumnCounts, CompactTable) {
  char s1[] = "A-A", s2[] = "G--", s3[] = "-TA";
  char *s[] = {s1, s2, s3};
  int **t = sub_aln2count_mat3(s, 3);
  EXPECT_EQ(read_array_size(t, sizeof(int *)), 5);
  EXPECT_EQ(read_array_size(t[0], sizeof(int)), 106);
  // The layout is number of distinct letters, end of the used part, gap count, then letter, count
  // and percentage for each letter. Two letters end at 2 + 3 * 2 = 8. Gaps are left out of the
  // percentage, so A and G get 50 each.
  EXPECT_EQ(ints(t[0], 9), (V{2, 8, 1, 'a', 1, 50, 'g', 1, 50}));
  EXPECT_EQ(t[0][100], 1);
  EXPECT_EQ(ints(t[1], 6), (V{1, 5, 2, 't', 1, 100}));
  EXPECT_EQ(t[1][100], 1);
  EXPECT_EQ(t[1][102], 1);
  EXPECT_EQ(ints(t[2], 6), (V{1, 5, 1, 'a', 2, 100}));
  EXPECT_EQ(t[2][101], 1);
  EXPECT_EQ(ints(t[3], 3), (V{-99999990, 3, 3}));
  free_int(t, -1);
  Alignment *A = make_aln({{"a", "AC"}, {"b", "AD"}});
  // The value is added to the row itself, so b weighs 1 + 2 = 3. D then gets 3 of 4 = 75 percent,
  // and the closing entry reports 4 sequences.
  A->order[1][4] = 2;  // row b stands for three sequences
  t = aln2count_mat2(A);
  EXPECT_EQ(ints(t[1], 9), (V{2, 8, 0, 'c', 1, 25, 'd', 3, 75}));
  EXPECT_EQ(t[2][1], 4);
  free_int(t, -1);
  free_aln(A);
}

TEST(ColumnCounts, Consensus) {
  Alignment *A = make_aln({{"a", "W-aL"}, {"b", "-K-I"}, {"c", "--cV"}});
  EXPECT_EQ(take(aln2cons_seq_mat(A, "idmat")), "wkai");  // ties: first letter
  // Where the selected rows hold no residue, the consensus keeps a gap.
  int rows[1] = {0};
  EXPECT_EQ(take(sub_aln2cons_seq_mat(A, 1, rows, "blosum62mt")), "w-al");
  char nb[] = "b", nx[] = "nope";
  char *names[] = {nx, nb};
  EXPECT_EQ(take(sub_aln2cons_seq_mat2(A, 2, names, "idmat")), "-k-i");
  EXPECT_EQ(take(aln2cons_seq(A, 0, nullptr, 0, nullptr)), "wkal");  // first strict lead
  char g1[] = "ilv", g2[] = "lm";
  char *groups[] = {g1, g2};
  EXPECT_EQ(take(aln2cons_seq(A, 0, nullptr, 2, groups)), "iiii");
  Alignment *B = make_aln({{"a", "a-"}, {"b", "A-"}, {"c", "c-"}});
  EXPECT_EQ(take(aln2cons_maj(B, 0, nullptr, 0, nullptr)), "a-");
  free_aln(B);
  free_aln(A);
}

TEST(ColumnCounts, ConservationSymbols) {
  struct Case {
    const char *letters, *type;
    char symbol;
  } cases[] = {
      {"LIVM", "PROTEIN", ':'}, {"SAG", "PROTEIN", '.'}, {"LL-", "PROTEIN", ' '}, {"LLL", "PROTEIN", '*'},
      {"WC", "PROTEIN", ' '},   {"LIVM", "DNA", ' '},    {"AAA", "DNA", '*'},
  };
  // Symbols for similar residues apply to proteins only: LIVM gives ':' there but a blank for DNA.
  // Full identity gives '*' for both, and a single gap is enough to prevent it.
  for (const Case &c : cases) {
    Alignment *A = column(c.letters, c.type);
    EXPECT_EQ(analyse_aln_column(A, 0), c.symbol) << c.letters << " " << c.type;
    free_with_set(A);
  }
}

TEST(ColumnCounts, Entropy) {
  Alignment *A = make_aln({{"a", "aa"}, {"b", "a-"}, {"c", "c-"}, {"d", "C-"}});
  EXPECT_NEAR(aln2entropy(A, nullptr, 0, 0.0f), std::log(2.0), 1e-9);
  // Column 1 is three quarters gaps, so it is used only once the limit reaches 0.8. Its single
  // letter is weighed against all four rows, giving 1/4 * ln 4, and the two column values are
  // averaged.
  EXPECT_NEAR(aln2entropy(A, nullptr, 0, 0.8f), (std::log(2.0) + 0.25 * std::log(4.0)) / 2, 1e-9);
  int rows[1] = {0};
  EXPECT_EQ(aln2entropy(A, rows, 0, 1.0f), 0);
  // No column can have a negative gap share, so nothing is averaged and the result is not a
  // number.
  EXPECT_TRUE(std::isnan(aln2entropy(A, rows + 0, 1, -1.0f)));
  free_aln(A);
}

TEST(ColumnCounts, CountsUnderScoreAlignment) {
  Alignment *A = make_aln({{"x", "ACGT"}, {"y", "AAAA"}});
  Alignment *B = make_aln({{"y", "9922"}, {"x", "9292"}});
  char s1[] = "A", s2[] = "CG";
  char *sets[] = {s1, s2};
  // Rows are paired by name, since B lists them in reverse. Under a score of 9 lie A and G in x
  // and two As in y, so the sets count 3 and 1.
  int *c = count_in_aln(A, B, 9, 2, sets, nullptr);
  EXPECT_EQ(ints(c, 2), (V{3, 1}));
  EXPECT_EQ(A->residue_case, 2);
  vfree(c);
  // Without a score alignment, 11 counts all residues, while an ordinary score such as 9 matches
  // none.
  c = count_in_aln(A, nullptr, 11, 2, sets, nullptr);
  EXPECT_EQ(ints(c, 2), (V{5, 2}));
  vfree(c);
  c = count_in_aln(A, nullptr, 9, 2, sets, nullptr);
  EXPECT_EQ(ints(c, 2), (V{0, 0}));
  vfree(c);
  free_aln(B);
  free_aln(A);
}

TEST(ColumnCounts, ComparePositions) {
  int **P = declare_int(3, 2), **Q = declare_int(3, 2);
  P[0][0] = 4; Q[0][1] = 4;
  // Negative values stand for gaps and zeros for no residue, so -2 against -7 does not count as a
  // difference. A residue facing none, set below, does.
  P[1][0] = -2; Q[1][1] = -7;
  EXPECT_EQ(compare_pos_column(P, 0, Q, 1, 3), 1);
  Q[2][1] = 3;
  EXPECT_EQ(compare_pos_column(P, 0, Q, 1, 3), 0);
  EXPECT_EQ(compare_pos_column(P, 1, Q, 0, 3), 0);  // no residue at all
  free_int(P, -1);
  free_int(Q, -1);
}

TEST(ColumnCounts, RunningDnaConsensus) {
  Alignment *A = make_aln({{"c", "ACGT--"}, {"f", "--GTAA"}});
  testing::internal::CaptureStderr();
  std::string c1 = take(dna_aln2cons_seq(A));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(c1, "acgtaa");
  EXPECT_NE(err.find("[Best Overlap: 2 Residues]"), std::string::npos);
  EXPECT_EQ(A->P->count[1][2], 2);  // g counted twice
  // This row has to start from the consensus just computed, because the counts kept from the first
  // call are extended with the new fragment. In column 5 the old a and the new C tie at one each,
  // and a stays.
  Alignment *B = make_aln({{"c", "acgtaa-"}, {"f", "-----CC"}});
  testing::internal::CaptureStderr();
  std::string c2 = take(dna_aln2cons_seq(B));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(c2, "acgtaac");
  EXPECT_EQ(B->P->count[1][2], 2);  // record carried over from the last call
  EXPECT_EQ(B->P->count[0][5], 1);  // carried a; the fragment adds to c
  free_aln(B);
  free_aln(A);
}

TEST(ColumnCountsDeathTest, ConservationReport) {
  // Row r has shares of 100, 66 and 33 percent. With a limit of 70 only A is printed in upper
  // case, and the average is taken over the truncated values without the gap column: 199 / 3 =
  // 66.33.
  Alignment *A = make_aln({{"r", "ACD-"}, {"s", "ACE-"}, {"t", "AKE-"}});
  EXPECT_EXIT(aln2conservation(A, 50, "nobody"), testing::ExitedWithCode(1), "nobody is an unknown:sequence");
  // The report goes to standard output: send it to the error stream to match it.
  EXPECT_EXIT(
      {
        dup2(2, 1);
        aln2conservation(A, 70, "r");
      },
      testing::ExitedWithCode(0),
      ">r  \\[i=0\\]\nAcd-\n# A  100 LogOdd:   0.41  Pos:     1 E-Val:     -0.51\n"
      "# c   66 LogOdd:  -0.01  Pos:     2 E-Val: .*\n# d   33 LogOdd:  -0.70  Pos:     3 E-Val: .*\n"
      "# -  100\n#average conservation: 66.33");
  free_aln(A);
}
