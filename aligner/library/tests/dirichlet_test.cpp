// Dirichlet mixtures, amino-acid codes and the random profile sequence.
#include "library/dirichlet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include "base/arrays.h"
#include "base/memory.h"
#include "base/tests/private_dir.h"
#include "records/tests/test_util.h"

using namespace zvt;

namespace {

// The position of a letter in this string is its code, so a is 0 and y is 19. Profiles, counts and
// mixture components in these tests use the same order.
const char kAa[] = "acdefghiklmnpqrstvwy";

// log B(x) over 20 values, computed here with lgamma.
double log_beta(const double *x)
{
  double s = 0, t = 0;
  for (int j = 0; j < 20; j++) {
    s += lgamma(x[j]);
    t += x[j];
  }
  return s - lgamma(t);
}

// The posterior log probabilities written out from the mixture, lgamma only.
void expected_posterior(Mixture *D, const double *n, double *out)
{
  // Starts far below any log value that can occur, so the first component always replaces it.
  double post[9], m = -1e300, total_n = 0;
  int count_sum = 0;
  for (int j = 0; j < 20; j++) {
    count_sum = (int)(count_sum + n[j]);
    total_n += n[j];
  }
  for (int i = 0; i < 9; i++) {
    double x[20];
    // For whole counts, as the tests pass them, the truncation changes nothing.
    for (int j = 0; j < 20; j++) x[j] = trunc(n[j]) + D->alpha[i][j];
    double s = 0, t = 0, a = 0;
    for (int j = 0; j < 20; j++) {
      s += lgamma(x[j]);
      t += n[j] + D->alpha[i][j];
      a += D->alpha[i][j];
    }
    (void)a;
    // Log of the ratio B(n + alpha) / B(alpha), which says how well component i explains the
    // counts. The component weight is not in it yet and enters in the sum below.
    post[i] = s - lgamma(t) - log_beta(D->alpha[i]);
    m = std::max(m, post[i]);
  }
  double g[20], sum = 0;
  for (int j = 0; j < 20; j++) {
    g[j] = 0;
    for (int i = 0; i < 9; i++) {
      double a = 0;
      for (int k = 0; k < 20; k++) a += D->alpha[i][k];
      // Subtracting the largest log value makes the biggest exponential 1, so large counts do not
      // underflow to zero everywhere. The common factor cancels when the sum is divided out. The
      // last fraction is the estimate of component i: counts plus alpha over their total.
      g[j] += exp(post[i] - m) * D->weight[i] * (n[j] + D->alpha[i][j]) / (count_sum + a);
    }
    sum += g[j];
  }
  for (int j = 0; j < 20; j++) out[j] = log(g[j]) - log(sum);
}

}  // namespace

TEST(Dirichlet, LetterCodes)
{
  EXPECT_EQ(dirichlet_code('A'), 0);
  EXPECT_EQ(dirichlet_code('a'), 0);
  EXPECT_EQ(dirichlet_code('y'), 19);
  // Four letters outside the alphabet borrow a neighbour's code here: b counts as a, j as i, o as
  // n and u as t. The lookup table below has no such aliases and gives -1 for b.
  EXPECT_EQ(dirichlet_code('b'), 0);
  EXPECT_EQ(dirichlet_code('J'), dirichlet_code('i'));
  EXPECT_EQ(dirichlet_code('o'), dirichlet_code('n'));
  EXPECT_EQ(dirichlet_code('u'), dirichlet_code('t'));
  int *lu = aa2dirichlet_code_lu();
  int *back = dirichlet_code2aa_lu();
  for (int j = 0; j < 20; j++) {
    EXPECT_EQ(lu[(int)kAa[j]], j);
    EXPECT_EQ(lu[toupper(kAa[j])], j);
    EXPECT_EQ(back[j], kAa[j]);
  }
  EXPECT_EQ(lu[(int)'b'], -1);
  EXPECT_EQ(lu[(int)'-'], -1);
}

// x, z and the gap sign have no code and end the run. The gap fails with a message different from
// that of the two letters.
TEST(DirichletDeathTest, CodesOutsideTheAlphabetEndTheRun)
{
  EXPECT_EXIT(dirichlet_code('x'), testing::ExitedWithCode(1), "ERROR in dirichlet_code");
  EXPECT_EXIT(dirichlet_code('Z'), testing::ExitedWithCode(1), "ERROR in dirichlet_code");
  EXPECT_EXIT(dirichlet_code('-'), testing::ExitedWithCode(1), "CODE UNDEFINED");
}

TEST(Dirichlet, BuiltInMixtureAndFile)
{
  Mixture *D = read_dirichlet(nullptr);
  ASSERT_EQ(D->n_comp, 9);
  EXPECT_FLOAT_EQ((float)D->weight[0], 0.178091f);
  EXPECT_FLOAT_EQ((float)D->alpha[0][0], 0.270671f);
  EXPECT_FLOAT_EQ((float)D->alpha[4][9], 0.999446f);  // component 5, L
  EXPECT_FLOAT_EQ((float)D->weight[8], 0.234585f);
  EXPECT_FLOAT_EQ((float)D->alpha[8][19], 0.002686f);
  double q = 0;
  for (int i = 0; i < 9; i++) q += D->weight[i];
  EXPECT_NEAR(q, 1.0, 1e-5);
  // the same numbers through a mixture file
  const std::string file = private_test_path("zv_mixture.txt");
  {
    // The block closes the stream, so the file is complete on disk before it is read back. A
    // component is written as its weight, then 1.0, then its 20 alpha values.
    std::ofstream out(file);
    for (int i = 0; i < 9; i++) {
      out << D->weight[i] << "\n1.0";
      for (int j = 0; j < 20; j++) out << " " << D->alpha[i][j];
      out << "\n";
    }
  }
  testing::internal::CaptureStderr();
  Mixture *F = read_dirichlet(file.c_str());
  EXPECT_NE(testing::internal::GetCapturedStderr().find("\nN_C=9"), std::string::npos);
  for (int i = 0; i < 9; i++)
    for (int j = 0; j < 20; j++) EXPECT_FLOAT_EQ((float)F->alpha[i][j], (float)D->alpha[i][j]);
  free_mixture(F);
  free_mixture(D);
  {
    // Reopening cuts the file down to one short record. The reader has to stop with an error,
    // because a mixture needs nine components.
    std::ofstream out(file);
    out << "0.5 1.0 0.1\n";
  }
  EXPECT_EXIT(read_dirichlet(file.c_str()), testing::ExitedWithCode(1), "fewer than 9 records");
  std::remove(file.c_str());
}

// Without counts the ratio B(n + alpha) / B(alpha) is 1 for a component, so its share is simply
// its weight. The result reduces to the weighted mean of alpha over the sum of alphas, which is
// computed directly here.
TEST(Dirichlet, PosteriorOfZeroCountsIsTheClosedForm)
{
  double zero[20] = {0};
  double *R = compute_dirichlet_p(zero);
  Mixture *D = read_dirichlet(nullptr);
  double v[20], s = 0;
  for (int j = 0; j < 20; j++) {
    v[j] = 0;
    for (int i = 0; i < 9; i++) {
      double a = 0;
      for (int k = 0; k < 20; k++) a += D->alpha[i][k];
      v[j] += D->weight[i] * D->alpha[i][j] / a;
    }
    s += v[j];
  }
  double p = 0;
  for (int j = 0; j < 20; j++) {
    EXPECT_NEAR(R[j], log(v[j]) - log(s), 1e-9) << j;
    p += exp(R[j]);
  }
  EXPECT_NEAR(p, 1.0, 1e-9);
  free_mixture(D);
}

TEST(Dirichlet, PosteriorOfSmallAndLargeCounts)
{
  Mixture *D = read_dirichlet(nullptr);
  // small counts use the look-up table, 100 and more are computed directly
  for (double big : {3.0, 99.0, 100.0, 250.0}) {
    double n[20] = {0};
    n[9] = big;  // l
    n[0] = 2;
    double want[20];
    expected_posterior(D, n, want);
    double *R = compute_dirichlet_p(n);
    for (int j = 0; j < 20; j++) EXPECT_NEAR(R[j], want[j], 1e-9) << big << " " << j;
    // Code 9 has the large count and code 1 has none, so the order must hold whatever the mixture
    // adds.
    EXPECT_GT(R[9], R[1]);
  }
  free_mixture(D);
}

TEST(Dirichlet, LogBeta)
{
  double x[3] = {1, 2, 3};
  float f[3] = {1, 2, 3};
  int k[3] = {1, 2, 3};
  // By hand: 1 x 1 x 2 / 120 = 1/60, so the three number types must all give about -4.094.
  const double want = lgamma(1) + lgamma(2) + lgamma(3) - lgamma(6);
  EXPECT_NEAR(double_logB(x, 3), want, 1e-12);
  EXPECT_NEAR(float_logB(f, 3), want, 1e-12);
  EXPECT_NEAR(int_logB(k, 3), want, 1e-12);
  Mixture *D = read_dirichlet(nullptr);
  // One value per component, so the array needs nine places.
  double out[9];
  precompute_log_B(out, D);
  EXPECT_NEAR(out[2], log_beta(D->alpha[2]), 1e-12);
  free_mixture(D);
}

TEST(Dirichlet, ProfilesOfAnAlignment)
{
  Alignment *A = make_aln({{"a", "AW-"}, {"b", "CW-"}, {"c", "AX-"}});
  // A row count of 0 with a null list means all rows, a length of 0 the full alignment, and a null
  // profile asks for a new one. Column 0 holds A, C, A and gives 2/3 and 1/3.
  double **prf = aln2prf(A, 0, nullptr, 0, nullptr);
  EXPECT_DOUBLE_EQ(prf[0][0], 2.0 / 3);
  EXPECT_DOUBLE_EQ(prf[0][1], 1.0 / 3);
  // The column is W, W, X. The x is left out of the total as well, so w gets 2/2 and not 2/3.
  EXPECT_DOUBLE_EQ(prf[1][dirichlet_code('w')], 1.0);  // x has no code
  for (int j = 0; j < 20; j++) EXPECT_EQ(prf[2][j], 0.0);
  int rows[1] = {1};
  // Row 1 alone is CW-, so C must rise from 1/3 to 1. The old shares of the first call have to be
  // overwritten. The returned pointer is prf itself, which is why it is freed once.
  double **same = aln2prf(A, 1, rows, 2, prf);  // reused: it has enough rows
  EXPECT_EQ(same, prf);
  EXPECT_DOUBLE_EQ(prf[0][1], 1.0);
  double **dmx = prf2dmx(prf, nullptr, 2);
  double p = 0;
  for (int j = 0; j < 20; j++) p += exp(dmx[1][j]);
  EXPECT_NEAR(p, 1.0, 1e-9);
  // Ties the matrix to the single-column function: a row of it is the log posterior of that
  // profile column.
  EXPECT_NEAR(dmx[0][0], compute_dirichlet_p(prf[0])[0], 1e-12);
  free_double(dmx, -1);
  free_double(prf, -1);
  free_aln(A);
}

TEST(Dirichlet, MatrixEstimate)
{
  double v[26] = {0};
  // Input and output are indexed by plain letter, 26 places, not by the 20 codes. The results add
  // up to 100, with w still ahead of a after the mixture has spread some share to other residues.
  v['w' - 'a'] = 100;
  double *p = compute_matrix_p(v);
  double total = 0;
  for (int k = 0; k < 26; k++) total += p[k];
  EXPECT_NEAR(total, 100, 0.01);
  EXPECT_GT(p['w' - 'a'], p['a' - 'a']);
}

TEST(DirichletDeathTest, DiagnosticPrintsTheProbabilities)
{
  // sb prints its table and then ends the process itself with status 0, so it can only be called
  // in a death test. The printed total of 1.00 shows that the probabilities are normalised.
  EXPECT_EXIT(sb(), testing::ExitedWithCode(0), "HERE: k [0-9.]+\n(.|\n)*HERE: TOT=1.00");
}
