// Strategies without a guide tree: threshold clustering merges by identity,
// sorted merges take the master path from score 30, and every strategy
// leaves each sequence in its row with all rows of one width.
#include "msa/seq_order_aln.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "library/extension_modes.h"
#include "matrix_run.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/memory.h"
#include "base/residues.h"
#include "records/sequence.h"
#include "records/small_records.h"
#include "records/tests/test_util.h"

using zvt::ungapped;

namespace {

// A matrix-scored Gotoh run; the distance matrix holds the given
// similarity for every pair when sim >= 0.
struct Strategy_run : zvmsa::Matrix_run {
  // A negative sim skips the flat matrix, so a strategy that needs distances has to work them out
  // itself; the tests pass -1 for that.
  Strategy_run(const zvt::Rows &rows, int sim) : Matrix_run(rows) {
    snprintf(CL->distance_matrix_mode, sizeof CL->distance_matrix_mode, "idscore");
    if (sim >= 0) set_flat_distances(sim);
  }
};

// Two sequences of 100 residues, 47 of them identical, aligned without gaps.
zvt::Rows pair_of_identity(int id) {
  // The tails are all A against all C, so only the leading W columns match. With 100 residues the
  // count is also the percentage: an id of 47 gives 47 W/W and 53 A/C columns, or 47 % identity.
  return {{"a", std::string((size_t)id, 'W') + std::string((size_t)(100 - id), 'A')},
          {"b", std::string((size_t)id, 'W') + std::string((size_t)(100 - id), 'C')}};
}

// Each row holds its member count in column 1 and the member indices from column 2 on. The width
// of n + 3 leaves room for one group to take in all n sequences. The caller frees the table with
// free_int.
int **one_group_per_sequence(int n) {
  int **groups = declare_int(n, n + 3);
  for (int i = 0; i < n; i++) {
    groups[i][1] = 1;
    groups[i][2] = i;
  }
  return groups;
}

// Both calls work on the same table, so the first must leave the two groups untouched for the
// second to have something to merge.
TEST(SeqAln, MergesAtTheFirstThresholdTheIdentityReaches) {
  const zvt::Rows rows = pair_of_identity(47);
  Strategy_run r(rows, 47);
  int **groups = one_group_per_sequence(2);
  EXPECT_EQ(seq_aln_thr1(r.A, groups, 50, r.CL), 2);  // 47 < 50: no merge
  EXPECT_EQ(groups[0][1], 1);
  EXPECT_EQ(seq_aln_thr1(r.A, groups, 45, r.CL), 1);  // one group left
  // The merged pair may end up in either row. Adding both counts checks that no member was lost
  // without fixing which row survives, while the return of 1 above shows that the merge took
  // place.
  EXPECT_EQ(groups[0][1] + groups[1][1], 2);
  free_int(groups, -1);
  r.expect_aligned(rows);
  // Both sequences have 100 residues, so a width of 100 means that no gap was opened.
  EXPECT_EQ(r.A->len_aln, 100);
}

TEST(SeqAln, AlignsEverySequenceAndSetsWithoutADistanceMatrix) {
  const zvt::Rows rows = {{"s1", "MKVLAAGIVGLLLAA"}, {"s2", "MKVLSAGIVGLAA"}, {"s3", "MRVLAAGLVGLLLAA"},
                          {"s4", "KVLAAGIVGLL"}};
  Strategy_run r(rows, 60);
  seq_aln(r.A, 4, r.CL);
  r.expect_aligned(rows);
  // no matrix set: the strategy computes the library's own
  Strategy_run q(rows, -1);
  seq_aln(q.A, 4, q.CL);
  q.expect_aligned(rows);
  // The computed matrix stays attached to the list after the call.
  EXPECT_NE(q.CL->distance_matrix, nullptr);
}

TEST(SortedAln, ScoreThirtyTakesTheMasterPathAndTwentyNineDoesNot) {
  for (int id : {30, 29}) {
    const zvt::Rows rows = pair_of_identity(id);
    // No similarity is preset, so the score comes from the sequences: 30 or 29 identical columns
    // out of 100, one on each side of the limit.
    Strategy_run r(rows, -1);
    testing::internal::CaptureStderr();
    sorted_aln(r.A, r.CL);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("Profile for a b - 29") != std::string::npos, id == 29) << err;
    r.expect_aligned(rows);
  }
}

// The sequences form two tight pairs: s1 and s2 differ only in their last residue, and so do s3
// and s4 (17 of 18 identical). A full alignment needs both pairs merged and then joined to each
// other.
TEST(SortedAln, FourSequencesNeedThreeMerges) {
  const zvt::Rows rows = {{"s1", "MKVLAAGIVGLLLAAWWQ"},
                          {"s2", "MKVLAAGIVGLLLAAWWE"},
                          {"s3", "PKRLDAGIVSLLTAHWWQ"},
                          {"s4", "PKRLDAGIVSLLTAHWWE"}};
  Strategy_run r(rows, -1);
  testing::internal::CaptureStderr();
  sorted_aln(r.A, r.CL);
  // The text is dropped, but the call is still needed: it ends the capture, and only one capture
  // of stderr can be open at a time.
  testing::internal::GetCapturedStderr();
  r.expect_aligned(rows);
}

TEST(SortedAlnSeq, ChainsAndFullSortedAlnGivesOneAlignmentPerStart) {
  const zvt::Rows rows = {{"s1", "MKVLAAGIVGLLLAA"}, {"s2", "MKVLSAGIVGLAA"}, {"s3", "MRVLAAGLVGLLLAA"}};
  Strategy_run r(rows, 50);
  sorted_aln_seq(-1, r.A, r.CL);
  r.expect_aligned(rows);

  // A new run is used because the rows of r are already aligned at this point.
  Strategy_run f(rows, 50);
  testing::internal::CaptureStderr();
  Alignment *head = full_sorted_aln(f.A, f.CL);
  testing::internal::GetCapturedStderr();
  int n = 0;
  for (Alignment *B = head; B; B = B->next, n++) {
    // A fatal check, because the loop below reads three rows of B.
    ASSERT_EQ(B->nseq, 3);
    for (int i = 0; i < 3; i++) EXPECT_EQ(ungapped(B->seq_al[i]), rows[i].second);
  }
  // The chain through next holds one alignment for each of the three possible starting sequences.
  EXPECT_EQ(n, 3);
}

TEST(ProfileAln, EveryRowHoldsItsRealignedSequence) {
  const zvt::Rows rows = {{"s1", "MKVLAAGIVGLLLAA"}, {"s2", "MKVLSAGIVGLAA"}, {"s3", "MRVLAAGLVGLLLAA"}};
  Strategy_run r(rows, 50);
  sorted_aln_seq(-1, r.A, r.CL);  // a first alignment
  profile_aln(r.A, r.CL);
  r.expect_aligned(rows);
  // Column 0 of order is the index of the sequence in a row, so realigning must leave the rows in
  // input order.
  for (int i = 0; i < 3; i++) EXPECT_EQ(r.A->order[i][0], i);
}

TEST(TspAln, OneSequenceMakesNoCallAndSeveralAreAllAligned) {
  const zvt::Rows one = {{"s1", "MKVLAAGIVG"}};
  Strategy_run single(one, -1);
  testing::internal::CaptureStderr();
  tsp_aln(single.A, single.CL, single.S);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  single.expect_aligned(one);

  const zvt::Rows rows = {{"s1", "MKVLAAGIVGLLLAA"}, {"s2", "MKVLSAGIVGLAA"}, {"s3", "MRVLAAGLVGLLLAA"}};
  Strategy_run r(rows, -1);
  testing::internal::CaptureStderr();
  tsp_aln(r.A, r.CL, r.S);
  const std::string err = testing::internal::GetCapturedStderr();
  r.expect_aligned(rows);
  // Joining n sequences takes n - 1 steps, and the log holds as many line ends: two for three
  // sequences.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
}

TEST(SeqOrderPieces, NeighbourTiesIdentityCoverageAndStacking) {
  int **M = declare_int(4, 4);
  M[0][1] = 5;
  M[0][2] = 7;
  M[0][3] = 7;
  // Sequence 0 is marked as used, since the search is for its neighbour and must not return
  // itself.
  const int used[4] = {1, 0, 0, 0};
  EXPECT_EQ(get_next_best(0, 4, used, M), 2);  // the lowest index of equals
  const int all[4] = {1, 1, 1, 1};
  // With every sequence used there is no candidate, which is reported as -1 and not as an index.
  EXPECT_EQ(get_next_best(0, 4, all, M), -1);
  free_int(M, -1);

  int id = 0, cov = 0;
  // Columns with a residue in both rows are A/A, C/W and D/D, two of them identical, so 2 * 100 /
  // 3 is cut to 66. Coverage leaves out the column with a gap in both rows: 3 shared of 4 gives
  // 75.
  EXPECT_EQ(sa2sc("AC-DE", "AW-D-", &id, &cov), 66);  // 2 of 3 shared columns
  EXPECT_EQ(cov, 75);                                 // 3 of 4 columns
  // Rows without residues leave nothing to divide by; both measures are then 0.
  EXPECT_EQ(sa2sc("---", "---", &id, &cov), 0);
  EXPECT_EQ(cov, 0);

  const zvt::Rows rows = {{"s1", "MKVLAAGIVGLLLAA"}, {"s2", "MKVLSAGIVGLAA"}, {"s3", "MRVLAAGLVGLLLAA"}};
  Strategy_run r(rows, 50);
  snprintf(r.CL->dp_mode, sizeof r.CL->dp_mode, "myers_miller_pair_wise");
  testing::internal::CaptureStderr();
  stack_progressive_aln(r.A, r.CL);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("\n\t[2]->["), std::string::npos);
  // The mode set by the caller must read the same after the call.
  EXPECT_STREQ(r.CL->dp_mode, "myers_miller_pair_wise");
  r.expect_aligned(rows);

  Strategy_run t(pair_of_identity(47), 47);
  int **groups = one_group_per_sequence(2);
  EXPECT_EQ(seq_aln_thrX(t.A, groups, 45, t.CL), 1);
  // The merge may have filled either row, so the expected index is whichever row still has
  // members.
  EXPECT_EQ(get_best_group(groups, t.CL), groups[0][1] ? 0 : 1);
  free_int(groups, -1);
}

/* Master-row merges */

// s1 and s2 nearly equal, s3 unrelated to both.
const zvt::Rows two_close_one_far = {
    {"s1", "MKVLAAGIVGLLLAAWWQ"}, {"s2", "MKVLAAGIVGLLLAAWWE"}, {"s3", "PPHHDDPPHHDDPPHH"}};

// Column 0 holds the group label of a sequence, counted from 1 so that 0 can mean not placed yet.
// With own_group each sequence starts as its own group; without it none is placed.
int **group_table(int n, bool own_group) {
  int **groups = declare_int(n, n + 1);
  for (int s = 0; own_group && s < n; s++) groups[s][0] = s + 1;
  return groups;
}

void expect_no_gap(const Alignment *A, int row) { EXPECT_EQ(strchr(A->seq_al[row], '-'), nullptr) << A->seq_al[row]; }

TEST(SortedAlnGroups, CloseGroupsMergeAndARejectedPairIsNotTriedAgain) {
  Strategy_run r(two_close_one_far, -1);
  int **groups = group_table(3, true);
  std::vector<int> sizes;
  testing::internal::CaptureStderr();
  // Calls repeat until one returns -1. The limit of six keeps a strategy that never reports the
  // end from looping forever, and the list of sizes then fails the comparison below.
  for (int k = 0; k < 6 && (sizes.empty() || sizes.back() != -1); k++)
    sizes.push_back(sa_align_groups(r.A, r.CL, groups, 50, 50));
  const std::string err = testing::internal::GetCapturedStderr();
  // s1 + s2, then s3 against each of them (two pairs), then nothing left
  EXPECT_EQ(sizes, (std::vector<int>{2, 0, 0, -1}));
  EXPECT_EQ(groups[0][0], groups[1][0]);
  EXPECT_NE(groups[2][0], groups[0][0]);
  EXPECT_NE(err.find("***** Rejected ****"), std::string::npos) << err;
  // Only s1 and s2 are checked for a common width, because s3 was rejected and stays outside their
  // alignment.
  for (int i = 0; i < 2; i++) EXPECT_EQ(ungapped(r.A->seq_al[i]), two_close_one_far[(size_t)i].second);
  EXPECT_EQ(strlen(r.A->seq_al[0]), strlen(r.A->seq_al[1]));
  free_int(groups, -1);

  int **placed = group_table(3, false);
  testing::internal::CaptureStderr();
  // Group 1 starts from an empty table and gathers two members, s1 and s2; s3 is turned away and
  // keeps label 0.
  EXPECT_EQ(add_group2sorted_aln(r.A, r.CL, placed, 1, 60, 0), 2);
  const std::string grown = testing::internal::GetCapturedStderr();
  EXPECT_NE(grown.find(" ***"), std::string::npos) << grown;
  EXPECT_EQ(placed[2][0], 0);
  expect_no_gap(r.A, 2);  // the rejected row is left as it was
  testing::internal::CaptureStderr();
  // The same table is passed on, so only s3 is still free and it forms group 2 alone.
  EXPECT_EQ(add_group2sorted_aln(r.A, r.CL, placed, 2, 60, 0), 1);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(placed[2][0], 2);
  free_int(placed, -1);

  int **ties = group_table(3, false);
  int **M = declare_int(3, 3);
  M[0][1] = M[0][2] = 4;
  ties[0][0] = 1;
  int master = -1;
  // Rows 1 and 2 both score 4 against the one placed row, 0, which is also handed back as the
  // master. The tie goes the other way than in get_next_best, where the lowest index wins.
  EXPECT_EQ(sa_get_next(ties, 3, 1, M, &master), 2);  // a later index wins a tie
  EXPECT_EQ(master, 0);
  free_int(M, -1);
  free_int(ties, -1);
}

using SortedAlnGroupsDeathTest = testing::Test;

// Each statement runs in a child process, so the exit does not end the test program and the second
// check starts from the same unaligned rows as the first.
TEST_F(SortedAlnGroupsDeathTest, TheOldAndNewSortedRunsReportAndEndTheProcess) {
  Strategy_run r(two_close_one_far, -1);
  EXPECT_EXIT(sorted_aln_new(r.A, r.CL), testing::ExitedWithCode(0), "Group Aligned: 2 seq.*Rejected");
  EXPECT_EXIT(sorted_aln_old(r.A, r.CL), testing::ExitedWithCode(0), "Group 1: 2 seq \\(tot:2\\)Group 2: 1 seq \\(tot:3\\)");
}

/* Segments */

TEST(SegmentStacks, SegmentsAreClippedAndStackedWithoutOverlap) {
  const zvt::Rows rows = {{"s1", "MKVLAAGIVGLLLAA"}, {"s2", "MKVLSAGIVGLAA"}};
  Strategy_run r(rows, 50);
  int **coor = declare_int(4, 3);
  // Each entry is a sequence, a start counted from 0 and a length. The third starts at 20, past
  // the 15 residues of s1. The last asks for 100 residues from position 3 of s2 and is cut to the
  // 10 that remain.
  const int segments[4][3] = {{0, 2, 6}, {1, 0, 5}, {0, 20, 5}, {1, 3, 100}};
  for (int k = 0; k < 4; k++)
    for (int c = 0; c < 3; c++) coor[k][c] = segments[k][c];
  testing::internal::CaptureStderr();
  Alignment *A = stack_progressive_aln_with_seq_coor(r.CL, coor, 4);
  Alignment *B = stack_progressive_nol_aln_with_seq_coor(r.CL, coor, 4);
  Alignment *C = recompute_local_aln(B, r.CL);
  testing::internal::GetCapturedStderr();
  const auto rows_of = [](const Alignment *X) {
    std::vector<std::string> v;
    for (int i = 0; i < X->nseq; i++) {
      EXPECT_EQ((int)strlen(X->seq_al[i]), X->len_aln) << i;
      v.push_back(ungapped(X->seq_al[i]));
    }
    return v;
  };
  EXPECT_EQ(rows_of(A), (std::vector<std::string>{"VLAAGI", "MKVLS", "LSAGIVGLAA"}));  // the far one dropped
  // The second segment of s2 starts at 3, inside the first one, which covers 0 to 4. It is
  // therefore moved on to 5 and loses L and S.
  EXPECT_EQ(rows_of(B), (std::vector<std::string>{"VLAAGI", "MKVLS", "AGIVGLAA"}));  // s2 continues after 5
  EXPECT_EQ(B->order[2][0], 1);
  // Column 1 of order counts the residues of the sequence that come before the segment.
  EXPECT_EQ(B->order[2][1], 5);
  EXPECT_EQ(rows_of(C), rows_of(B));
  free_int(coor, -1);
  free_aln(A);
  free_aln(B);
  free_aln(C);
}

/* ESTs and sequence measures */

TEST(EstPieces, FragmentsFoldIntoOneConsensusRow) {
  const std::string full = "GCTAAAGACAATTACATAACATACACGTCAGCACGAAACTTGTTGGCCCAGTGTGAATCG";
  // Neighbouring fragments overlap by 15 residues, while f0 and f2 only touch at position 30, so
  // f1 is what ties the two ends together.
  const zvt::Rows rows = {{"f0", full.substr(0, 30)}, {"f1", full.substr(15, 30)}, {"f2", full.substr(30)}};
  Strategy_run r(rows, 50);
  r.CL->tg_mode = 2;                  // overlaps: end gaps are free
  choose_extension_mode("matrix", r.CL);  // row 0 is no sequence of the set: columns scored from the rows
  testing::internal::CaptureStderr();
  est_progressive_aln(r.A, r.CL);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(r.A->nseq, 1);
  EXPECT_EQ(std::string(r.A->seq_al[0]), full);
  EXPECT_NE(err.find("f2]->[len=   60]"), std::string::npos) << err;
}

TEST(EstPieces, WordRepeatDistancesAndColumnRuns) {
  // Words of four letters come back after 4 positions here, and the distance is scaled by 100000.
  // In the next case two-letter words repeat after 1 position, which gives 100000.
  EXPECT_DOUBLE_EQ(evaluate_est_order(nullptr, "ACGTACGTACGT", nullptr, 4), 400000);
  EXPECT_DOUBLE_EQ(evaluate_est_order(nullptr, "AAAAA", nullptr, 2), 100000);
  EXPECT_DOUBLE_EQ(evaluate_est_order(nullptr, "ACGT", nullptr, 2), 0);  // no repeat

  // The gap pattern changes after columns 2 and 4, which splits the alignment into three runs: a
  // alone, both rows, b alone.
  const zvt::Rows rows = {{"a", "AAAA----"}, {"b", "--AAAAAA"}};
  Alignment *A = zvt::make_aln(rows);
  testing::internal::CaptureStderr();
  // runs of row b: 0, 2 and 4 residues: (4 + 16) / 6^2
  EXPECT_NEAR(analyse_seq(A, 1), 20.0 / 36, 1e-9);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[0.56]");
  free_aln(A);
}

}  // namespace
