// Sequence types, transforms and residue values of whole sets and alignments.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "alnutil/tests/test_util.h"
#include "formats/format_lists.h"
#include "formats/residue_codes.h"
#include "formats/seq_type.h"
#include "runtime/alignment.h"
#include "runtime/arrays.h"
#include "runtime/sequence.h"

using zvt::make_aln;
using zvt::make_seq;

namespace {

TEST(SequenceType, SetsAndAlignments)
{
  Sequence *S = make_seq({{"a", "ACGTACGTAC"}, {"b", "ACGTACGTAC"}, {"c", "ACGT"}});
  EXPECT_STREQ(get_sequence_type(S)->type, "DNA");
  // Ten letters replace ten, so the text fits the existing buffer. The type field still says DNA,
  // which is what tells the two functions apart below.
  strcpy(S->seq[0], "MKLVWWYYPP");
  strcpy(S->seq[1], "MKLVWWYYPP");
  EXPECT_STREQ(fast_get_sequence_type(S)->type, "DNA");  // already typed: kept
  EXPECT_STREQ(get_sequence_type(S)->type, "PROTEIN");   // recomputed
  free_sequence(S, -1);
  EXPECT_EQ(get_sequence_type(nullptr), nullptr);
  EXPECT_EQ(fast_get_sequence_type(nullptr), nullptr);

  Alignment *A = make_aln({{"x", "ACGU-ACGUACGU"}, {"y", "ACGUUACGUAC--"}});
  // The alignment itself is returned, with A->S now holding its rows without gaps: the 13 columns
  // of x become 12 residues.
  EXPECT_EQ(get_aln_type(A), A);
  ASSERT_NE(A->S, nullptr);
  EXPECT_STREQ(A->S->type, "RNA");
  EXPECT_STREQ(A->S->seq[0], "ACGUACGUACGU");
  EXPECT_STREQ(A->S->name[1], "y");
  // The set made above outlives the alignment: free_aln returns it, and it needs its own free.
  Sequence *rows = free_aln(A);
  free_sequence(rows, -1);
  EXPECT_EQ(get_aln_type(nullptr), nullptr);
}

TEST(TransformSequence, DnaAndRna)
{
  Sequence *S = make_seq({{"a", "ACGTacgt"}});
  // The type is set by hand because transform_sequence checks this field and not the residues. It
  // is not set again before rna2dna, so dna2rna has to leave a type that the way back accepts.
  strcpy(S->type, "DNA");
  transform_sequence(S, "dna2rna");
  EXPECT_STREQ(S->seq[0], "ACGUacgu");
  transform_sequence(S, "rna2dna");
  EXPECT_STREQ(S->seq[0], "ACGTacgt");
  strcpy(S->type, "PROTEIN");
  // The exit happens in a child process, so S is intact for the next two cases and for the final
  // free.
  EXPECT_EXIT(transform_sequence(S, "dna2rna"), testing::ExitedWithCode(1),
              "Sequences should be \\*DNA\\* type \\(type=PROTEIN\\) \\[FATAL:ZORVAK\\]");
  EXPECT_EXIT(transform_sequence(S, "rna2dna"), testing::ExitedWithCode(1),
              "Sequences should be \\*RNA\\* type \\[FATAL:ZORVAK\\]");
  EXPECT_EXIT(transform_sequence(S, "flip"), testing::ExitedWithCode(1),
              "Unknown -transform mode: flip \\[FATAL:ZORVAK\\]");
  free_sequence(S, -1);
}

TEST(MutateAln, RateZeroLowerCasesAndRemovesGapColumns)
{
  Alignment *A = make_aln({{"x", "AC-DE"}, {"y", "AC-DF"}});
  // The rate is passed as text. The third column is a gap in both rows and is dropped, which takes
  // the length from 5 to 4.
  Alignment *B = mutate_aln(A, "0");
  ASSERT_NE(B, nullptr);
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
    // Looks at each symbol and its right neighbour: a kept residue is in lower case, and an
    // inserted base must stand directly after it.
    for (size_t c = 0; c < row.size(); c++) {
      // each residue was either deleted or followed by an inserted upper-case base
      char ch = row[c];
      EXPECT_TRUE(ch == '.' || ch == '~' || strchr("acgt", ch) || strchr("AGCT", ch)) << row;
      if (islower((unsigned char)ch)) {
        // Stops the test when a kept residue ends the row, since row[c + 1] would then be no
        // inserted base.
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
  // The strings are matched to the rows by name: y comes first here but second in A. The gap
  // inside "1-234" is skipped, leaving four symbols for the four residues of y.
  Sequence *ST = make_seq({{"y", "1-234"}, {"x", "987"}, {"Cons", "*****"}});
  A = thread_seq_struc2aln(A, ST);
  // Three symbols for the four residues A, C, D and E: 9, 8 and 7 replace the first three, the gap
  // keeps its column, and E stays.
  EXPECT_STREQ(A->seq_al[0], "98-7E");  // shorter string: the rest stays
  EXPECT_STREQ(A->seq_al[1], "-1234");
  ASSERT_EQ(A->nseq, 3);
  // Cons matches no row of A, so it is added whole as a new last row; its five symbols equal the
  // alignment length.
  EXPECT_STREQ(A->name[2], "Cons");
  EXPECT_STREQ(A->seq_al[2], "*****");
  free_sequence(ST, -1);
  free_aln(A);
}

TEST(ResWeights, Statistics)
{
  Sequence *S = make_seq({{"a", "AC"}, {"b", "DEF"}});
  // The table is as wide as the longer sequence; w[0][2] lies past the two residues of a and is no
  // part of the statistics.
  int **w = declare_int(2, 3);
  w[0][0] = 5; w[0][1] = 1;
  w[1][0] = 2; w[1][1] = 9; w[1][2] = 4;
  // The sum 5+1+2+9+4 is 21 over 5 residues, and integer division gives 4.
  EXPECT_EQ(res_weights2avg(S, w), 21 / 5);
  EXPECT_EQ(res_weights2min(S, w), 1);
  EXPECT_EQ(res_weights2max(S, w), 9);
  shift_res_weights(S, w, 10);
  EXPECT_EQ(w[1][2], 14);
  // A shift by 10 moves the minimum from 1 to 11, so every weight under a residue must have moved.
  EXPECT_EQ(res_weights2min(S, w), 11);
  free_int(w, -1);
  free_sequence(S, -1);
}

}  // namespace
