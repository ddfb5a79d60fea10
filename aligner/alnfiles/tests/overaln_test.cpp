// Over-aligned residues: the pair models, residue scores and marking, and
// the accuracy of a prediction against a reference.
#include "alnfiles/overaln.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/memory.h"
#include "records/tests/test_util.h"

using namespace zvt;

namespace {

using SV = std::vector<std::string>;

// The two rows after a model, labels shown as '1' and '0'; the second row is
// returned only where it differs from the first.
std::string labels(const char *model, std::string a, std::string b, OveralnP *P)
{
  std::strcpy(P->model, model);
  char *rows[2] = {&a[0], &b[0]};
  pw_aln2clean_pw_aln(rows, P);
  for (std::string *s : {&a, &b})
    for (char &c : *s)
      if (c == 0 || c == 1) c = (char)('0' + c);
  return a == b ? a : a + "|" + b;
}

const std::string kSame = "ACDEFGHIKLMNPQRSTVWYACDEFGHIKL";  // 30 residues

// Two rows that agree on 30 columns, then disagree on 20 (W against D,
// BLOSUM62 -4), then agree on 30.
std::vector<std::string> stretch_pair()
{
  return {kSame + std::string(20, 'W') + kSame, kSame + std::string(20, 'D') + kSame};
}

}  // namespace

TEST(OveralnModels, IdenticalRowsStayCorrectInBothModels)
{
  OveralnP P{};
  EXPECT_EQ(labels("fsa1", kSame, kSame, &P), std::string(30, '1'));
  EXPECT_EQ(P.p1, 90);
  EXPECT_EQ(P.p2, 15);
  EXPECT_EQ(P.target, 30);
  OveralnP Q{};
  // The exon model labels every column: the gap column and the boundary
  // mark (lower case in the first row) included.
  EXPECT_EQ(labels("fsa2", "ACD-EfGH", "ACDWEFGH", &Q), "11111111");
  EXPECT_EQ(Q.p1, 5);
  EXPECT_EQ(Q.p2, 15);
  EXPECT_EQ(Q.p4, 100);
  EXPECT_EQ(Q.target, 0);
}

TEST(OveralnModels, DissimilarStretchIsOveraligned)
{
  const std::vector<std::string> p = stretch_pair();
  OveralnP P{};
  EXPECT_EQ(labels("fsa1", p[0], p[1], &P), std::string(30, '1') + std::string(20, '0') + std::string(30, '1'));
  OveralnP Q{};
  EXPECT_EQ(labels("", p[0], p[1], &Q), std::string(30, '1') + std::string(20, '0') + std::string(30, '1'));
}

TEST(OveralnModels, PlainModelSkipsGapsAndX)
{
  OveralnP P{};
  EXPECT_EQ(labels("fsa1", "AC-xDE", "ACW-XE", &P), "11-xD1|11W-X1");
  // No column with two residues: the rows come back unchanged.
  OveralnP Q{};
  EXPECT_EQ(labels("fsa1", "AC--", "--DE", &Q), "AC--|--DE");
  int *w = pw_aln2clean_aln_weight("AC--", "--DE", 7, &Q);
  EXPECT_EQ(std::vector<int>(w, w + 5), (std::vector<int>{7, 7, 7, 7, 0}));
  vfree(w);
}

TEST(OveralnModels, WeightsFollowTheLabels)
{
  const std::vector<std::string> p = stretch_pair();
  OveralnP P{};
  int *w = pw_aln2clean_aln_weight(p[0].c_str(), p[1].c_str(), 3, &P);
  for (int c = 0; c < 80; c++) EXPECT_EQ(w[c], c >= 30 && c < 50 ? 0 : 3) << c;
  vfree(w);
}

TEST(OveralnModelsDeathTest, UnequalStrings)
{
  OveralnP P{};
  std::string a = "ACD", b = "AC";
  char *rows[2] = {&a[0], &b[0]};
  EXPECT_EXIT(pw_aln2clean_pw_aln_fsa1(rows, &P), testing::ExitedWithCode(1), "unaligned strings");
  EXPECT_EXIT(pw_aln2clean_pw_aln_fsa2(rows, &P), testing::ExitedWithCode(1), "unaligned strings");
  EXPECT_EXIT(pw_aln2clean_aln_weight("ACD", "AC", 1, &P), testing::ExitedWithCode(1),
              "Comparing unaligned sequences \\[FATAL:");
}

TEST(OveralnClean, IdenticalRowsScoreNine)
{
  Alignment *A = make_aln({{"a", "ACDE-F"}, {"b", "ACDE-F"}, {"c", "ACDE-F"}});
  OveralnP P{};
  std::strcpy(P.mode, "number");
  Alignment *B = aln2clean_pw_aln(A, &P);
  EXPECT_EQ(rows_of(B), (SV{"9999-9", "9999-9", "9999-9"}));
  EXPECT_EQ(P.threshold, 2);
  EXPECT_EQ(rows_of(A), (SV{"ACDE-F", "ACDE-F", "ACDE-F"}));
  free_aln(B);
  free_aln(A);
}

TEST(OveralnClean, ModesMarkTheOveralignedStretch)
{
  const std::vector<std::string> p = stretch_pair();
  const std::string mid = std::string(20, 'w');
  struct Case {
    const char *mode;
    std::string a, b;
  } cases[] = {
      // against itself 1, against the other 0: 5
      {"number", std::string(30, '9') + std::string(20, '5') + std::string(30, '9'),
       std::string(30, '9') + std::string(20, '5') + std::string(30, '9')},
      // threshold 0 becomes 2: scores of 5 stay upper case
      {"lower", p[0], p[1]},
      {"other", p[0], p[1]},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.mode);
    Alignment *A = make_aln({{"a", p[0]}, {"b", p[1]}});
    OveralnP P{};
    std::strcpy(P.mode, c.mode);
    Alignment *B = aln2clean_pw_aln(A, &P);
    EXPECT_EQ(rows_of(B), (SV{c.a, c.b}));
    EXPECT_EQ(rows_of(A), (SV{p[0], p[1]}));
    free_aln(B);
    free_aln(A);
  }
  // Against two rows that agree with it, the odd row's stretch scores 3:
  // lower-cased at threshold 3, kept at 2.
  for (int t : {2, 3}) {
    Alignment *A = make_aln({{"a", p[0]}, {"b", p[1]}, {"c", p[1]}});
    OveralnP P{};
    std::strcpy(P.mode, "lower");
    P.threshold = t;
    Alignment *B = aln2clean_pw_aln(A, &P);
    EXPECT_EQ(rows_of(B)[0], t == 3 ? kSame + mid + kSame : p[0]) << t;
    free_aln(B);
    free_aln(A);
  }
}

// The unaligning modes work on a copy: the caller's alignment keeps its
// layout (a score copy made from it earlier still fits it).
TEST(OveralnClean, UnalignModesLeaveTheCallersAlignment)
{
  const std::vector<std::string> p = stretch_pair();
  for (const char *mode : {"unalign", "unalign2"}) {
    SCOPED_TRACE(mode);
    Alignment *A = make_aln({{"a", p[0]}, {"b", p[1]}, {"c", p[1]}});
    OveralnP P{};
    std::strcpy(P.mode, mode);
    P.threshold = 3;
    Alignment *B = aln2clean_pw_aln(A, &P);
    EXPECT_EQ(rows_of(A), (SV{p[0], p[1], p[1]}));
    EXPECT_EQ(A->len_aln, 80);
    ASSERT_EQ(B->nseq, 3);
    EXPECT_EQ(B->len_aln, 100);
    const std::string a = B->seq_al[0], b = B->seq_al[1];
    EXPECT_EQ(a.substr(0, 30), kSame);
    EXPECT_NE(a.find(std::string(20, 'w')), std::string::npos);
    EXPECT_NE(b.find(std::string(20, 'D')), std::string::npos);
    for (int c = 0; c < B->len_aln; c++)
      EXPECT_FALSE(a[(size_t)c] == 'w' && b[(size_t)c] != '-') << c;
    free_aln(B);
    free_aln(A);
  }
}

TEST(OveralnPred, CountsTheNamedSymbol)
{
  // reference u u l l l, prediction u l u l l: for 'l' TP 2, FN 1, FP 1, TN 1
  Alignment *A = make_aln({{"r1", "AB-cde"}, {"r2", "ABC"}});
  Alignment *B = make_aln({{"r1", "AbCde"}, {"r2", "AB"}});
  float *r = aln2pred(A, B, "_case_l_");
  EXPECT_FLOAT_EQ(r[0], 2.0f / 3);
  EXPECT_FLOAT_EQ(r[1], 0.5f);
  EXPECT_FLOAT_EQ(r[2], 2.0f / 3);
  vfree(r);
  r = aln2pred(A, B, "case");
  EXPECT_EQ(std::vector<float>(r, r + 3), (std::vector<float>{0, 0, 0}));
  vfree(r);
  // Without "case" the residues are the symbols: 'b' is only predicted.
  testing::internal::CaptureStdout();
  r = aln2pred(A, B, "printstat_A_");
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(std::vector<float>(r, r + 3), (std::vector<float>{1, 1, 1}));
  vfree(r);
  EXPECT_NE(out.find(">r1 S=A sp=  1.00 sn=  1.00 sen2=  1.00 best=  1.00\n"), std::string::npos) << out;
  EXPECT_NE(out.find(">TOT S=b sp=  0.80 sn=  1.00 re=  0.00 best=  0.00\n"), std::string::npos) << out;
  EXPECT_EQ(out.find(">r2"), std::string::npos);
  free_aln(A);
  free_aln(B);
}

TEST(OveralnPred, PrintedPredictionMarksAgreement)
{
  Alignment *A = make_aln({{"r1", "ab-c"}, {"r3", "xyzz"}});
  Alignment *B = make_aln({{"r1", "a-bd"}, {"r2", "gg-g"}});
  testing::internal::CaptureStderr();
  float *r = aln2pred(A, B, "printaln");
  const std::string err = testing::internal::GetCapturedStderr();
  vfree(r);
  EXPECT_NE(err.find("A-Bd\n"), std::string::npos) << err;
  EXPECT_NE(err.find("----\n"), std::string::npos) << err;
  EXPECT_EQ(rows_of(B), (SV{"a-bd", "gg-g"}));
  free_aln(A);
  free_aln(B);
}

TEST(OveralnAnalyze, LoneResidueMissedByIdenticalRows)
{
  // W stands alone in its column (the reference lower-cases it); the
  // cleaning keeps it (nothing to over-align it with): sn 0, sp 1, re 1.
  Alignment *A = make_aln({{"r1", "ACDEFGHIK-"}, {"r2", "ACDEFGHIKW"}});
  float *r = analyze_overaln(A, A, "_case_l_", 0, 0, 0, 0, 0);
  EXPECT_EQ(std::vector<float>(r, r + 3), (std::vector<float>{0, 1, 1}));
  vfree(r);
  EXPECT_EQ(rows_of(A), (SV{"ACDEFGHIK-", "ACDEFGHIKW"}));
  free_aln(A);
}
