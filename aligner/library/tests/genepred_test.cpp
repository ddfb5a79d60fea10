// Gene-prediction statistics, accuracy and evaluation, the exon-prediction
// test and the custom residue-pair score slots.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "lib_test_util.h"
#include "library/custom_pair_scores.h"
#include "library/genepred.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/tests/files_test_dirs.h"
#include "system/tests/process_test_start.h"

using namespace zvl;

namespace {

// Two genes: "atg" start, coding codons and "taa" stop in upper case.
const Named genes = {{"g1", "ccATGAAAGCCTAAcc"}, {"g2", "cATGGCCAAATAAggg"}};

// A library that supports the annotated coding residues of both genes.
Constraint_list *gene_lib(Sequence *S)
{
  Constraint_list *CL = make_lib(S);
  CL->cpu = 0;
  snprintf(CL->genepred_score, sizeof CL->genepred_score, "nsd");
  // Capitals pair up when they sit at the same distance from their own start codon, which begins
  // at residue 3 in g1 and at residue 2 in g2. That links 3 with 2, 4 with 3 and so on to 14 with
  // 13: twelve pairs of weight 500. Residues count from 1, hence the - 1 when a letter is read.
  for (int r1 = 1; r1 <= S->len[0]; r1++)
    if (isupper((unsigned char)S->seq[0][r1 - 1]))
      for (int r2 = 1; r2 <= S->len[1]; r2++)
        if (isupper((unsigned char)S->seq[1][r2 - 1]) && (r1 - 3) == (r2 - 2)) add_pair(CL, 0, r1, 1, r2, 500);
  return CL;
}

}  // namespace

TEST(Genepred, CodingLengthStatistics)
{
  Sequence *S = make_seq({{"a", "aaCCCaa"}, {"b", "GGGGGa"}, {"c", "tttt"}});
  int *len = genepred2orf_len(S);
  // Capitals are the coding residues, so the three sequences count 3, 5 and 0; one without
  // capitals still takes part in the averages below.
  EXPECT_EQ(std::vector<int>(len, len + 3), std::vector<int>({3, 5, 0}));
  vfree(len);
  EXPECT_DOUBLE_EQ(genepred2avg(S), 8.0 / 3);
  // The spread is the mean of the squares less the square of the mean, divided by n and not n - 1:
  // 34/3 - 64/9 = 38/9, so about 2.05.
  EXPECT_NEAR(genepred2sd(S), sqrt((9 + 25) / 3.0 - 64 / 9.0), 1e-9);
  const double avg = 8.0 / 3, sd = genepred2sd(S);
  // The deviations are taken without sign, or they would cancel: 1/3 + 7/3 + 8/3 = 16/3, over the
  // spread and over three sequences, about 0.87.
  EXPECT_NEAR(genepred2zsum2(S), (fabs(3 - avg) + fabs(5 - avg) + fabs(0 - avg)) / sd / 3, 1e-5);
  free_sequence(S, -1);

  // equal lengths: no spread, and no z-score (a defined 0)
  S = make_seq({{"a", "AAc"}, {"b", "cGG"}});
  EXPECT_EQ(genepred2sd(S), 0);
  EXPECT_EQ(genepred2zsum2(S), 0);
  free_sequence(S, -1);
}

TEST(Genepred, AccuracyAgainstTheReference)
{
  Sequence *R = make_seq({{"a", "aaCCCaa"}, {"b", "GGGaaa"}});
  // P lists the two genes in the opposite order, so a perfect score needs them matched by name and
  // not by index.
  Sequence *P = make_seq({{"b", "GGGaaa"}, {"a", "aaCCCaa"}});
  EXPECT_FLOAT_EQ(seq_genepred2acc(R, P, "best"), 1);
  EXPECT_FLOAT_EQ(seq_genepred2acc(R, P, "a"), 1);
  EXPECT_FLOAT_EQ(genepred2acc(R, P), 1);
  // In Q the coding of a is the exact inverse of the reference while b is unchanged. The loss must
  // therefore show for a and for the whole set, and leave b at 1.
  Sequence *Q = make_seq({{"a", "AAcccAA"}, {"b", "GGGaaa"}});
  EXPECT_LT(seq_genepred2acc(R, Q, "a"), 1);
  EXPECT_FLOAT_EQ(seq_genepred2acc(R, Q, "b"), 1);
  EXPECT_LT(genepred2acc(R, Q), 1);
  EXPECT_EXIT(seq_genepred2acc(R, Q, "zz"), testing::ExitedWithCode(1), "zz is not a valid sequence");
  free_sequence(Q, -1);
  free_sequence(P, -1);
  free_sequence(R, -1);
}

TEST(Genepred, EvaluationKeepsTheBestCycle)
{
  const std::string d = new_test_dir("genepred");
  // No alignment is passed, so the sequences of the result come from the library. Position 4 of g1
  // is a capital whether counted from 0 or from 1. The residue weights are freed and their pointer
  // cleared before free_aln, whose returned sequence set is then freed in turn.
  IN_CHILD("", {
    start_in(d);
    Sequence *S = make_seq(genes);
    Constraint_list *CL = gene_lib(S);
    ASSERT_GT(CL->ne, 0);
    testing::internal::CaptureStderr();
    Alignment *E = zorvak_seq_evaluate_output(nullptr, CL);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("\nSCORE_MODE: nsd\n"), std::string::npos);
    EXPECT_NE(err.find("Cycle:  1 LIB: "), std::string::npos) << err;
    EXPECT_NE(err.find("\nSelected Cycle: "), std::string::npos);
    ASSERT_EQ(E->nseq, 2);
    EXPECT_STREQ(E->name[0], "g1");
    ASSERT_NE(E->score_res, nullptr);
    EXPECT_GT(E->score_res[0][4], 0);  // a supported coding residue
    free_int(E->score_res, -1);
    E->score_res = nullptr;
    free_sequence(free_aln(E), -1);
    free_constraint_list_full(CL);

    // an empty library runs no cycle: no residue weights
    CL = make_lib(make_seq(genes));
    testing::internal::CaptureStderr();
    E = zorvak_seq_evaluate_output(nullptr, CL);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(E->score_res, nullptr);
    EXPECT_EQ(E->nseq, 2);
    free_sequence(free_aln(E), -1);
    free_constraint_list_full(CL);
  });
}

TEST(GenepredDeathTest, ExonPredictionTestPrintsAndEnds)
{
  Sequence *S = make_seq(genes);
  Constraint_list *CL = gene_lib(S);
  // The function ends the process itself with status 0, so it has to run inside EXPECT_EXIT, which
  // matches the text on stderr. The second library has one sequence, no pairs and no capitals, and
  // must still get as far as the count.
  EXPECT_EXIT(test_gene2prot(CL, 0), testing::ExitedWithCode(0), "\nN coding=[0-9]+\n");
  Constraint_list *empty = make_lib(make_seq({{"x", "acgu"}}));
  EXPECT_EXIT(test_gene2prot(empty, 0), testing::ExitedWithCode(0), "N coding=");
  free_constraint_list_full(empty);
  free_constraint_list_full(CL);
}

TEST(CustomPairScores, SlotsByName)
{
  EXPECT_EQ(custom_pair_score_function("custom_pair_score_function7"), custom_pair_score_function7);
  EXPECT_EQ(custom_pair_score_function("custom_pair_score_function10"), custom_pair_score_function10);
  // A name past the last slot and a null name both give null, so a caller can test the result
  // before using it.
  EXPECT_EQ(custom_pair_score_function("custom_pair_score_function11"), nullptr);
  EXPECT_EQ(custom_pair_score_function(nullptr), nullptr);
  EXPECT_EQ(custom_pair_score_function7(nullptr, 0, 1, 1, 1), 0);
  EXPECT_EQ(custom_pair_score_function2(nullptr, 3, 9, 2, 4), 0);
}

TEST(CustomPairScores, TestHookWritesItsFileAndEndsWell)
{
  const std::string d = new_test_dir("custom");
  IN_CHILD("", {
    start_in(d);
    static char a[] = "alpha", b[] = "beta";
    static char *words[] = {a, b};
    connect_custom_score_strings([](Constraint_list *, int *n) {
      *n = 2;
      // The array is static, so the lambda can name it without a capture and the pointer stays
      // valid after it returns.
      return words;
    });
    custom_pair_score_function1(nullptr, 0, 1, 1, 1);
  });
  // The parent reads the file after the child is done: a newline and a tab before each connected
  // string, then the closing mark.
  EXPECT_EQ(slurp(d + "/work/test_file"), "\n\talpha\n\tbeta\nTEST OK");
}
