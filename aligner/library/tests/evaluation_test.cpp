// Evaluation of alignments against the library: the triplet evaluation
// (serial and forked), the dispatch, the consistency evaluators, the pair
// score report and the letter-based evaluations.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "library/evaluation.h"
#include "library/extension_modes.h"
#include "library/matrix_evaluation.h"
#include "library/matrix_scores.h"
#include "library/packed_library.h"
#include "library/triplet_scores.h"
#include "lib_test_util.h"
#include "records/alignment.h"
#include "base/tests/files_test_dirs.h"
#include "system/tests/process_test_start.h"

using namespace zvl;

namespace {

// X1-Y1, Y1-Z2, X1-Z2 (weight 1000 unless given), aligned with Z1 under X1
// and Y1.
struct Shifted {
  Sequence *S = make_seq({{"X", "ab"}, {"Y", "ab"}, {"Z", "ab"}});
  Constraint_list *CL = make_lib(S);
  Alignment *A = aln_of(S, {"ab", "ab", "ab"});
  Shifted(int xy = 1000, int yz = 1000, int xz = 1000)
  {
    add_pair(CL, 0, 1, 1, 1, xy);
    add_pair(CL, 1, 1, 2, 2, yz);
    add_pair(CL, 0, 1, 2, 2, xz);
    choose_extension_mode("triplet", CL);
  }
  ~Shifted()
  {
    free_aln(A);
    free_constraint_list_full(CL);
  }
};

// Six sequences of twenty residues, 300 random pairs (weights 1..top, the
// generator seeded with seed), aligned as they stand.
struct Random_library {
  Sequence *S = make_seq_n(6, 20);
  Constraint_list *CL = make_lib(S);
  Alignment *A = nullptr;
  Random_library(unsigned seed, int top)
  {
    srand(seed);
    for (int e = 0; e < 300; e++) {
      int s1 = rand() % 6, s2 = rand() % 6;
      if (s1 != s2) add_pair(CL, s1, 1 + rand() % 20, s2, 1 + rand() % 20, 1 + rand() % top);
    }
    std::vector<std::string> rows;
    for (int i = 0; i < 6; i++) rows.push_back(S->seq[i]);
    A = aln_of(S, rows);
  }
  ~Random_library()
  {
    free_aln(A);
    free_constraint_list_full(CL);
  }
};

// B's cells and scores are those of ref (20 columns); `what` names the case.
template <class What>
void expect_same_scores(Alignment *B, Alignment *ref, What what)
{
  for (int i = 0; i <= ref->nseq; i++)
    EXPECT_EQ(std::string(B->seq_al[i], 20), std::string(ref->seq_al[i], 20)) << what;
  for (int i = 0; i < ref->nseq; i++) EXPECT_EQ(B->score_seq[i], ref->score_seq[i]) << what;
  EXPECT_EQ(B->score_aln, ref->score_aln) << what;
}

std::vector<int> column(Alignment *B, int c)
{
  std::vector<int> v;
  for (int i = 0; i <= B->nseq; i++) v.push_back(B->seq_al[i][c]);
  return v;
}

}  // namespace

TEST(TripletEvaluation, HandCheckedScores)
{
  // weights within 16 bits and weights beyond them (read from the rows)
  struct Case {
    int xy, yz, xz;
    std::vector<int> col0, col1;
    int aln, x, y, z;
  };
  const std::vector<Case> cases = {
      // X1, Y1: K 4000 of T 5000; Z1 has no entry; consensus 6000 / 8000.
      // X2, Y2 have no entry; Z2: 3000 / 5000; consensus 2000 / 4000.
      {1000, 1000, 1000, {8, 8, 9, 7}, {9, 9, 6, 5}, 66, 75, 75, 50},
      // X1: 71002 / 141002, Y1: 141001 / 141002, Z2: 71001 / 141002;
      // consensus 210003 / 280004 and 70001 / 140002.
      {70000, 70000, 1, {5, 9, 9, 7}, {9, 9, 5, 5}, 66, 50, 99, 50},
  };
  for (const Case &c : cases) {
    Shifted t(c.xy, c.yz, c.xz);
    Alignment *B = nfork_triplet_zorvak_evaluate_output(t.A, t.CL);
    EXPECT_EQ(column(B, 0), c.col0) << c.xy;
    EXPECT_EQ(column(B, 1), c.col1) << c.xy;
    EXPECT_STREQ(B->name[3], "cons");
    EXPECT_EQ(B->score_aln, c.aln);
    EXPECT_EQ(t.A->score_aln, c.aln);
    EXPECT_EQ(B->score_seq[0], c.x);
    EXPECT_EQ(B->score_seq[1], c.y);
    EXPECT_EQ(B->score_seq[2], c.z);
    free_aln(B);
  }
}

TEST(TripletEvaluation, ForkedEqualsSerialForEveryProcessCount)
{
  const std::string d = new_test_dir("tfork");
  IN_CHILD("", {
    start_in(d);
    Random_library t(3, 100);
    Alignment *ref = nfork_triplet_zorvak_evaluate_output(t.A, t.CL);
    for (int n : {1, 2, 4, 8}) {
      Alignment *B = fork_triplet_zorvak_evaluate_output(t.A, t.CL, n);
      expect_same_scores(B, ref, n);
      free_aln(B);
    }
    free_aln(ref);
  });
}

// A library held packed both ways is read as it is, flat or with its
// weights joined to the slots: the scores of the rows.
TEST(TripletEvaluation, PackedLibraryScoresAsItsRows)
{
  setenv("NUMBER_OF_PROCESSORS_4_ZORVAK", "1", 1);
  Random_library t(5, 1000);
  Alignment *ref = nfork_triplet_zorvak_evaluate_output(t.A, t.CL);
  for (const bool joined : {false, true}) {
    t.CL->packed = pack_constraint_list(t.CL, 1);
    ASSERT_NE(t.CL->packed, nullptr);
    t.CL->packed->mirrored = true;
    if (joined) {
      ASSERT_TRUE(join_packed_weights(t.CL->packed));
    }
    Alignment *B = nfork_triplet_zorvak_evaluate_output(t.A, t.CL);
    expect_same_scores(B, ref, joined);
    free_aln(B);
    t.CL->packed = free_packed_library(t.CL->packed);
  }
  unsetenv("NUMBER_OF_PROCESSORS_4_ZORVAK");
  free_aln(ref);
}

TEST(Evaluation, DispatchByMode)
{
  Shifted t;
  setenv("NUMBER_OF_PROCESSORS_4_ZORVAK", "1", 1);
  Alignment *ref = nfork_triplet_zorvak_evaluate_output(t.A, t.CL);
  for (const char *mode : {"slow_triplet", "tcs", "triplet"}) {
    Alignment *B = main_zorvak_evaluate_output(t.A, t.CL, mode);
    EXPECT_EQ(column(B, 0), column(ref, 0)) << mode;
    free_aln(B);
  }
  free_aln(ref);
  EXPECT_EQ(main_zorvak_evaluate_output(t.A, t.CL, "no"), nullptr);
  // A matrix scorer turns every consistency mode into the matrix evaluation.
  t.CL->evaluate_residue_pair = evaluate_matrix_score;
  Alignment *B = main_zorvak_evaluate_output(t.A, t.CL, "triplet");
  EXPECT_EQ(B->seq_al[0][0], '9');
  EXPECT_EQ(B->score_aln, 1000);
  free_aln(B);
  unsetenv("NUMBER_OF_PROCESSORS_4_ZORVAK");
  EXPECT_EXIT(
      {
        Shifted u;
        main_zorvak_evaluate_output(u.A, u.CL, "unheard_of");
      },
      ::testing::ExitedWithCode(1), "UNKNOWN MODE FOR ALIGNMENT EVALUATION: \\*unheard_of\\*");
}

TEST(Evaluation, ConsistencyEvaluators)
{
  Shifted t;
  // One sequence alone: nothing is comparable.
  Alignment *one = aln_of(t.S, {"ab"});
  Alignment *B = fast_zorvak_evaluate_output(one, t.CL);
  EXPECT_EQ(column(B, 0), (std::vector<int>{127, 127}));
  EXPECT_EQ(B->score_aln, 0);
  free_aln(B);
  free_aln(one);
  // Fast and slow: Z1 has no entry (127); X1 and Y1 are scored.
  for (auto f : {fast_zorvak_evaluate_output, slow_zorvak_evaluate_output}) {
    B = f(t.A, t.CL);
    EXPECT_EQ(B->seq_al[2][0], 127);
    EXPECT_LE(B->seq_al[0][0], 9);
    EXPECT_LE(B->seq_al[3][0], 9);
    EXPECT_EQ(B->seq_al[0][1], 127);
    free_aln(B);
  }
  // Non-extended: the stored weights; Z1 gathered none and scores 0.
  B = non_extended_zorvak_evaluate_output(t.A, t.CL);
  EXPECT_EQ(column(B, 0), (std::vector<int>{9, 9, 0, 6}));
  free_aln(B);
}

TEST(Evaluation, OverlayAndChain)
{
  Shifted t;
  setenv("NUMBER_OF_PROCESSORS_4_ZORVAK", "1", 1);
  Alignment *E = nfork_triplet_zorvak_evaluate_output(t.A, t.CL);
  strcpy(t.A->seq_al[0], "aB");
  overlay_alignment_evaluation(t.A, E);
  EXPECT_EQ(E->seq_al[0][0], 0);
  EXPECT_EQ(E->seq_al[0][1], 9);
  free_aln(E);
  // A chain is evaluated from its second alignment on.
  t.A->next = aln_of(t.S, {"ab", "ab", "ab"});
  t.A->next->next = aln_of(t.S, {"ab", "ab", "ab"});
  E = main_zorvak_evaluate_output(t.A, t.CL, "triplet");
  ASSERT_NE(E, nullptr);
  ASSERT_NE(E->next, nullptr);
  EXPECT_EQ(E->next->next, nullptr);
  free_aln(E);
  unsetenv("NUMBER_OF_PROCESSORS_4_ZORVAK");
}

TEST(Evaluation, SpReport)
{
  Shifted t;
  std::string out = temp_path("sp");
  Alignment *apart = aln_of(t.S, {"a-", "-a"});
  sp_triplet_zorvak_evaluate_output(apart, t.CL, out.c_str());
  EXPECT_EQ(slurp(out), "! SP_ASCII_FORMAT_O1\n! <column> <seq1> <seq2> <tcs score>\n");
  sp_triplet_zorvak_evaluate_output(t.A, t.CL, out.c_str());
  // X1-Y1: direct 1000 each side, plus the paths through Z2 (both land on
  // the partner): 4000 / 4000.
  EXPECT_NE(slurp(out).find("1 1 2 1.000\n"), std::string::npos) << slurp(out);
  free_aln(apart);
  remove(out.c_str());
}

TEST(MatrixEvaluation, LetterBasedModes)
{
  Sequence *S = make_seq({{"a", "AKW"}, {"b", "AKW"}, {"c", "ARW"}});
  Constraint_list *CL = make_lib(S);
  Alignment *A = aln_of(S, {"AKW-", "AKW-", "ARWW"});
  A->len_aln = 4;
  Alignment *B = matrix_evaluate_output(A, CL);
  EXPECT_EQ(std::string(B->seq_al[0], 3), "999");
  EXPECT_EQ(B->seq_al[2][3], 127);  // a residue alone in its column
  EXPECT_STREQ(B->name[3], "cons");
  free_aln(B);
  B = sar_evaluate_output(A, CL);
  EXPECT_EQ(B->seq_al[2][3], '0');  // a residue facing gaps disagrees
  EXPECT_EQ(B->seq_al[2][1], '0');
  free_aln(B);
  B = categories_evaluate_output(A, CL);
  EXPECT_EQ(B->seq_al[3][0], '9');
  free_aln(B);
  B = boxshade_evaluate_output(A, CL, 66);
  EXPECT_EQ(B->seq_al[3][1], '0');  // K leads with 66%: at the threshold
  EXPECT_EQ(B->seq_al[0][1], 'K');
  EXPECT_EQ(B->seq_al[0][0], '9');
  free_aln(B);
  free_aln(A);
  free_constraint_list_full(CL);
}
