// Segment realignment: the residues of one row's stretch are spread over
// the stretch's columns against the other rows, free at the alignment's
// ends; a stretch its residues fill is left alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pairwise/dp_model.h"
#include "pairwise/segment_model.h"
#include "pairwise/tests/pair_test_util.h"
#include "records/alignment.h"

using zvp::make_aln;

namespace {

std::vector<std::string> rows_of(Alignment *A) {
  std::vector<std::string> r;
  for (int i = 0; i < A->nseq; i++) r.push_back(A->seq_al[i]);
  return r;
}

}  // namespace

TEST(SegmentModel, OldRealignmentSpreadsTheSegmentOverItsColumns) {
  const struct {
    int c, w;
    std::vector<std::string> in;
    std::string out;
  } cases[] = {
      // inner stretch: both gaps charged
      {2, 6, {"MKVLCWGICW", "MKVLCWGICW", "MKVWG---CW"}, "MKV--WG-CW"},
      // stretch at column 0: the leading gap is free
      {0, 6, {"GGGVWCHH", "GGGVWCHH", "VWC---HH"}, "---VWCHH"},
      // stretch to the last column: the trailing gap is free
      {2, 6, {"HHVWCGGG", "HHVWCGGG", "HH---VWC"}, "HHVWC---"},
      // residues fill the stretch: unchanged
      {1, 3, {"MKVL", "MKVL", "MWAL"}, "MWAL"},
  };
  for (const auto &t : cases) {
    Alignment *A = make_aln(t.in), *A2 = make_aln(t.in);
    realign_segment_old(2, t.c, t.w, A, A2);
    EXPECT_EQ(std::string(A->seq_al[2]), t.out) << t.in[2];
    EXPECT_EQ(std::string(A2->seq_al[2]), t.out) << t.in[2];
    EXPECT_EQ(std::string(A->seq_al[0]), t.in[0]);
    free_aln(A);
    free_aln(A2);
  }
}

TEST(SegmentModel, RealignmentRebuildsTheRowsAroundTheStretch) {
  Alignment *A = make_aln({"MKVLCWGICW", "MKVLCWGICW", "MKVWG---CW"});
  realign_segment(2, 2, 6, A);
  const std::vector<std::string> r = rows_of(A);
  EXPECT_EQ(r[0], "MKVLCWGICW");
  EXPECT_EQ(r[1], "MKVLCWGICW");
  // the linear-space engine charges the stretch's end gaps extension only:
  // V against C beats an inner gap
  EXPECT_EQ(r[2], "MK--VWG-CW");
  EXPECT_EQ(A->len_aln, 10);
  free_aln(A);

  // A stretch without residues becomes gaps.
  A = make_aln({"MKVLCW", "MK--CW"});
  realign_segment(1, 2, 2, A);
  EXPECT_EQ(rows_of(A)[1], "MK--CW");
  free_aln(A);
}

TEST(SegmentModel, ModelChargesTheEndsByMode) {
  Constraint_list CL{};
  CL.gop = -20;
  CL.gep = -1;
  Dp_Model *M = initialize_seg2prf_model(2, 0, &CL);
  EXPECT_EQ(M->n_states, 4);
  EXPECT_EQ(M->trans[2][1], 0);
  EXPECT_EQ(M->trans[1][3], 0);
  EXPECT_EQ(M->trans[0][1], -200);
  free_dp_model(M);
  M = initialize_seg2prf_model(0, 2, &CL);
  EXPECT_EQ(M->trans[2][1], -200);
  EXPECT_EQ(M->trans[1][3], 200);
  free_dp_model(M);
}
