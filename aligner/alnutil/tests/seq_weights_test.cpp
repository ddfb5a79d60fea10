/*
 * Checks sequence weighting on tiny alignments whose weights can be worked out by hand. The first
 * two tests build records, compare the weight set hung on a Sequence with exact floats, and free
 * that Sequence apart from the Alignment. The last one feeds find_worst_seq_old a plain int matrix
 * and changes its fixed array between calls, so its expectations depend on their order.
 */
#include "alnutil/seq_weights.h"

#include <gtest/gtest.h>

#include <vector>

#include "records/alignment.h"
#include "records/sequence.h"
#include "records/small_records.h"
#include "records/tests/test_util.h"

using namespace zvt;

namespace {

std::vector<float> weights_of(Sequence *S) {
  return std::vector<float>(S->weights->seq_weight, S->weights->seq_weight + S->nseq);
}

}  // namespace

TEST(SeqWeights, VoronoiWeightsAddUpToTheRowCount) {
  Alignment *A = make_aln({{"a", "A-"}, {"b", "a-"}, {"c", "G-"}});
  A->S = make_seq({{"old", "X"}});  // replaced, and freed
  aln2voronoi_weights(A);
  ASSERT_NE(A->S, nullptr);
  // A and a count as one residue: the first two rows share 1.5, as much as the lone G has, and the
  // three add up to 3.
  EXPECT_EQ(weights_of(A->S), (std::vector<float>{0.75f, 0.75f, 1.5f}));
  EXPECT_STREQ(A->S->name[2], "c");
  EXPECT_STREQ(A->S->seq[1], "a");
  free_sequence(A->S, -1);
  // Cleared because aln2voronoi_weights frees the set it finds here.
  A->S = nullptr;
  for (int i = 0; i < 3; i++) strcpy(A->seq_al[i], "--");
  aln2voronoi_weights(A);  // no residue at all
  EXPECT_EQ(weights_of(A->S), (std::vector<float>{1, 1, 1}));
  free_sequence(A->S, -1);
  free_aln(A);
}

TEST(SeqWeights, SpeciesCollectTheWeightsOfTheirRows) {
  Alignment *A = make_aln({{"human_g1", "A"}, {"human_g2", "A"}, {"mouse_g1", "G"}});
  Sequence *species = make_seq({{"human", ""}, {"mouse", ""}, {"rat", ""}});
  seq_weight2species_weight(A, species);  // no set yet: Voronoi weights first
  EXPECT_EQ(weights_of(species), (std::vector<float>{1.5f, 1.5f, 0}));
  // Weights of the alignment's set are used as they are, through the rows' order.
  for (int i = 0; i < 3; i++) A->S->weights->seq_weight[i] = (float)(i + 1);
  // Rows 0 and 2 swap weights: human gets 3 from row 0 and 2 from row 1, mouse gets 1.
  A->order[0][0] = 2;
  A->order[2][0] = 0;
  seq_weight2species_weight(A, species);
  EXPECT_EQ(weights_of(species), (std::vector<float>{3 + 2, 1, 0}));
  free_sequence(A->S, -1);
  free_aln(A);
  free_sequence(species, -1);
}

TEST(SeqWeights, WorstRowOfASimilarityMatrix) {
  int data[3][3] = {{100, 90, 20}, {90, 100, 80}, {20, 80, 100}};
  int *sim[3] = {data[0], data[1], data[2]};
  int fixed[3] = {0, 0, 0};
  EXPECT_EQ(find_worst_seq_old(sim, 3, fixed, 50, 1), 1);    // 90 + 80
  // The diagonal's 100 is above 95 yet does not count.
  EXPECT_EQ(find_worst_seq_old(sim, 3, fixed, 95, 1), -1);   // nothing above 95
  EXPECT_EQ(find_worst_seq_old(sim, 3, fixed, 50, -1), 0);   // 20 for rows 0 and 2: the first
  EXPECT_EQ(find_worst_seq_old(sim, 3, fixed, 50, 7), 0);
  fixed[1] = 1;
  EXPECT_EQ(find_worst_seq_old(sim, 3, fixed, 50, 1), 0);    // row 1 collects nothing; 90 > 80
  fixed[0] = 2;  // not 1: still scored, but never returned
  EXPECT_EQ(find_worst_seq_old(sim, 3, fixed, 50, 1), -1);
}
