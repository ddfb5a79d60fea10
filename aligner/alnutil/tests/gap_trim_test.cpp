/*
 * Checks the trimming of alignments and sequence sets: dropping the rows that cause gaps, cutting
 * sparse ends, keeping what two sets have in common and cutting a profile to the span of a
 * sequence. Some calls return a new record and leave the input to the caller, while others rewrite
 * the rows they are given, so the checks look at the result in one case and at the argument in the
 * other.
 */
#include "alnutil/gap_trim.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/alignment.h"
#include "records/sequence.h"
#include "records/tests/test_util.h"

using namespace zvt;
using SV = std::vector<std::string>;

// A residue is charged for the gaps in its column. Rows a to c have residues just in the full
// columns and stay at 0, while d collects 300 + 300 = 600.
TEST(GapTrim, GappiestRowsGo) {
  // Column 1: 3 gaps, 1 residue: row d gains 300; column 2 likewise row d.
  Alignment *A = make_aln({{"a", "A--C"}, {"b", "A--C"}, {"c", "A--C"}, {"d", "AKKC"}});
  // The removed rows are reported on stderr, so the capture has to start before the call.
  testing::internal::CaptureStderr();
  Alignment *T = gap_trim(A, 0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(names_of(T), (SV{"a", "b", "c"}));
  EXPECT_NE(err.find(">d\n"), std::string::npos);
  EXPECT_NE(err.find("Removed 1 Sequences"), std::string::npos);
  free_aln(T);
  free_aln(A);
}

TEST(GapTrim, GappiestRowsToFiles) {
  std::string kept = temp_file(""), removed = temp_file("");
  Alignment *A = make_aln({{"a", "AC"}, {"b", "AC"}});
  EXPECT_EQ(aln2gap_trimmed(A, 2, kept.c_str(), removed.c_str()), 0);
  free_aln(A);
  Rows rows;
  for (int i = 0; i < 10; i++) rows.push_back({"s" + std::to_string(i), i < 5 ? "AC-D" : "A-KD"});
  // The second column has 6 residues against 4 gaps, the third 5 against 5, so residues in the
  // third cost more. Row s9 fills both and costs the most.
  rows[9].second = "-KKK";
  A = make_aln(rows);
  // A negative number is a percentage: -50 of ten rows removes five.
  EXPECT_EQ(aln2gap_trimmed(A, -50, kept.c_str(), removed.c_str()), 1);
  std::string r = slurp(removed), k = slurp(kept);
  EXPECT_EQ(std::count(r.begin(), r.end(), '>'), 5);
  EXPECT_NE(r.find(">s9\nKKK\n"), std::string::npos);
  EXPECT_EQ(k, ">s0\nACD\n>s1\nACD\n>s2\nACD\n>s3\nACD\n>s4\nACD\n");  // the K column is gone
  remove(kept.c_str());
  remove(removed.c_str());
}

TEST(GapTrim, EndsSharedSetsAndBorders) {
  Alignment *A = make_aln({{"a", "A-CDE-"}, {"b", "-KCDE-"}, {"c", "--C--W"}});
  // Columns 0, 1 and 5 hold a single residue and are cut. The cut stops at columns 2 and 4, which
  // have three and two, and gaps further in stay.
  Alignment *E = remove_end(A);
  EXPECT_EQ(rows_of(E), (SV{"CDE", "CDE", "C--"}));
  free_aln(E);
  free_aln(A);

  Sequence *S1 = make_seq({{"x", "A"}, {"y", "C"}}), *S2 = make_seq({{"y", "C"}, {"z", "D"}});
  Sequence *T = trim_seq(S1, S2);  // equal sizes: the first set is walked
  ASSERT_EQ(T->nseq, 1);
  EXPECT_STREQ(T->name[0], "y");
  free_sequence(T, -1);
  free_sequence(S1, -1);
  free_sequence(S2, -1);

  char r1[] = "AC-DEF", r2[] = "ACDEF", r3[] = "XXABCY", r4[] = "-ZABCW";
  char *rows1[] = {r1, r3}, *rows2[] = {r2, r4};
  // Rows are compared in pairs, r1 with r2 and r3 with r4. Residues outside the common stretch ABC
  // become stars, gaps keep their place, and the length doesn't change.
  trim_aln_borders(rows1, rows2, 2);
  EXPECT_STREQ(r1, "AC-DEF");  // the same residues: unchanged
  EXPECT_STREQ(r3, "**ABC*");
  EXPECT_STREQ(r4, "-*ABC*");

  Sequence *C = make_seq({{"a", "AC-xD.K9 "}});
  // Without a list, x, the point, the digit and the blank go but the gap stays. With a list, the
  // characters in it go.
  seq2clean_seq(C, nullptr);
  EXPECT_STREQ(C->seq[0], "AC-DK");
  seq2clean_seq(C, "K-");
  EXPECT_STREQ(C->seq[0], "ACD");
  EXPECT_EQ(C->len[0], 3);
  free_sequence(C, -1);
}

TEST(GapTrim, CommonRowsOfTwoAlignments) {
  Alignment *A = make_aln({{"a", "AC"}, {"b", "KL"}, {"c", "MN"}});
  Alignment *B = make_aln({{"c", "M-N"}, {"x", "PPP"}, {"a", "A-C"}});
  Sequence *names = trim_aln_seq_name(A, B);
  ASSERT_EQ(names->nseq, 2);
  EXPECT_STREQ(names->name[1], "c");
  free_sequence(names, -1);
  // Both alignments are cut to the common names and put in the order of A, so B has its rows
  // swapped. They then share the returned set, which is freed once.
  Sequence *S = trim_aln_seq(A, B);
  EXPECT_EQ(names_of(A), (SV{"a", "c"}));
  EXPECT_EQ(names_of(B), (SV{"a", "c"}));
  EXPECT_EQ(rows_of(B), (SV{"A-C", "M-N"}));
  EXPECT_EQ(A->S, S);
  EXPECT_EQ(B->S, S);
  EXPECT_EQ(S->nseq, 2);
  EXPECT_EQ(A->order[1][0], 1);
  free_sequence(S, -1);
  free_aln(A);
  free_aln(B);
}

TEST(GapTrim, ProfileTrimmedToASequence) {
  Alignment *seq = make_aln({{"s", "CDE"}});
  Alignment *prf = make_aln({{"p1", "ACDEF"}, {"p2", "AC-EF"}});
  // The sequence matches profile columns 1 to 3, so A and F are cut from the profile rows. It
  // becomes row 0 under a temporary name, and the attached set holds the rows without gaps.
  Alignment *T = trim_aln_with_seq(seq, prf);
  ASSERT_EQ(T->nseq, 3);
  EXPECT_EQ(T->len_aln, 3);
  EXPECT_EQ(rows_of(T), (SV{"CDE", "CDE", "C-E"}));
  EXPECT_EQ(std::string(T->name[0]).rfind("tmpname_", 0), 0u);
  ASSERT_NE(T->S, nullptr);
  EXPECT_STREQ(T->S->seq[2], "CE");
  free_sequence(T->S, -1);
  free_aln(T);
}
