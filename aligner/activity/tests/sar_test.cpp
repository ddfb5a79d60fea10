// Activity (SAR) analyses: parameters, row matching, position files,
// activity-string measures, motifs, records, column selection and or_sar.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "alnutil/ktup_sar_sim.h"
#include "alnutil/sar_correlation.h"
#include "activity/sar_inputs.h"
#include "activity/sar_or.h"
#include "activity/sar_positions.h"
#include "activity/sar_predict.h"
#include "activity/sar_similarity.h"
#include "base/accuracy_stats.h"
#include "base/tests/private_dir.h"
#include "records/alignment.h"
#include "base/memory.h"
#include "records/sequence.h"

namespace {

Alignment *aln(const std::vector<std::pair<std::string, std::string>> &rows)
{
  std::vector<std::string> names, seqs;
  for (auto &r : rows) names.push_back(r.first), seqs.push_back(r.second);
  return sar_rows2aln((int)rows.size(), names.data(), seqs.data());
}

std::vector<std::string> names_of(Alignment *A)
{
  std::vector<std::string> v;
  for (int i = 0; i < A->nseq; i++) v.push_back(A->name[i]);
  return v;
}

std::string temp_file(const std::string &name, const std::string &text)
{
  std::string path = private_test_path(name);
  std::ofstream(path) << text;
  return path;
}

TEST(SarInputs, ParameterStrings)
{
  EXPECT_EQ(sar_param_word("_MODE_loo__NPOS_3", "_MODE_", "predict"), "loo");
  EXPECT_EQ(sar_param_int("_MODE_loo__NPOS_3", "_NPOS_", 2), 3);
  EXPECT_EQ(sar_param_word(nullptr, "_MODE_", "predict"), "predict");
  EXPECT_EQ(sar_param_int(nullptr, "_END_", 0), 0);
  EXPECT_EQ(sar_param_int("_START_5__END_5", "_END_", 0), 5);
}

TEST(SarInputs, CompoundsNamedByIndexWithoutList)
{
  EXPECT_STREQ(get_compound_name(0, nullptr), "0");
  EXPECT_STREQ(get_compound_name(12, nullptr), "12");
}

TEST(SarInputs, SetSarKeepsSharedRowsInAlignmentOrder)
{
  Alignment *A = aln({{"s1", "AC"}, {"s2", "AD"}, {"s3", "AE"}});
  Alignment *M = aln({{"s3", "I"}, {"x", "O"}, {"s1", "O"}});
  set_sar(A, M);
  EXPECT_EQ(names_of(A), (std::vector<std::string>{"s1", "s3"}));
  EXPECT_EQ(names_of(M), (std::vector<std::string>{"s1", "s3"}));
  EXPECT_STREQ(M->seq_al[1], "I");
  free_aln(A);
  free_aln(M);

  A = aln({{"s1", "AC"}});
  M = aln({{"x", "I"}});
  set_sar(A, M);
  EXPECT_EQ(A->nseq, 0);
  EXPECT_EQ(M->nseq, 0);
  free_aln(A);
  free_aln(M);
}

TEST(SarInputs, PredictionTargetsAreRowsTheMatrixLacks)
{
  Alignment *A = aln({{"s1", "AC"}, {"s2", "AD"}, {"s3", "AE"}});
  Alignment *M = aln({{"s2", "I"}});
  Alignment *T = get_prediction_target(A, M, nullptr);
  EXPECT_EQ(names_of(T), (std::vector<std::string>{"s1", "s3"}));
  EXPECT_EQ(A->nseq, 3);
  free_aln(T);
  free_aln(A);
  free_aln(M);
}

TEST(SarInputs, PositionFilesSumScoresPerColumn)
{
  Alignment *A = aln({{"s1", "A-CDEFG"}, {"s2", "ACCDEFG"}});
  std::string f = temp_file("sar_pos.txt",
                            "P: cons 5 2\nP: cons 5 3\nignored line\nP: s1 2 7\nP: nobody 1 9\nP: cons 99 1\n");
  int *mask = file2pos_list(A, f.c_str());
  EXPECT_EQ(mask[4], 5);
  EXPECT_EQ(mask[2], 7);  // residue 2 of s1 sits in column 3
  int sum = 0;
  for (int c = 0; c < A->len_aln; c++) sum += mask[c];
  EXPECT_EQ(sum, 12);
  vfree(mask);
  free_aln(A);
}

TEST(SarInputsDeathTest, MissingPositionFile)
{
  Alignment *A = aln({{"s1", "AC"}});
  EXPECT_EXIT(file2pos_list(A, "/nonexistent/pos"), testing::ExitedWithCode(1), "Could not read posfile");
  free_aln(A);
}

TEST(SarInputs, DisplaySarRenamesRows)
{
  Alignment *A = aln({{"s1", "AC"}, {"s2", "AD"}});
  Alignment *M = aln({{"c1", "IO"}});
  display_sar(A, M, "c2");
  EXPECT_EQ(names_of(A), (std::vector<std::string>{"s1", "s2"}));
  display_sar(A, M, "c1");
  EXPECT_EQ(names_of(A), (std::vector<std::string>{"I_s1_c1", "O_s2_c1"}));
  std::string long_compound(120, 'k');
  Alignment *L = aln({{long_compound, "I"}});
  display_sar(A, L, long_compound.c_str());  // longer than a name field: the name grows
  EXPECT_EQ(std::string(A->name[0]), "I_I_s1_c1_" + long_compound);
  free_aln(A);
  free_aln(M);
  free_aln(L);
}

TEST(SarInputs, SubsetCutsAlignmentAndCompoundMajorMatrix)
{
  Alignment *A = aln({{"s1", "AC"}, {"s2", "AD"}, {"s3", "AE"}});
  Alignment *M = aln({{"c1", "IOI"}, {"c2", "OOI"}});
  Alignment *subset = aln({{"s3", "A"}, {"zz", "A"}, {"s1", "A"}});
  Alignment *A2 = nullptr, *M2 = nullptr;
  sarset2subsarset(A, M, &A2, &M2, subset);
  EXPECT_EQ(names_of(A2), (std::vector<std::string>{"s3", "s1"}));
  EXPECT_EQ(names_of(M2), (std::vector<std::string>{"c1", "c2"}));
  EXPECT_STREQ(M2->seq_al[0], "II");
  EXPECT_STREQ(M2->seq_al[1], "IO");
  for (Alignment *x : {A, M, subset, A2, M2}) free_aln(x);
}

TEST(SarSimilarity, ActivityStringMeasures)
{
  EXPECT_NEAR(get_sar_sim("IIOO", "IOIO"), 33.33, 0.01);
  EXPECT_EQ(get_sar_sim2("IOOO", "OIOO"), 0);
  EXPECT_EQ(sarseq_pair2ev("IIOO", "IIOO", 1), 179);
  EXPECT_EQ(sarseq_pair2ev("IIOO", "IIO", 1), -1);
}

TEST(SarSimilarity, CompareSetWithItself)
{
  Sequence *S = declare_sequence(4, 4, 2);
  snprintf(S->name[0], 101, "a");
  snprintf(S->name[1], 101, "b");
  snprintf(S->seq[0], 5, "IIOO");
  snprintf(S->seq[1], 5, "OOOO");
  testing::internal::CaptureStdout();
  compare_sar_sequence(S, nullptr, 0);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find(">2               a               a CORR: 1.000 EVAL:   179"), std::string::npos) << out;
  EXPECT_NE(out.find(">2               a               b CORR: 0.000"), std::string::npos) << out;
  EXPECT_NE(out.find("ANTI:"), std::string::npos);
  testing::internal::CaptureStdout();
  compare_sar_sequence(S, nullptr, 3);
  out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find(">2               a               a               b CORR:"), std::string::npos) << out;
  free_sequence(S, -1);
}

TEST(SarSimilarityDeathTest, DepthAndLengthChecks)
{
  Sequence *S = declare_sequence(4, 4, 2);
  snprintf(S->seq[0], 5, "IIOO");
  snprintf(S->seq[1], 5, "IO");
  EXPECT_EXIT(compare_sar_sequence(S, nullptr, 6), testing::ExitedWithCode(1), "maximum depth: 5");
  EXPECT_EXIT(compare_sar_sequence(S, nullptr, 2), testing::ExitedWithCode(1), "");
  free_sequence(S, -1);
}

TEST(SarSimilarity, CorrelationAndDelta)
{
  // residue similarity follows activity similarity exactly
  Alignment *A = aln({{"s1", "WW"}, {"s2", "WW"}, {"s3", "AA"}});
  Alignment *M = aln({{"s1", "I"}, {"s2", "I"}, {"s3", "O"}});
  EXPECT_NEAR(sar_aln2r(A, M, nullptr, 0), 1.0, 1e-9);
  Alignment *G = aln({{"s1", "W-"}, {"s2", "WW"}, {"s3", "AA"}});
  EXPECT_EQ(sar_aln2r(G, M, nullptr, 0), 0);
  int mask[3] = {1, 0, 0};
  EXPECT_EQ(sar_aln2r(G, M, mask, 0), sar_aln2r(A, M, mask, 0));
  int none[3] = {0, 0, 0};
  EXPECT_EQ(sar_aln2delta(A, M, none, 0), 0);
  EXPECT_EQ(sar_aln2delta(G, M, mask, 0) == 0, false);
  for (Alignment *x : {A, M, G}) free_aln(x);
}

TEST(SarPredict, BestWordAndItsTies)
{
  // same word, one active one inactive: no word beats 0
  Alignment *A = aln({{"s1", "K"}, {"s2", "K"}});
  Alignment *M = aln({{"s1", "I"}, {"s2", "O"}});
  int mask[2] = {1, 0};
  float score = -1;
  char *w = or_id_evaluate2(A, M, nullptr, mask, 35, &score);
  ASSERT_NE(w, nullptr);
  EXPECT_STREQ(w, "");
  EXPECT_EQ(score, 0);
  vfree(w);
  Sar_motif motif = compound2word_motif(A, M, mask, 0, 0, nullptr, 35);
  Alignment *P = aln2prediction(A, {motif}, mask);
  EXPECT_STREQ(P->seq_al[0], "O");
  EXPECT_STREQ(P->seq_al[1], "O");
  free_aln(P);

  Alignment *B = aln({{"s1", "K"}, {"s2", "R"}, {"s3", "-"}});
  Alignment *N = aln({{"s1", "I"}, {"s2", "O"}, {"s3", "O"}});
  EXPECT_EQ(or_id_evaluate2(B, N, nullptr, mask, 35, &score), nullptr);
  Alignment *C = aln({{"s1", "K"}, {"s2", "R"}});
  w = or_id_evaluate2(C, M, nullptr, mask, 35, &score);
  EXPECT_STREQ(w, "K");
  EXPECT_EQ(score, 1000);
  vfree(w);
  for (Alignment *x : {A, M, B, N, C}) free_aln(x);
}

TEST(SarPredict, DegenerateMotifOfDepthZero)
{
  Alignment *A = aln({{"s1", "A"}, {"s2", "G"}, {"s3", "W"}});
  Alignment *M = aln({{"s1", "I"}, {"s2", "I"}, {"s3", "O"}});
  int mask[2] = {1, 0};
  Sar_motif m = compound2regexp_motif(A, M, mask, -1, 0, nullptr, 35);
  EXPECT_EQ(m, (Sar_motif{"AG"}));
  Alignment *P = aln2prediction(A, {m}, mask);
  EXPECT_STREQ(P->seq_al[0], "I");
  EXPECT_STREQ(P->seq_al[1], "I");
  EXPECT_STREQ(P->seq_al[2], "O");
  free_aln(P);
  int none[2] = {0, 0};
  EXPECT_TRUE(compound2regexp_motif(A, M, none, 0, 0, nullptr, 35).empty());
  // depth 2: groups of up to two letters; the best candidate separates
  Sar_motif d2 = compound2regexp_motif(A, M, mask, 2, 0, nullptr, 35);
  ASSERT_EQ(d2.size(), 1u);
  EXPECT_TRUE(sar_motif_match("A", d2) && sar_motif_match("G", d2) && !sar_motif_match("W", d2));
  for (Alignment *x : {A, M}) free_aln(x);
}

TEST(SarPredict, RecordsEvaluateCombineAndPrint)
{
  Alignment *M = aln({{"s1", "IO"}, {"s2", "OI"}});
  orp *r = declare_orp(2, 2, 3);
  r->sar = M;
  r->pred = aln({{"s1", "IO"}, {"s2", "OO"}});
  testing::internal::CaptureStdout();
  new_evaluate_prediction(r, nullptr, 35);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(r->tp, 1);
  EXPECT_EQ(r->tn, 2);
  EXPECT_EQ(r->fn, 1);
  EXPECT_FLOAT_EQ(r->sn, 0.5f);
  EXPECT_EQ(r->pred->score_aln, 500);

  r->name = "c";
  r->mode = "loo ";
  testing::internal::CaptureStdout();
  display_or_summary(r, nullptr, stdout, 34);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.rfind("\n>c          Mode: loo  Accuracy:   0.50 E-value:", 0), 0u) << out;
  EXPECT_EQ(out.substr(out.size() - 2), " \n");  // no column used: header and newline only

  orp *c = combine_2_predictions(r, nullptr, nullptr, M);
  c = combine_2_predictions(r, c, nullptr, M);
  EXPECT_EQ(c->sar_nseq, 2);
  EXPECT_EQ(c->tp, 2);
  EXPECT_STREQ(c->pred->seq_al[0], "II");
  EXPECT_STREQ(c->pred->seq_al[1], "OO");
  free_orp(c);
  free_orp(r);

  orp *z = declare_orp(0, 0, 0);
  z->best = rates2sensitivity(0, 0, 0, 0, &z->sp, &z->sn, &z->sen2, nullptr);
  EXPECT_EQ(z->best, 1);
  EXPECT_EQ(z->sp, 1);
  free_orp(z);
  free_aln(M);
}

TEST(SarPredictDeathTest, CompoundCountMismatch)
{
  Alignment *P = aln({{"s1", "IO"}});
  Alignment *M = aln({{"s1", "I"}});
  EXPECT_EXIT(evaluate_prediction(P, M, nullptr, 35), testing::ExitedWithCode(1), "Mismatch between number");
  free_aln(P);
  free_aln(M);
}

// Column 2 separates actives from inactives; column 1 is constant.
struct Separable : testing::Test {
  Alignment *A = aln({{"s1", "AKLV"}, {"s2", "AKMV"}, {"s3", "ARLV"}, {"s4", "ARMV"}});
  Alignment *M = aln({{"s1", "I"}, {"s2", "I"}, {"s3", "O"}, {"s4", "O"}});
  ~Separable() override
  {
    free_aln(A);
    free_aln(M);
  }
  std::vector<int> select(const char *parameters)
  {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int *mask = aln2predictive_positions(A, M, parameters, 35);
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    std::vector<int> v(mask, mask + A->len_aln);
    vfree(mask);
    return v;
  }
  // What or_sar prints on standard output for the rows X, the matrix S and
  // the parameters (standard error is dropped).
  static std::string or_sar_output(Alignment *X, Alignment *S, const std::string &parameters)
  {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    or_sar(X, S, parameters.c_str(), 34);
    std::string out = testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    return out;
  }
};

TEST_F(Separable, GreedyScanAndColumnScores)
{
  EXPECT_EQ(select("_NPOS_1"), (std::vector<int>{0, 1, 0, 0}));
  EXPECT_EQ(select("_NPOS_1__PREDMODE_BP2"), (std::vector<int>{0, 1, 0, 0}));
  EXPECT_EQ(select("_NPOS_-1"), (std::vector<int>{1, 1, 1, 1}));
  EXPECT_EQ(select("_NPOS_-3"), (std::vector<int>{0, 0, 0, 0}));
  EXPECT_EQ(select("_POSMODE_mat__NPOS_1"), (std::vector<int>{0, 1, 0, 0}));
  EXPECT_EQ(select("_POSMODE_mat__NPOS_0"), (std::vector<int>{0, 0, 0, 0}));
  EXPECT_EQ(select("_POSMODE_mat__NPOS_9"), (std::vector<int>{1, 1, 1, 1}));
  std::string f = temp_file("sar_posfile.txt", "P: cons 3 4\n");
  EXPECT_EQ(select(("_POSFILE_" + f).c_str()), (std::vector<int>{0, 0, 4, 0}));
}

TEST_F(Separable, EqualScoresKeepTheEarlierCandidate)
{
  // column 3 alone ties with column 4 (both score like no column): the
  // first of them wins; chosen again, it is listed twice
  Alignment *M2 = aln({{"s1", "I"}, {"s2", "O"}, {"s3", "I"}, {"s4", "O"}});
  std::swap(M, M2);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  int *mask = aln2predictive_positions(A, M, "_NPOS_2", 34);
  std::string out = testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("\nP_current: 3  S: 1000.000 D: "), std::string::npos) << out;
  EXPECT_NE(out.find("R:2\nR_best: 1000.000 with 2 pos"), std::string::npos) << out;
  vfree(mask);
  free_aln(M2);
}

TEST_F(Separable, PositionReport)
{
  int mask[4] = {0, 1, 0, 0};
  testing::internal::CaptureStdout();
  Alignment *R = display_pos(A, M, mask, nullptr);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("\nP: cons 2 3 S:    1 [DISPLAY_FULL_POS]"), std::string::npos);
  EXPECT_NE(out.find("\nP: s1 2 3 S: 1 [DISPLAY_POS]"), std::string::npos);
  EXPECT_NE(out.find("\nP: cons 2 3 S: 1 [DISPLAY_POS]\n"), std::string::npos);
  EXPECT_EQ(R->len_aln, 1);
  EXPECT_EQ(R->seq_al[2][0], 'R');
  free_aln(R);
}

TEST_F(Separable, OrSarSelfPrintsEveryCompoundAndTheCombinedRecord)
{
  Alignment *M2 = aln({{"s1", "IO"}, {"s2", "IO"}, {"s3", "OI"}, {"s4", "OI"}});
  std::string out = or_sar_output(A, M2, "_MODE_self__NPOS_1");
  size_t c0 = out.find("\n>0          Mode: self Accuracy:   1.00");
  size_t c1 = out.find("\n>1          Mode: self Accuracy:   1.00");
  size_t all = out.find("\n>ALL        Mode: COMBINED Accuracy:   1.00");
  EXPECT_TRUE(c0 != std::string::npos && c1 > c0 && all > c1) << out;
  EXPECT_NE(out.find(">ALL        Mode: COMBINED P: cons   2 SC:    2"), std::string::npos) << out;
  EXPECT_EQ(A->score_aln, 1000);
  EXPECT_EQ(A->nseq, 4);  // the caller's alignment keeps its rows
  free_aln(M2);
}

TEST_F(Separable, StartAndEndNumberTheAnalysedColumns)
{
  for (const char *mode : {"single", "all"}) {
    std::string p = std::string("_MODE_self__NPOS_1__START_2__END_3__SARMODE_") + mode;
    std::string out = or_sar_output(A, M, p);
    EXPECT_NE(out.find("COMBINED P: cons   2 SC:    1"), std::string::npos) << mode << out;
  }
}

TEST_F(Separable, LeaveOneOutAndPrediction)
{
  std::string out = or_sar_output(A, M, "_MODE_loo__NPOS_1");
  EXPECT_NE(out.find("Mode: loo  Accuracy:"), std::string::npos) << out;
  EXPECT_NE(out.find("Mode: self Accuracy:"), std::string::npos) << out;

  Alignment *B = aln({{"s1", "AKLV"}, {"s2", "AKMV"}, {"s3", "ARLV"}, {"s4", "ARMV"}, {"new", "AKLV"}});
  out = or_sar_output(B, M, "_MODE_predict__NPOS_1");
  EXPECT_NE(out.find("\n>                 new                    0 I"), std::string::npos) << out;
  free_aln(B);
}

TEST_F(Separable, CompoundLeaveOneOutAndJackknife)
{
  std::string out = or_sar_output(A, M, "_MODE_comploo__NPOS_1__SARMODE_all");
  EXPECT_NE(out.find("\nP: cons    2 RS:    4 RC:     1 FC:"), std::string::npos) << out;
  EXPECT_NE(out.find("[COMP_LIST]"), std::string::npos);

  out = or_sar_output(A, M, "_MODE_jack__NPOS_1__JNIT_3__JNSEQ_0");
  EXPECT_NE(out.find("\nP: cons 2 3 S:    3 [DISPLAY_FULL_POS]"), std::string::npos) << out;
}

TEST_F(Separable, SelectedColumnAlignmentFiles)
{
  std::string aln_file = private_test_path("sar_pos.aln"), tree_file = private_test_path("sar_pos.dnd");
  std::string p = "_MODE_pos__NPOS_2__SARMODE_all__OUTALN_" + aln_file + "__OUTTREE_" + tree_file;
  or_sar_output(A, M, p);
  std::ifstream t(tree_file);
  std::string tree((std::istreambuf_iterator<char>(t)), std::istreambuf_iterator<char>());
  EXPECT_NE(tree.find("s4"), std::string::npos) << tree;
  EXPECT_NE(tree.find(";"), std::string::npos) << tree;
  std::ifstream a(aln_file);
  EXPECT_TRUE(a.good());
}

TEST_F(Separable, CorrelationModeEndsTheRun)
{
  EXPECT_EXIT(or_sar(A, M, "_MODE_sim__NPOS_1__SARMODE_all", 34), testing::ExitedWithCode(0), "");
}

using SarOrDeathTest = Separable;

TEST_F(SarOrDeathTest, BadParametersEndTheRun)
{
  EXPECT_EXIT(or_sar(A, M, "_START_6__END_5", 34), testing::ExitedWithCode(1),
              "_START_5 and _END_5 are incompatible with the aln \\[len=4\\]");
  EXPECT_EXIT(or_sar(A, M, "_START_0", 34), testing::ExitedWithCode(1), "incompatible with the aln");
  EXPECT_EXIT(or_sar(A, M, "_MODE_nothing", 34), testing::ExitedWithCode(1),
              "nothing is an unknown mode of or_sar  \\[FATAL");
  EXPECT_EXIT(or_sar(A, M, "_ROTATE_1", 34), testing::ExitedWithCode(1),
              "Alignment and SAR matrix are incompatible");
  EXPECT_EXIT(or_sar(A, M, "_POSMODE_other", 34), testing::ExitedWithCode(1), "other is an unknown _POSMODE_");
  EXPECT_EXIT(or_sar(A, M, "_PREDMODE_XX", 34), testing::ExitedWithCode(1), "Unknown mode: XX");
  EXPECT_EXIT(or_sar(A, M, "_MODE_comppos__NPOS_1", 34), testing::ExitedWithCode(1), "");
  EXPECT_EXIT(or_sar(A, M, "help", 34), testing::ExitedWithCode(0), "");
}

TEST_F(Separable, RotatedMatrixAndSingleColumnStart)
{
  Alignment *R = aln({{"c1", "IIOO"}});
  std::string out = or_sar_output(A, R, "_ROTATE_1__MODE_self__NPOS_1__START_2__END_2");
  EXPECT_NE(out.find("COMBINED P: cons   2 SC:    1"), std::string::npos) << out;
  EXPECT_EQ(A->score_aln, 1000);
  free_aln(R);
}

}  // namespace
