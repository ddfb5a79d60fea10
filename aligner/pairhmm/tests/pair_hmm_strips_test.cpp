#include "pairhmm/pair_hmm_strips.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "pairhmm/pair_hmm_params.h"
#include "pairhmm/pair_hmm_posteriors.h"
#include "pairhmm/proba_pair.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/log_space.h"
#include "pairwise/tests/pair_test_util.h"

using namespace zvp;

namespace {

// Same bits, or both not a number (their payloads may differ).
bool same_float(float a, float b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return memcmp(&a, &b, sizeof a) == 0;
}

// The emission tables the model's engine gives two sequences (get_tot_prob
// for an RNA model, else get_tot_prob2).
struct Tables {
  int L1, L2, nmt, nis;
  std::vector<float> tm;
  float ***ti;
  Tables(Pair_hmm_model *M, const std::string &a, const std::string &b)
      : L1((int)a.size()), L2((int)b.size()), nmt(M->NumMatrixTypes), nis(M->NumInsertStates),
        tm((size_t)(a.size() + 1) * (b.size() + 1), 0.0f) {
    ti = static_cast<float ***>(declare_arrayN(3, sizeof(float), 2, nmt, std::max(L1, L2) + 1));
    Alignment *A = make_aln({a, b});
    Groups g(1, 1);
    auto tables = M->letter_means ? get_tot_prob : get_tot_prob2;
    tables(A, A, g.ns, g.ls, nmt, M->matchProb, M->insProb, tm.data(), ti, nullptr, 'C');
    free_aln(A);
  }
  ~Tables() { free_arrayN(ti, 3); }
  Tables(const Tables &) = delete;
  Tables &operator=(const Tables &) = delete;
};

std::string random_seq(std::mt19937 &rng, const char *letters, int len) {
  std::string s;
  for (int i = 0; i < len; i++) s += letters[rng() % strlen(letters)];
  return s;
}

// The passes of one way against the plain loops: the sums of every cell and
// the total, bit for bit. False when the way cannot run here.
bool expect_plain_sums(Pair_hmm_work *W, int way, Pair_hmm_model *M, const Tables &t, const std::string &what) {
  const size_t n = (size_t)(t.L1 + 1) * (t.L2 + 1);
  std::vector<float> plain(n, 0.0f), passes(n, 0.0f);
  float plain_total = 0, total = 0;
  EXPECT_TRUE(pair_hmm_strip_sums(W, 0, t.L1, t.L2, t.nmt, t.nis, M->initialDistribution, t.tm.data(), t.ti,
                                  M->transProb, plain.data(), &plain_total));
  if (!pair_hmm_strip_sums(W, way, t.L1, t.L2, t.nmt, t.nis, M->initialDistribution, t.tm.data(), t.ti,
                           M->transProb, passes.data(), &total))
    return false;
  size_t bad = 0;
  for (size_t c = 0; c < n; c++) bad += !same_float(plain[c], passes[c]);
  EXPECT_EQ(bad, 0u) << "way " << way << " " << what;
  EXPECT_TRUE(same_float(plain_total, total)) << "way " << way << " " << what;
  return true;
}

class PairHmmStrips : public testing::Test {
 protected:
  void TearDown() override {
    W = free_pair_hmm_work(W);
    free_proba_pair_wise();
  }
  Pair_hmm_work *W = declare_pair_hmm_work();
};

}  // namespace

TEST(PairHmmStripLanes, LaneSumIsLogAddBitForBit) {
  const float z = LOG_ZERO, inf = INFINITY;
  const float after1 = std::nextafter(1.0f, 2.0f), before75 = std::nextafter(7.5f, 0.0f);
  // x, y pairs: each interval of the cubics and its ends, the cut-off, log zero
  const std::vector<std::pair<float, float>> cases = {
      {0, 0},       {-0.0f, 0.0f}, {-3, -3},      {0, -1},        {-1, 0},         {0, -after1},
      {0, -2.5f},   {-2.5f, 0},    {0, -2.6f},    {0, -4.5f},     {0, -4.6f},      {0, -before75},
      {0, -7.5f},   {0, -8},       {-5, z},       {z, -5},        {z, z},          {-2e20f, -2e20f + 4e13f},
      {-2e20f, -3}, {-inf, -1},    {-inf, -inf},  {1e30f, -1e30f}, {-12.25f, -9.5f}, {-0.3f, -0.31f},
      {NAN, -1},    {-1, NAN},     {inf, inf}};
  for (size_t c = 0; c < cases.size(); c += 8) {
    float x[8], y[8], out[8];
    for (int k = 0; k < 8; k++) {
      const auto &p = cases[std::min(c + k, cases.size() - 1)];
      x[k] = p.first;
      y[k] = p.second;
    }
    pair_hmm_log_add_lanes(x, y, out);
    for (int k = 0; k < 8; k++) EXPECT_TRUE(same_float(out[k], LOG_ADD(x[k], y[k]))) << x[k] << " " << y[k];
  }
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> u(-20, 5);
  for (int n = 0; n < 2000; n++) {
    float x[8], y[8], out[8];
    for (int k = 0; k < 8; k++) x[k] = u(rng), y[k] = u(rng);
    pair_hmm_log_add_lanes(x, y, out);
    for (int k = 0; k < 8; k++) ASSERT_TRUE(same_float(out[k], LOG_ADD(x[k], y[k]))) << x[k] << " " << y[k];
  }
}

// The bounds the choice of cells reads: EXP of every float from -16 to -6
// and to -4.65.
TEST(PairHmmStripLanes, ExpBoundsHold) {
  double high = 0;
  for (float x = std::nextafter(-16.0f, 0.0f); x <= -4.65f; x = std::nextafter(x, 0.0f)) {
    high = std::max(high, EXP(x));
    if (x == -6.0f) {
      EXPECT_LE(high, EXP_UP_TO_MINUS_6);
    }
  }
  EXPECT_LE(high, EXP_UP_TO_MINUS_4_65);
  EXPECT_GT(EXP(std::nextafter(-6.0f, 0.0f)), EXP_UP_TO_MINUS_6 / 2);
}

// The passes (baseline and AVX2 copies) give the plain loops' sums and total
// bit for bit, and the engine's pair list is the one read from the plain
// matrices: protein pairs (two insertion states) and DNA pairs (one),
// lengths 1 and up around the eight-row blocks, real emission tables and
// random ones with log-zero cells.
TEST_F(PairHmmStrips, PassesMatchThePlainLoops) {
  std::mt19937 rng(77);
  for (const char *type : {"PROTEIN", "DNA"}) {
    Pair_hmm_model *M = declare_pair_hmm_model(type, "default");
    const char *letters = strcmp(type, "DNA") == 0 ? "ACGT" : "ARNDCQEGHILKMFPSTWYV";
    std::vector<std::pair<int, int>> sizes = {{1, 1}, {1, 6}, {6, 1}, {2, 2}, {2, 5}, {7, 8}, {8, 7},
                                              {8, 8}, {9, 9}, {9, 4}, {16, 3}, {17, 24}};
    for (int n = 0; n < 8; n++) sizes.push_back({1 + (int)(rng() % 45), 1 + (int)(rng() % 45)});
    for (auto [L1, L2] : sizes) {
      std::string a = random_seq(rng, letters, L1), b = random_seq(rng, letters, L2);
      if (L1 == L2 && L1 % 2) b = a;
      Tables t(M, a, b);
      for (int table = 0; table < 2; table++) {
        if (table == 1) {
          std::uniform_real_distribution<float> u(-9, 1);
          for (float &v : t.tm) v = rng() % 11 == 0 ? LOG_ZERO : u(rng);
          for (int s = 0; s < 2; s++)
            for (int k = 0; k < t.nmt; k++)
              for (int p = 0; p <= std::max(L1, L2); p++) t.ti[s][k][p] = rng() % 13 == 0 ? LOG_ZERO : u(rng);
        }
        const std::string what = std::string(type) + (table ? " random tables " : " ") + a + " " + b;
        EXPECT_TRUE(expect_plain_sums(W, 1, M, t, what));
        expect_plain_sums(W, 2, M, t, what);
        const int nmt = t.nmt, nis = t.nis;
        std::vector<float> F((size_t)nmt * (L1 + 1) * (L2 + 1)), B(F.size());
        forward_pair_hmm_plain(L1, L2, nmt, nis, M->initialDistribution, t.tm.data(), t.ti, M->transProb, F.data());
        backward_pair_hmm_plain(L1, L2, nmt, nis, M->initialDistribution, t.tm.data(), t.ti, M->transProb,
                                B.data());
        for (float threshold : {0.01f, 0.0f, -1.0f}) {
          int n_matrix = 0, n_passes = 0;
          const int *rows = proba_matrix2pair_list(L1, L2, nmt, nis, F.data(), threshold, B.data(), &n_matrix);
          const std::vector<int> expected(rows, rows + 3 * n_matrix);
          ASSERT_TRUE(proba_pair_list(L1, L2, nmt, nis, M->initialDistribution, t.tm.data(), t.ti, M->transProb,
                                      threshold, &rows, &n_passes));
          EXPECT_EQ(std::vector<int>(rows, rows + 3 * n_passes), expected) << what << " threshold " << threshold;
        }
      }
    }
    free_pair_hmm_model(M);
  }
}

// Plain sequences read by letter class give the pairs of their emission
// tables, odd bytes and lower case included; the class tables are the
// cells of get_tot_prob2 (protein) and of get_tot_prob (RNA).
TEST_F(PairHmmStrips, LetterClassesGiveTheTablesPairs) {
  const struct {
    const char *type, *letters;
  } models[] = {{"PROTEIN", "ARNDCQEGHILKMFPSTWYVarndXBZ*u"}, {"RNA", "ACGUACGUacgutTNnXRy*.-"}};
  for (const auto &m : models) {
    Pair_hmm_model *M = declare_pair_hmm_model(m.type, "default");
    const int means = M->letter_means;
    EXPECT_EQ(means, strcmp(m.type, "RNA") == 0) << m.type;
    float tm[PAIR_HMM_CLASSES][PAIR_HMM_CLASSES], ti[PAIR_HMM_CLASSES];
    pair_hmm_class_tables(M, tm, ti);
    std::mt19937 rng(8);
    for (int n = 0; n < 12; n++) {
      const std::string a = random_seq(rng, m.letters, 1 + (int)(rng() % 40)),
                        b = random_seq(rng, m.letters, 1 + (int)(rng() % 40));
      Tables t(M, a, b);
      for (int i = 1; i <= t.L1; i++) {
        const int x = pair_hmm_letter_class((unsigned char)a[i - 1], means);
        for (int k = 0; k < t.nmt; k++) ASSERT_TRUE(same_float(t.ti[0][k][i], ti[x])) << m.type << " " << a << " " << i;
        for (int j = 1; j <= t.L2; j++) {
          const int y = pair_hmm_letter_class((unsigned char)b[j - 1], means);
          ASSERT_TRUE(same_float(t.tm[(size_t)i * (t.L2 + 1) + j], tm[x][y])) << m.type << " " << a << " " << b;
        }
      }
      int n1 = 0, n2 = 0;
      const int *r1 = pair_hmm_table_pairs(W, t.L1, t.L2, t.nmt, t.nis, M->initialDistribution, t.tm.data(), t.ti,
                                           M->transProb, 0.01f, &n1);
      ASSERT_NE(r1, nullptr);
      const std::vector<int> from_tables(r1, r1 + 3 * n1);
      const int *r2 = pair_hmm_sequence_pairs(W, M, a.c_str(), b.c_str(), t.L1, t.L2, 0.01f, &n2);
      ASSERT_NE(r2, nullptr);
      EXPECT_EQ(std::vector<int>(r2, r2 + 3 * n2), from_tables) << m.type << " " << a << " " << b;
    }
    EXPECT_EQ(pair_hmm_letter_class('a', means), pair_hmm_letter_class('A', means));
    free_pair_hmm_model(M);
  }
  EXPECT_EQ(pair_hmm_letter_class('X', 0), 20);
  EXPECT_EQ(pair_hmm_letter_class('U', 0), 20);
  EXPECT_EQ(pair_hmm_letter_class('U', 1), 'u' - 'a');
  EXPECT_NE(pair_hmm_letter_class('-', 1), pair_hmm_letter_class('*', 1));
}

// The rows by residue are the heaviest-first rows sorted by (i, j): the
// same rows kept, also when the cut-off lets every cell pass and the cap of
// 4 x min(L1, L2) falls among many equal weights.
TEST_F(PairHmmStrips, RowsByResidueAreTheHeaviestFirstRowsSorted) {
  Pair_hmm_model *M = declare_pair_hmm_model("PROTEIN", "default");
  std::mt19937 rng(23);
  const char *letters = "ARNDCQEGHILKMFPSTWYV";
  const std::pair<int, int> lengths[] = {{1, 1}, {1, 9}, {9, 1}, {17, 16}, {40, 33}, {120, 95}};
  for (const auto &[L1, L2] : lengths)
    for (bool related : {false, true}) {
      const std::string a = random_seq(rng, letters, L1);
      const std::string b = related && L2 <= L1 ? a.substr(0, (size_t)L2) : random_seq(rng, letters, L2);
      for (float threshold : {0.01f, 0.0f, -1.0f}) {
        int n1 = 0, n2 = 0;
        const int *r1 = pair_hmm_sequence_pairs(W, M, a.c_str(), b.c_str(), L1, L2, threshold, &n1);
        ASSERT_NE(r1, nullptr);
        std::vector<std::array<int, 3>> expected;
        for (int e = 0; e < n1; e++) expected.push_back({r1[3 * e], r1[3 * e + 1], r1[3 * e + 2]});
        std::sort(expected.begin(), expected.end());
        const int *r2 = pair_hmm_sequence_pairs_by_residue(W, M, a.c_str(), b.c_str(), L1, L2, threshold, &n2);
        ASSERT_NE(r2, nullptr);
        std::vector<std::array<int, 3>> got;
        for (int e = 0; e < n2; e++) got.push_back({r2[3 * e], r2[3 * e + 1], r2[3 * e + 2]});
        EXPECT_EQ(got, expected) << L1 << "x" << L2 << " threshold " << threshold;
      }
    }
  free_pair_hmm_model(M);
}

// Long pairs (many blocks) keep the plain loops' sums too, and a model shape
// the passes do not take gives no rows.
TEST_F(PairHmmStrips, LongPairsAndOtherShapes) {
  Pair_hmm_model *M = declare_pair_hmm_model("PROTEIN", "default");
  std::mt19937 rng(19);
  const char *letters = "ARNDCQEGHILKMFPSTWYV";
  const std::string a = random_seq(rng, letters, 203);
  for (const std::string &b : {a.substr(7, 150) + random_seq(rng, letters, 40), random_seq(rng, letters, 97)}) {
    Tables t(M, a, b);
    EXPECT_TRUE(expect_plain_sums(W, 1, M, t, "long"));
    expect_plain_sums(W, 2, M, t, "long");
  }
  Tables t(M, "ACDEFGHIK", "ACDFGHK");
  int n = 1;
  EXPECT_EQ(pair_hmm_table_pairs(W, t.L1, t.L2, 7, 3, M->initialDistribution, t.tm.data(), t.ti, M->transProb,
                                 0.01f, &n),
            nullptr);
  EXPECT_EQ(n, 0);
  free_pair_hmm_model(M);
}
