/*
 * Checks how library weights are scaled, how the reference maxima are derived from them, and how
 * sequence weights change the stored entries. Small libraries are built with add_pair, altered in
 * place by the calls under test, and read back through row_of or the maxima. Calls on one library
 * build on each other, so their order matters.
 */
#include <gtest/gtest.h>

#include "library/lib_weights.h"
#include "lib_test_util.h"
#include "base/array_stats.h"
#include "base/arrays.h"
#include "base/memory.h"
#include "records/small_records.h"

using namespace zvl;

TEST(LibWeights, FactorAndReferenceMaxima)
{
  Sequence *S = make_seq_n(3, 5);
  Constraint_list *CL = make_lib(S);
  add_pair(CL, 0, 1, 1, 1, 500);
  add_pair(CL, 0, 1, 2, 1, 300);
  set_weight4constraint_list(CL, 2);
  // The larger weight, 500, times the factor 2.
  EXPECT_EQ(CL->max_value, 1000);
  // Every stored entry counts at both its residues: (0,1) holds 2 x 1600.
  EXPECT_EQ(CL->max_ext_value, 3200);
  CL->normalise = 1000;
  CL->nomatch = 8;
  evaluate_constraint_list_reference(CL);
  // Integer division: 8000 / 3200 gives 2, not 2.5.
  EXPECT_EQ(CL->nomatch, 1000 * 8 / 3200);
  // Once a matrix is set, the maxima no longer come from the entries.
  CL->matrix = declare_int(26, 26);
  evaluate_constraint_list_reference(CL);
  EXPECT_EQ(CL->max_value, 20);
  EXPECT_EQ(CL->max_ext_value, 20);
  free_constraint_list_full(CL);

  S = make_seq_n(2, 5);
  CL = make_lib(S);
  add_pair(CL, 0, 1, 1, 1, UNDEFINED);
  evaluate_constraint_list_reference(CL);
  EXPECT_EQ(CL->max_value, 0);
  // The undefined weight is not counted, and the extended maximum stays at 1 rather than 0.
  EXPECT_EQ(CL->max_ext_value, 1);
  free_constraint_list_full(CL);
}

TEST(LibWeights, NoWeightModeKeepsEntries)
{
  Sequence *S = make_seq_n(2, 5);
  Constraint_list *CL = make_lib(S);
  add_pair(CL, 0, 1, 1, 1, 500);
  weight_constraint_list(CL, "none");
  ASSERT_NE(CL->weights, nullptr);
  EXPECT_STREQ(CL->weights->mode, "no_seq_weight");
  EXPECT_EQ(CL->weights->seq_weight[1], 1.0f);
  EXPECT_EQ(row_of(CL, 0, 1)[0][2], 500);
  free_constraint_list_full(CL);
}

TEST(LibWeights, BuiltInWeightsOfTwoTwinsAndAnOutsider)
{
  Sequence *S = make_seq_n(3, 5);
  Constraint_list *CL = make_lib(S);
  add_pair(CL, 0, 1, 1, 1, 1000);
  add_pair(CL, 0, 2, 2, 2, 1000);
  CL->distance_matrix = (Distance_matrix *)vcalloc(1, sizeof(Distance_matrix));
  CL->distance_matrix->similarity_matrix = declare_int(3, 3);
  CL->distance_matrix->similarity_matrix[0][1] = CL->distance_matrix->similarity_matrix[1][0] = 100;
  Weights *W = compute_zorvak_weight(CL);
  // The twins share almost nothing and the outsider gets the rest; the three weights sum to about
  // 3, the number of sequences.
  EXPECT_NEAR(W->seq_weight[0], 0.00299, 1e-5);
  EXPECT_NEAR(W->seq_weight[1], 0.00299, 1e-5);
  EXPECT_NEAR(W->seq_weight[2], 2.994, 1e-3);
  free_weights(W);
  weight_constraint_list(CL, "zorvak");
  EXPECT_STREQ(CL->weights->mode, "zorvak");
  EXPECT_EQ(row_of(CL, 0, 1)[0][2], 2);  // 1000 * 0.00299
  // The smaller weight of the two sequences decides: 0.00299, not 2.994, so 2.99 is truncated to
  // 2.
  EXPECT_EQ(row_of(CL, 0, 2)[0][2], 2);
  free_constraint_list_full(CL);
}
