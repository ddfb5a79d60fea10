// Type, mutation and threading of whole alignments.
#include "alnutil/aln_residues.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>

#include "records/alignment.h"
#include "records/sequence.h"
#include "records/tests/test_util.h"

using zvt::make_aln;
using zvt::make_seq;

TEST(GetAlnType, BuildsAndTypesTheSetOfTheRows)
{
  Alignment *A = make_aln({{"x", "ACGU-ACGUACGU"}, {"y", "ACGUUACGUAC--"}});
  EXPECT_EQ(get_aln_type(A), A);
  ASSERT_NE(A->S, nullptr);
  // The U in both rows makes the set RNA. Its strings are stored without gaps, so the 13 columns
  // of row x become 12 letters.
  EXPECT_STREQ(A->S->type, "RNA");
  EXPECT_STREQ(A->S->seq[0], "ACGUACGUACGU");
  EXPECT_STREQ(A->S->name[1], "y");
  // free_aln hands back the attached set instead of releasing it, so the set has to be freed
  // separately.
  Sequence *rows = free_aln(A);
  free_sequence(rows, -1);
  EXPECT_EQ(get_aln_type(nullptr), nullptr);
}

TEST(MutateAln, RateZeroLowerCasesAndRemovesGapColumns)
{
  Alignment *A = make_aln({{"x", "AC-DE"}, {"y", "AC-DF"}});
  Alignment *B = mutate_aln(A, "0");
  ASSERT_NE(B, nullptr);
  // Column 2 holds '-' in both rows, so five columns shrink to four.
  EXPECT_EQ(B->len_aln, 4);
  // only a draw of exactly 0 mutates: a residue may become '.', never more
  for (int i = 0; i < 2; i++) {
    std::string row = B->seq_al[i];
    EXPECT_EQ(row.size(), 4u);
    for (char c : row) EXPECT_TRUE(c == '.' || islower((unsigned char)c)) << row;
  }
  EXPECT_STREQ(B->name[1], "y");
  free_aln(B);
}

TEST(MutateAln, RateOneMutatesEveryResidue)
{
  Alignment *A = make_aln({{"x", "ACGTACGTACGTACGTACGTACGT"}, {"y", "ACGTACGTACGTACGTACGTACGT"}});
  Alignment *B = mutate_aln(A, "1");
  for (int i = 0; i < 2; i++) {
    std::string row = B->seq_al[i];
    for (size_t c = 0; c < row.size(); c++) {
      // each residue was either deleted or followed by an inserted upper-case base
      char ch = row[c];
      EXPECT_TRUE(ch == '.' || ch == '~' || strchr("acgt", ch) || strchr("AGCT", ch)) << row;
      if (islower((unsigned char)ch)) {
        // A surviving lower-case residue must have its inserted base right behind it, so a row
        // cannot end on one. The check also stops the test before it reads past the row.
        ASSERT_LT(c + 1, row.size());
        EXPECT_TRUE(isupper((unsigned char)row[c + 1])) << row;
      }
    }
  }
  free_aln(B);
}

TEST(ThreadSeqStruc2Aln, ReplacesResiduesAndAddsTheConsensus)
{
  Alignment *A = make_aln({{"x", "AC-DE"}, {"y", "-CCDF"}});
  // Strings are matched to rows by name, not by position. For y the gap in 1-234 is dropped and
  // 1234 fills the residues of -CCDF, giving -1234; for x, 987 reaches only A, C and D. Cons
  // matches no row, so it is appended as the third.
  Sequence *ST = make_seq({{"y", "1-234"}, {"x", "987"}, {"Cons", "*****"}});
  A = thread_seq_struc2aln(A, ST);
  EXPECT_STREQ(A->seq_al[0], "98-7E");  // shorter string: the rest stays
  EXPECT_STREQ(A->seq_al[1], "-1234");
  ASSERT_EQ(A->nseq, 3);
  EXPECT_STREQ(A->name[2], "Cons");
  EXPECT_STREQ(A->seq_al[2], "*****");
  free_sequence(ST, -1);
  free_aln(A);
}
