/*
 * Checks the forward and backward passes, the totals and posteriors, and the residue pair lists
 * read from them. run fills the emission tables, calls both passes and copies their matrices into
 * a Passes value, which the tests compare with hand-worked paths, with itself at both ends of the
 * alignment, and with reference, a plain double-precision version. Pair_job drives the whole
 * engine through proba_pair_wise for failing input. The engine keeps its matrices between calls,
 * so the fixture releases them, and clears the sequence type, after each test.
 */
#include "pairhmm/pair_hmm_posteriors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "alphabet/seq_type.h"
#include "pairhmm/pair_hmm_params.h"
#include "pairhmm/pair_buffers.h"
#include "pairhmm/proba_pair.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "library/constraint_list.h"
#include "base/log_space.h"
#include "base/memory.h"
#include "records/sequence.h"
#include "pairwise/tests/pair_test_util.h"

using namespace zvp;

namespace {

// Forward and backward matrices of two single sequences under a model.
struct Passes {
  int L1, L2, nmt, nis;
  std::vector<float> F, B;
  // The state runs fastest: with 5 states and L2 = 2, cell (1, 1) starts at 5 * (1 * 3 + 1) = 20.
  float at(const std::vector<float> &m, int i, int j, int k) const {
    return m[(size_t)nmt * ((size_t)i * (L2 + 1) + j) + k];
  }
  float total() const { return ComputeTotalProbability(L1, L2, nmt, nis, F.data(), B.data()); }
  double posterior(int i, int j) const {
    // Forward times backward over the total, as a difference of logarithms. Rounding can lift it
    // slightly above 0, so the exponent is cut there.
    float x = at(F, i, j, 0) + at(B, i, j, 0) - total();
    return EXP(x <= 0 ? x : 0);
  }
};

Passes run(Pair_hmm_model *M, const std::string &s1, const std::string &s2) {
  Alignment *A = make_aln({s1, s2});
  Groups g(1, 1);
  Passes r;
  r.L1 = (int)s1.size();
  r.L2 = (int)s2.size();
  r.nmt = M->NumMatrixTypes;
  r.nis = M->NumInsertStates;
  std::vector<float> tm((size_t)(r.L1 + 1) * (r.L2 + 1));
  float ***ti = static_cast<float ***>(declare_arrayN(3, sizeof(float), 2, r.nmt, std::max(r.L1, r.L2) + 1));
  get_tot_prob2(A, A, g.ns, g.ls, r.nmt, M->matchProb, M->insProb, tm.data(), ti, nullptr, 'C');
  size_t n = (size_t)r.nmt * (r.L1 + 1) * (r.L2 + 1);
  // The engine keeps the returned matrix, so it is copied and not freed here; free_proba_pair_wise
  // releases it.
  float *F = forward_proba_pair_wise(s1.c_str(), s2.c_str(), r.nmt, r.nis, M->transMat, M->initialDistribution,
                                     tm.data(), ti, M->transProb);
  r.F.assign(F, F + n);
  float *B = backward_proba_pair_wise(s1.c_str(), s2.c_str(), r.nmt, r.nis, M->transMat, M->initialDistribution,
                                      tm.data(), ti, M->transProb);
  r.B.assign(B, B + n);
  free_arrayN(ti, 3);
  free_aln(A);
  return r;
}

// Plain forward-backward in probabilities, double precision, written as the
// textbook pair model: a begin state that enters state k with the initial
// probability p_k, transitions t, match emissions e(x, y) and insertion
// emissions q(c). The engine's model ends in state k with weight p_k, and in
// the match state it weighs the last cell's pair emission once more.
struct Reference {
  int L1, L2, n;
  double total;
  std::vector<double> post;  // (L1 + 1) x (L2 + 1) match posteriors
};

Reference reference(Pair_hmm_model *M, const std::string &x, const std::string &y, const float *p) {
  const int L1 = (int)x.size(), L2 = (int)y.size(), n = M->NumMatrixTypes, nis = M->NumInsertStates;
  auto t = [&](int a, int b) { return (double)M->transMat[a][b]; };
  auto e = [&](int i, int j) { return (double)M->emitPairs[(unsigned char)x[i - 1]][(unsigned char)y[j - 1]]; };
  auto q1 = [&](int i) { return (double)M->emitSingle[(unsigned char)x[i - 1]]; };
  auto q2 = [&](int j) { return (double)M->emitSingle[(unsigned char)y[j - 1]]; };
  auto end = [&](int k) { return p[k] * (k == 0 ? e(L1, L2) : 1.0); };
  std::vector<double> f((size_t)(L1 + 1) * (L2 + 1) * n, 0.0), b(f.size(), 0.0);
  auto F = [&](int i, int j, int k) -> double & { return f[((size_t)i * (L2 + 1) + j) * n + k]; };
  auto B = [&](int i, int j, int k) -> double & { return b[((size_t)i * (L2 + 1) + j) * n + k]; };
  // into state k at (i, j) from cell (pi, pj): from the begin state when that is (0, 0)
  auto from = [&](int pi, int pj, int k) {
    // The begin state has no cell of its own: F at (0, 0) stays 0, and a first step takes p[k] in
    // place of a transition.
    if (pi == 0 && pj == 0) return (double)p[k];
    double s = 0;
    for (int a = 0; a < n; a++) s += F(pi, pj, a) * t(a, k);
    return s;
  };
  for (int i = 0; i <= L1; i++)
    for (int j = 0; j <= L2; j++) {
      if (i > 0 && j > 0) F(i, j, 0) = e(i, j) * from(i - 1, j - 1, 0);
      // State 2k + 1 consumes a residue of x and raises i; state 2k + 2 consumes one of y and
      // raises j.
      for (int k = 0; k < nis; k++) {
        if (i > 0) F(i, j, 2 * k + 1) = q1(i) * from(i - 1, j, 2 * k + 1);
        if (j > 0) F(i, j, 2 * k + 2) = q2(j) * from(i, j - 1, 2 * k + 2);
      }
    }
  // Falling i and j, so the cells stepped to are finished before they are read. F already holds
  // the emission of its own cell, so B multiplies only those of later cells, and F * B does not
  // count the cell's emission twice.
  for (int i = L1; i >= 0; i--)
    for (int j = L2; j >= 0; j--)
      for (int k = 0; k < n; k++) {
        if (i == L1 && j == L2) {
          B(i, j, k) = end(k);
          continue;
        }
        double s = 0;
        if (i < L1 && j < L2) s += t(k, 0) * e(i + 1, j + 1) * B(i + 1, j + 1, 0);
        for (int a = 0; a < nis; a++) {
          if (i < L1) s += t(k, 2 * a + 1) * q1(i + 1) * B(i + 1, j, 2 * a + 1);
          if (j < L2) s += t(k, 2 * a + 2) * q2(j + 1) * B(i, j + 1, 2 * a + 2);
        }
        B(i, j, k) = s;
      }
  Reference r{L1, L2, n, 0.0, {}};
  for (int k = 0; k < n; k++) r.total += F(L1, L2, k) * end(k);
  r.post.assign((size_t)(L1 + 1) * (L2 + 1), 0.0);
  for (int i = 1; i <= L1; i++)
    for (int j = 1; j <= L2; j++) r.post[(size_t)i * (L2 + 1) + j] = F(i, j, 0) * B(i, j, 0) / r.total;
  return r;
}

// The generator is taken by reference so that successive calls draw new letters. mt19937 gives the
// same numbers for a seed everywhere, so a failing pair can be repeated.
std::string random_protein(std::mt19937 &rng, int len) {
  const char *letters = "ARNDCQEGHILKMFPSTWYV";
  std::string s;
  for (int i = 0; i < len; i++) s += letters[rng() % 20];
  return s;
}

class PairHmm : public testing::Test {
 protected:
  void SetUp() override { M = declare_pair_hmm_model("PROTEIN", "default"); }
  void TearDown() override {
    free_pair_hmm_model(M);
    free_proba_pair_wise();
    unset_seq_type();
  }
  Pair_hmm_model *M = nullptr;
};

}  // namespace

// Reads the total at both ends. A path finishes in one state of the last cell, which gives tF, and
// starts with a match at (1, 1) or an insertion at (1, 0) or (0, 1), which gives tB.
TEST_F(PairHmm, ForwardAndBackwardTotalsAgree) {
  std::mt19937 rng(11);
  for (int n = 0; n < 10; n++) {
    std::string a = random_protein(rng, 1 + (int)(rng() % 60)), b = random_protein(rng, 1 + (int)(rng() % 60));
    if (n == 0) b = a;
    Passes r = run(M, a, b);
    float tF = PAIR_HMM_LOG_ZERO;
    for (int k = 0; k < r.nmt; k++) LOG_PLUS_EQUALS(&tF, r.at(r.F, r.L1, r.L2, k) + r.at(r.B, r.L1, r.L2, k));
    float tB = r.at(r.F, 1, 1, 0) + r.at(r.B, 1, 1, 0);
    for (int k = 0; k < r.nis; k++) {
      LOG_PLUS_EQUALS(&tB, r.at(r.F, 1, 0, 2 * k + 1) + r.at(r.B, 1, 0, 2 * k + 1));
      LOG_PLUS_EQUALS(&tB, r.at(r.F, 0, 1, 2 * k + 2) + r.at(r.B, 0, 1, 2 * k + 2));
    }
    EXPECT_NEAR(tF, tB, 1e-4 * std::fabs(tF)) << a << " " << b;
    // The engine returns the mean of both totals. The comparison is exact, so the order of the
    // additions above matters.
    EXPECT_EQ(r.total(), (tF + tB) * 0.5f);
  }
}

TEST_F(PairHmm, LengthOneSequencesByHand) {
  auto e = [&](char x, char y) { return (double)M->emitPairs[(unsigned char)x][(unsigned char)y]; };
  auto q = [&](char c) { return (double)M->emitSingle[(unsigned char)c]; };
  auto t = [&](int a, int b) { return (double)M->transMat[a][b]; };
  const float *p = initDistrib2Default;
  // one residue each: the only path is one match, weighed twice by the model's end
  Passes one = run(M, "W", "c");
  double total = p[0] * e('W', 'c') * p[0] * e('W', 'c');
  EXPECT_NEAR(one.total(), std::log(total), 1e-4);
  // A single path carries the whole total, so the exponent comes out at 0 or is cut to it.
  EXPECT_EQ(one.posterior(1, 1), EXP(0));
  int n = 0;
  const int *rows = proba_matrix2pair_list(1, 1, one.nmt, one.nis, one.F.data(), 0.01f, one.B.data(), &n);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(rows[0], 1);
  EXPECT_EQ(rows[1], 1);
  EXPECT_EQ(rows[2], 999);
  // "W" against "cW": W-c then c... or a leading insertion then W-W
  Passes two = run(M, "W", "cW");
  // W-c, then W inserted through state 2 or 4. The path ends in an insertion, so its end weight
  // has no repeated pair emission.
  double first = p[0] * e('W', 'c') * (t(0, 2) * q('W') * p[2] + t(0, 4) * q('W') * p[4]);
  // The leading c enters state 2 or 4 from the begin state and moves on to the match W-W, which is
  // weighed again at the end. No path inserts from both sequences, as no move joins their
  // insertion states.
  double second = (p[2] * q('c') * t(2, 0) + p[4] * q('c') * t(4, 0)) * e('W', 'W') * p[0] * e('W', 'W');
  EXPECT_NEAR(two.total(), std::log(first + second), 1e-4);
  EXPECT_NEAR(two.posterior(1, 1), first / (first + second), 2e-4);
  EXPECT_NEAR(two.posterior(1, 2), second / (first + second), 2e-4);
}

TEST_F(PairHmm, PosteriorsMatchAPlainForwardBackward) {
  std::mt19937 rng(2024);
  double worst = 0;
  for (int n = 0; n < 20; n++) {
    std::string a = random_protein(rng, 1 + (int)(rng() % 12)), b = random_protein(rng, 1 + (int)(rng() % 12));
    // Every fifth pair shares the first half of a, so that related sequences occur among the
    // random ones. The max keeps one residue when a has length 1.
    if (n % 5 == 0) b = a.substr(0, std::max<size_t>(1, a.size() / 2)) + random_protein(rng, 3);
    Passes r = run(M, a, b);
    Reference ref = reference(M, a, b, initDistrib2Default);
    EXPECT_NEAR(r.total(), std::log(ref.total), 2e-3) << a << " " << b;
    for (int i = 1; i <= r.L1; i++)
      for (int j = 1; j <= r.L2; j++) {
        double d = std::fabs(r.posterior(i, j) - ref.post[(size_t)i * (r.L2 + 1) + j]);
        worst = std::max(worst, d);
        EXPECT_LT(d, 2e-3) << a << " " << b << " cell " << i << "," << j;
      }
  }
  RecordProperty("worst_posterior_difference", std::to_string(worst));
}

TEST_F(PairHmm, PairListKeepsTheHeaviestDiagonal) {
  std::string s = "MKTAYIAKQRQISFVKSHFSRQLEERLGLIEVQAPILSRVGDGTQDNLSGAEKAVQVKVKALPDAQ";
  Passes r = run(M, s, s);
  int n = 0;
  const int *rows = proba_matrix2pair_list(r.L1, r.L2, r.nmt, r.nis, r.F.data(), 0.01f, r.B.data(), &n);
  ASSERT_GT(n, 0);
  EXPECT_LE(n, 4 * r.L1);
  std::vector<int> diagonal_weight(r.L1 + 1, 0);
  for (int k = 0; k < n; k++) {
    const int *row = rows + 3 * k;
    // The cut-off of 0.01 becomes a least weight of 10, on a scale that stops at 999.
    EXPECT_GE(row[2], 10);
    EXPECT_LE(row[2], 999);
    if (k > 0) {
      // Index 3k - 1 is the weight of the row before, so this checks the heaviest-first order.
      EXPECT_LE(row[2], rows[3 * k - 1]);
    }
    if (row[0] == row[1]) diagonal_weight[row[0]] = row[2];
  }
  for (int i = 1; i <= r.L1; i++) {
    // Zero would mean that the pair (i, i) was cut off or lost to the cap.
    ASSERT_GT(diagonal_weight[i], 0) << i;
    for (int k = 0; k < n; k++)
      if (rows[3 * k] == i && rows[3 * k + 1] != i) {
        EXPECT_GT(diagonal_weight[i], rows[3 * k + 2]);
      }
  }
  // nothing passes a threshold that no posterior reaches
  proba_matrix2pair_list(r.L1, r.L2, r.nmt, r.nis, r.F.data(), 1.0f, r.B.data(), &n);
  EXPECT_EQ(n, 0);
  // a short sequence against a long one: at most 4 x the shorter length
  Passes sl = run(M, "KTAY", s);
  proba_matrix2pair_list(sl.L1, sl.L2, sl.nmt, sl.nis, sl.F.data(), 0.0f, sl.B.data(), &n);
  // A cut-off of 0 lets more cells pass than the cap allows, so the count is the cap itself, 4 *
  // 4.
  EXPECT_EQ(n, 16);
}

TEST_F(PairHmm, ReleaseOfPairwiseBuffersFreesTheKeptMatrices) {
  free_pair_wise();  // whatever engine ran before keeps nothing
  double before = get_alloc_mem();
  std::string s(300, 'A');
  Passes r = run(M, s, s);
  int n = 0;
  proba_matrix2pair_list(r.L1, r.L2, r.nmt, r.nis, r.F.data(), 0.01f, r.B.data(), &n);
  double kept = get_alloc_mem() - before;
  // 300 residues give 301 * 301 cells of 5 floats, about 3.6 million bytes for both matrices.
  EXPECT_GE(kept, 2.0 * 5 * 301 * 301 * sizeof(float));  // forward and backward
  free_pair_wise();
  // r still holds its copies here; they live in std::vector and do not enter this count.
  EXPECT_EQ(get_alloc_mem(), before);
  free_pair_wise();  // nothing left to release
  EXPECT_EQ(get_alloc_mem(), before);
}

namespace {

// Two rows and the library of the set they belong to (names s0 and second).
struct Pair_job {
  Sequence *S;
  Constraint_list *CL;
  Alignment *A;
  Groups g{1, 1};
  // second names the library's other sequence; a name that differs from the row's makes the
  // engine's lookup fail.
  Pair_job(const std::string &s1, const std::string &s2, const char *second = "s1") {
    S = declare_sequence(1, 10, 2);
    strcpy(S->name[0], "s0");
    strcpy(S->name[1], second);
    CL = declare_constraint_list_simple(S);
    A = make_aln({s1, s2});
    // The residue pairs go to the library that the alignment points to, and the engine stops when
    // there is none.
    A->CL = CL;
  }
  ~Pair_job() {
    free_aln(A);
    free_constraint_list(CL);
    free_sequence(S, -1);
  }
  int run() { return proba_pair_wise(A, g.ns, g.ls, CL); }
};

}  // namespace

TEST_F(PairHmm, EmptySequenceIsReportedAndSkipped) {
  store_seq_type("PROTEIN");
  Pair_job job("ACDEF", "");
  testing::internal::CaptureStderr();
  // An empty row does not end the run: the call returns 1 and the notice goes to standard error.
  EXPECT_EQ(job.run(), 1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("proba_pair: sequence s1 is empty: no residue pair of s0 and s1 is added"), std::string::npos)
      << err;
}

using PairHmmDeathTest = PairHmm;

TEST_F(PairHmmDeathTest, BadInputEndsTheRunWithAMessage) {
  // Both jobs are built once in the parent. A child changes only its own copy of the process, so
  // the stored type and the cleared CL reach neither the next case nor the destructors.
  Pair_job stranger("ACDEF", "ACDEF", "other"), job("ACDEF", "ACDEF");
  EXPECT_EXIT(
      {
        store_seq_type("CDNA");
        job.run();
      },
      testing::ExitedWithCode(1), "no parameters for sequence type \"CDNA\"");
  EXPECT_EXIT(
      {
        store_seq_type("PROTEIN");
        stranger.run();
      },
      testing::ExitedWithCode(1), "sequence s1 is not one of the library's sequences");
  // the residue pairs reach the library's entry store, which refuses them:
  // the library's own sequences are empty here
  EXPECT_EXIT(
      {
        store_seq_type("PROTEIN");
        job.run();
      },
      testing::ExitedWithCode(1), "Library out of bounds: s1::1 \\[0\\]\\* vs s0::1");
  // an alignment with no library to receive the pairs
  EXPECT_EXIT(
      {
        store_seq_type("PROTEIN");
        job.A->CL = nullptr;
        job.run();
      },
      testing::ExitedWithCode(1), "proba_pair_wise: the alignment holds no library to receive its residue pairs");
  // The length check comes before the tables are read, so null tables can be passed here.
  EXPECT_EXIT(forward_proba_pair_wise("", "AC", M->NumMatrixTypes, M->NumInsertStates, M->transMat,
                                      M->initialDistribution, nullptr, nullptr, M->transProb),
              testing::ExitedWithCode(1), "cannot align an empty sequence");
}
