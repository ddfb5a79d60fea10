#include "library/matrix_utils.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "alphabet/matrices.h"
#include "alphabet/matrix_scores.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/memory.h"
#include "base/tests/private_dir.h"

namespace {

// Every statistics call of this program uses one alphabet, so the
// process-wide letter pools are the same whatever the test order.
const char kAA[] = "ACDEFGHIKLMNPQRSTVWY";

std::string temp_name(const char *tag);

// The published BLOSUM 62 file (NCBI layout) with the marker of the BLAST
// matrix reader in front; the caller removes the copy.
std::string blosum62_file() {
  std::ifstream in(std::string(ZV_MATRIX_DATA) + "/blosum62mt.txt");
  std::stringstream text;
  text << in.rdbuf();
  std::string copy = temp_name("blosum62");
  std::ofstream(copy) << "# BLAST_MATRIX\n" << text.str();
  return copy;
}

int cell(int **M, char a, char b) { return M[a - 'A'][b - 'A']; }

std::string temp_name(const char *tag) {
  return private_test_path(std::string("zv_matrix_utils_") + tag);
}

std::string slurp(const std::string &path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// S(lambda) of the background frequencies, in long double.
long double lambda_sum(int **M, long double lambda) {
  float *f = set_aa_frequencies();
  long double s = 0;
  for (const char *a = kAA; *a; a++)
    for (const char *b = kAA; *b; b++)
      s += (long double)f[*a - 'A'] * f[*b - 'A'] * expl(lambda * cell(M, *a, *b));
  vfree(f);
  return s;
}

}  // namespace

TEST(MatrixAverages, BlockOfTwentyLettersAndEmptyAlphabets) {
  int **M = read_matrice("blosum62mt");
  ASSERT_NE(M, nullptr);
  // Letters after the 20th are not read.
  EXPECT_FLOAT_EQ(get_avg_matrix_mm(M, "ACDEFGHIKLMNPQRSTVWYBZX"), get_avg_matrix_mm(M, kAA));
  EXPECT_TRUE(std::isnan(get_avg_matrix_mm(M, "A")));
  EXPECT_TRUE(std::isnan(get_avg_matrix_mm(M, "")));
  EXPECT_EQ(real2int(get_avg_matrix_mm(M, "")), 0);
  EXPECT_FLOAT_EQ(get_avg_matrix_mm(M, "AC"), 0.0f);  // A-C is 0
  EXPECT_FLOAT_EQ(get_avg_matrix_match(M, "AW"), 7.5f);
  EXPECT_FLOAT_EQ(get_avg_matrix_diff(M, M, "AW"), 49.0f);  // (4 - 11)^2 twice, over 2
  EXPECT_FLOAT_EQ(get_gop_scaling_factor(M, 10), 10 * get_avg_matrix_mm(M, "acdefghiklmnpqrstvwy"));
  EXPECT_FLOAT_EQ(measure_matrix_pos_avg(M, "AW"), 7.5f);  // A-W is -3 and left out
  free_int(M, -1);
}

TEST(MatrixUtils, InversionMapsTheBestPairToZeroInEveryCase) {
  int **M = read_matrice("blosum62mt");
  ASSERT_EQ(cell(M, 'W', 'W'), 11);
  ASSERT_EQ(cell(M, 'C', 'E'), -4);
  mat2inverted_mat(M, "acdefghiklmnpqrstvwy");
  for (char w : {'w', 'W'})
    for (char v : {'w', 'W'}) EXPECT_EQ(cell(M, w, v), 0);
  for (char c : {'c', 'C'})
    for (char e : {'e', 'E'}) EXPECT_EQ(cell(M, c, e), 15);
  free_int(M, -1);
  // An alphabet holding both cases inverts each cell once.
  M = read_matrice("blosum62mt");
  mat2inverted_mat(M, "acdefghiklmnpqrstvwyACDEFGHIKLMNPQRSTVWY");
  EXPECT_EQ(cell(M, 'c', 'E'), 15);
  EXPECT_EQ(cell(M, 'W', 'w'), 0);
  free_int(M, -1);
}

TEST(MatrixUtils, RescaleTruncatesInTheBlockOnly) {
  int **M = read_matrice("blosum62mt");
  rescale_matrix(M, 2.5f, "AR");
  EXPECT_EQ(cell(M, 'A', 'A'), 10);
  EXPECT_EQ(cell(M, 'A', 'R'), -2);  // -1 x 2.5 toward zero
  EXPECT_EQ(cell(M, 'a', 'a'), 4);   // other case, other cell
  EXPECT_EQ(cell(M, 'C', 'C'), 9);
  free_int(M, -1);
}

TEST(MatrixUtils, BackgroundFrequenciesAsPrinted) {
  float *f = set_aa_frequencies();
  EXPECT_EQ(read_array_size(f, sizeof(float)), 100);
  EXPECT_FLOAT_EQ(f['K' - 'A'], f['k' - 'A']);
  EXPECT_FLOAT_EQ(f['A' - 'A'], 0.0076f);
  for (char c : {'B', 'J', 'O', 'U', 'Z', 'b', 'z'}) EXPECT_EQ(f[c - 'A'], 0.0f) << c;
  double sum = 0;
  for (char c = 'A'; c <= 'Z'; c++) sum += f[c - 'A'];
  EXPECT_NEAR(sum, 0.9316, 1e-5);
  vfree(f);
}

// lambda is the grid value (0.001 + 0.005 k) of the smallest |1 - S| up to
// the first S > 1: the test finds the root of S = 1 by bisection in long
// double, takes the better of the two grid values around it, and computes
// the entropy at that lambda.
TEST(MatrixUtils, LambdaAndEntropyOfBlosum62File) {
  std::string file = blosum62_file();
  int **M = read_matrice(file.c_str());
  remove(file.c_str());
  ASSERT_NE(M, nullptr);
  ASSERT_EQ(cell(M, 'W', 'W'), 11);
  long double lo = 0.001L, hi = lo;
  while (lambda_sum(M, hi) <= 1) lo = hi, hi += 0.005L;
  long double below = lo, above = hi;
  for (int i = 0; i < 200; i++) {
    long double mid = (lo + hi) / 2;
    (lambda_sum(M, mid) > 1 ? hi : lo) = mid;
  }
  long double root = lo;
  long double expected =
      fabsl(1 - lambda_sum(M, below)) <= fabsl(1 - lambda_sum(M, above)) ? below : above;
  float lambda = compute_lambda(M, kAA);
  EXPECT_NEAR(lambda, (double)expected, 1e-4);
  EXPECT_NEAR(lambda, (double)root, 0.005);

  float *f = set_aa_frequencies();
  long double H = 0;
  for (int i = 0; kAA[i]; i++)
    for (int j = 0; j <= i; j++) {
      long double q = (long double)f[kAA[i] - 'A'] * f[kAA[j] - 'A'];
      long double e = q * expl((long double)lambda * cell(M, kAA[i], kAA[j]));
      H += logl(2.0L) * logl(e / q) * e;
    }
  vfree(f);
  EXPECT_NEAR(measure_matrix_enthropy(M, kAA), (double)H, 1e-4);
  free_int(M, -1);
}

TEST(MatrixUtils, RandomMatchStatistics) {
  int **M = read_matrice("blosum62mt");
  // Identity scores of a matrix against itself: no difference anywhere.
  EXPECT_FLOAT_EQ(compare_two_mat_array(M, M, 10, 10, kAA), 0.0f);
  float r = evaluate_random_match2(M, 100, 10, kAA);
  EXPECT_LT(r, 0.0f);  // random pairs score below 0 under BLOSUM62
  EXPECT_EQ(evaluate_random_match2(M, 0, 10, kAA), 0.0f);
  // No pair of the pool can be accepted: the statistics end all the same.
  int **N = read_matrice("blosum62mt");
  for (const char *a = kAA; *a; a++)
    for (const char *b = kAA; *b; b++) N[*a - 'A'][*b - 'A'] = -1;
  EXPECT_FLOAT_EQ(evaluate_random_match2(N, 10, 10, kAA), -1.0f);
  int **Z = declare_int(ZV_MATRIX_SIZE, ZV_MATRIX_SIZE);
  EXPECT_FLOAT_EQ(compare_two_mat_array(N, Z, 10, 10, kAA), 0.0f);
  free_int(Z, -1);
  free_int(N, -1);
  free_int(M, -1);
  EXPECT_FLOAT_EQ(measure_lambda2("blosum62mt", "blosum62mt", 0, 0, kAA), 1.0f);
}

TEST(MatrixUtilsDeathTest, UnusableInputsEndTheRunWithAMessage) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  int **M = read_matrice("blosum62mt");
  // A pool built from letters without background frequency.
  EXPECT_EXIT(evaluate_random_match2(M, 1, 1, "BJOUZ"), testing::ExitedWithCode(1), "background frequency");
  EXPECT_EXIT(evaluate_random_match("no_such_matrix_name", 1, 1, kAA), testing::ExitedWithCode(1),
              "no_such_matrix_name is not a substitution matrix");
  std::string flat = temp_name("flat");
  {
    std::ofstream out(flat);
    out << "# BLAST_MATRIX\n   A  C\nA  0  0\nC  0  0\n";
  }
  EXPECT_EXIT(measure_lambda2("blosum62mt", flat.c_str(), 0, 0, kAA), testing::ExitedWithCode(1),
              "no positive score");
  remove(flat.c_str());
  free_int(M, -1);
}

TEST(MatrixUtils, HeaderDumpIsALowerTriangle) {
  int **M = read_matrice("blosum62mt");
  std::string file = temp_name("header");
  output_matrix_header(file.c_str(), M, kAA);
  std::string text = slurp(file);
  remove(file.c_str());
  std::istringstream in(text);
  std::string line;
  std::vector<std::string> lines;
  while (std::getline(in, line)) lines.push_back(line);
  ASSERT_EQ(lines.size(), 26u);  // blank, opening, 23 rows, closing
  EXPECT_EQ(lines[1], "int []={");
  EXPECT_EQ(lines[2], "  4, ");
  EXPECT_EQ(lines[24].size(), 23u * 5);
  EXPECT_EQ(lines[25], "};");
  free_int(M, -1);
}

TEST(SumPair, InvertedScoresOverRowPairs) {
  Alignment *A = declare_aln2(2, 3);
  strcpy(A->seq_al[0], "AC");
  strcpy(A->seq_al[1], "AC");
  A->nseq = 2;
  A->len_aln = 2;
  // Inverted (best 11): A-A 7, C-C 2; one pair, x 100, over 2 x 2.
  EXPECT_FLOAT_EQ(sum_pair(A, "blosum62mt", 5, 1), 225.0f);
  strcpy(A->seq_al[0], "-C");
  // A leading gap costs no opening, one extension: (1 + 2) x 100 / 4.
  EXPECT_FLOAT_EQ(sum_pair(A, "blosum62mt", 5, 1), 75.0f);
  free_aln(A);
}
