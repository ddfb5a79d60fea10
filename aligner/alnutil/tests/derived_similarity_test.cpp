/*
 * Checks the similarity and distance tables that are derived from rows: rescaled matrix sums,
 * position-weighted scores, percent distances, similarity after pairwise alignment and the choice
 * of a most similar row. The cases share one fixture type under two names, and the DeathTest
 * suffix lets GoogleTest run the suites that expect an exit first. Each case builds small records
 * whose values can be worked out by hand, calls one measure and compares cells. The returned
 * tables belong to the caller, which frees them before the records.
 */
#include "alnutil/derived_similarity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "alnutil/residue_groups.h"
#include "clean_groups.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "records/sequence.h"
#include "records/tests/test_util.h"

using namespace zvt;

namespace {

using DerivedSimilarity = Clean_group_cache;

using DerivedSimilarityDeathTest = DerivedSimilarity;

}  // namespace

// Raw sums are stretched so that the lowest becomes 0 and the highest 100. When the sums are equal
// the range is zero, and the table holds 0 instead of a division by zero.
TEST_F(DerivedSimilarity, RawMatrixScoresRescaled) {
  Alignment *A = make_aln({{"a", "AW"}, {"b", "AW"}});
  int **R = get_raw_sim_aln_array(A, "blosum62mt");
  for (int i = 0; i < 2; i++)
    for (int j = 0; j < 2; j++) EXPECT_EQ(R[i][j], 0);  // every pair scores alike
  free_int(R, -1);
  // The new text is as long as the old, so it fits the row and len_aln stays valid. W now faces a
  // gap and adds nothing, which lowers a/b from 15 to 4.
  strcpy(A->seq_al[1], "A-");
  // a/a 4 + 11 = 15, a/b 4, b/b 4: lowest 4, highest 15.
  R = get_raw_sim_aln_array(A, "blosum62mt");
  // (15 - 4) * 100 / (15 - 4) = 100, while the pairs at 4 map to 0. The diagonal takes part in the
  // range, so b against itself can end at 0.
  EXPECT_EQ(R[0][0], 100);
  EXPECT_EQ(R[0][1], 0);
  EXPECT_EQ(R[1][0], 0);
  EXPECT_EQ(R[1][1], 0);
  free_int(R, -1);
  free_aln(A);
  Alignment *S = make_aln({{"a", "IIOO"}, {"b", "IIOO"}, {"c", "OOII"}});
  R = get_raw_sim_aln_array(S, "sarmat2");
  EXPECT_EQ(R[0][1], 100);  // ln 6 truncated to 1, the largest
  EXPECT_EQ(R[0][2], 0);
  free_int(R, -1);
  free_aln(S);
}

TEST_F(DerivedSimilarityDeathTest, UnknownRawMode) {
  Alignment *A = make_aln({{"a", "AW"}, {"b", "AW"}});
  // EXPECT_EXIT runs the call in a child process, so A is still alive in the parent and is freed
  // there.
  EXPECT_EXIT(get_raw_sim_aln_array(A, "sarmat"), testing::ExitedWithCode(1), "sarmat is an unknown mode of raw_sim");
  EXPECT_EXIT(get_raw_sim_aln_array(A, "no_matrix"), testing::ExitedWithCode(1), "unknown mode of raw_sim");
  free_aln(A);
}

// With mean 0 and deviation 1, a match at the peak of the curve has density 0.3989, which times
// 100 and truncated gives 39. The C/K mismatch adds nothing to it.
TEST_F(DerivedSimilarity, PositionWeightedSimilarity) {
  int sd = 1, mean = 0;
  EXPECT_EQ(get_seq_sim_distribution("A", "A", "-", "idmat", &sd, &mean), 39);
  EXPECT_EQ(get_seq_sim_distribution("AC", "AK", "-", "idmat", &sd, &mean), 39);
  EXPECT_EQ(get_seq_sim_distribution("A", "A", "-", "idmat_sim2", &sd, &mean), 0);
  EXPECT_EQ(get_seq_sim_distribution("-", "A", "-", "idmat", &sd, &mean), 0);
  EXPECT_NEAR(normal(0, 0, 1), 0.39894228, 1e-7);
  EXPECT_EQ(normal(1, 1, 0), 0);  // no spread: no density
  // The deviation is read through the pointer, so changing sd here alters the next call. It has to
  // be set back to 1 before the table below is computed.
  sd = 0;
  EXPECT_EQ(get_seq_sim_distribution("A", "A", "-", "idmat", &sd, &mean), 0);
  sd = 1;
  Alignment *A = make_aln({{"a", "AC"}, {"b", "AK"}});
  int **M = get_sim_aln_array_normal_distribution(A, "idmat", &sd, &mean);
  EXPECT_EQ(M[0][1], 39);
  // The diagonal holds 0 although a row is identical to itself, so it can't be read as a
  // self-similarity.
  EXPECT_EQ(M[0][0], 0);
  free_int(M, -1);
  free_aln(A);
}

TEST_F(DerivedSimilarity, PercentDistances) {
  Sequence *S = make_seq({{"a", "ACDEFGHIK"}, {"b", "ACDEFGHIK"}, {"c", "WWWWW"}});
  // Without an alignment the distances come from the sequences themselves: identical ones are at
  // 0, and c, which shares no residue with a, is at 100.
  float **D = seq2pwsim(nullptr, S, "pwsim");
  EXPECT_FLOAT_EQ(D[0][1], 0);
  EXPECT_FLOAT_EQ(D[1][0], 0);
  EXPECT_FLOAT_EQ(D[0][2], 100);
  EXPECT_FLOAT_EQ(D[2][2], 0);
  free_float(D, -1);
  Alignment *A = make_aln({{"a", "AC-E"}, {"b", "ACDK"}, {"c", "----"}});
  D = seq2pwsim(A, S, "pwsim");
  EXPECT_FLOAT_EQ(D[0][1], 100.0f / 3);  // 2 identical of 3 shared columns
  EXPECT_FLOAT_EQ(D[0][2], 100);         // no shared column
  free_float(D, -1);
  D = seq2pwsim_fragment(A, S, "pwsim_fragment");
  EXPECT_FLOAT_EQ(D[0][1], 100.0f / 3);
  free_float(D, -1);
  // Unaligned, the fragment mode divides by the alignment's length.
  Sequence *T = make_seq({{"a", "ACDE"}, {"b", "ACDEKLMN"}});
  // Four identical pairs over the 8 columns needed for the longer sequence leave a distance of 50.
  // The function called next reports 0 for the same input, so the two aren't interchangeable.
  D = seq2pwsim(nullptr, T, "pwsim_fragment");
  EXPECT_FLOAT_EQ(D[0][1], 50);
  free_float(D, -1);
  D = seq2pwsim_fragment(nullptr, T, "pwsim_fragment");
  EXPECT_FLOAT_EQ(D[0][1], 0);
  free_float(D, -1);
  free_sequence(T, -1);
  free_aln(A);
  free_sequence(S, -1);
}

TEST_F(DerivedSimilarityDeathTest, AlignmentWithFewerRowsThanSequences) {
  Sequence *S = make_seq({{"a", "A"}, {"b", "A"}, {"c", "A"}});
  Alignment *A = make_aln({{"a", "A"}, {"b", "A"}});
  // The table is sized by the sequences, so an alignment with fewer rows must stop the run before
  // a row that doesn't exist is read.
  EXPECT_EXIT(seq2pwsim(A, S, "pwsim"), testing::ExitedWithCode(1), "2 rows for 3 sequences");
  free_aln(A);
  free_sequence(S, -1);
}

TEST_F(DerivedSimilarity, SimilarityAfterAligning) {
  EXPECT_EQ(seq2aln2sim("ACDEFGHIKL", "ACDEFGHIKL", "myers_miller_pair_wise", "idmat"), 100);
  // The missing G faces a gap, and that column isn't counted: 9 identical pairs of 9 give 100. The
  // substitution below does count, 9 of 10, hence 90.
  EXPECT_EQ(seq2aln2sim("ACDEFGHIKL", "ACDEFHIKL", "myers_miller_pair_wise", "idmat"), 100);
  EXPECT_EQ(seq2aln2sim_old("ACDEFGHIKL", "ACDEWGHIKL", "myers_miller_pair_wise", "idmat"), 90);
}

TEST_F(DerivedSimilarity, MostSimilarRow) {
  EXPECT_EQ(aln2most_similar_sequence(nullptr, "idmat"), -1);
  Alignment *A = make_aln({{"a", "ACDE"}, {"b", "ACDE"}});
  EXPECT_EQ(aln2most_similar_sequence(A, "idmat"), 0);  // a tie goes to the first row
  strcpy(A->seq_al[0], "AC--");
  EXPECT_EQ(aln2most_similar_sequence(A, "idmat"), 1);  // more residues, same similarity
  A->nseq = 1;
  EXPECT_EQ(aln2most_similar_sequence(A, "idmat"), 0);
  free_aln(A);
  Alignment *B = make_aln({{"a", "ACDE"}, {"b", "ACDF"}, {"c", "KLMN"}});
  // Rows a and b agree in 3 of 4 columns and c matches neither, so a and b tie and the first is
  // returned.
  EXPECT_EQ(aln2most_similar_sequence(B, "idmat"), 0);
  B->len_aln = 0;
  EXPECT_EQ(aln2most_similar_sequence(B, "idmat"), 0);
  free_aln(B);
}
