// Biphasic gaps and the pair hidden Markov model Viterbi path: the gap costs
// of both regimes, a plain reference with an explicit gap-length cost, and
// the Viterbi path against exhaustive enumeration of state paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "pairwise/biphasic_pair.h"
#include "pairhmm/pair_hmm_params.h"
#include "pairhmm/pair_viterbi.h"
#include "pairwise/tests/engine_test_util.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/memory.h"

using namespace zvp;

namespace {

struct Out {
  int score;
  std::string row1, row2;
};

Out run(int (*engine)(Alignment *, int *, int **, Constraint_list *), const std::vector<std::string> &rows, int n1,
        Constraint_list *CL) {
  Alignment *A = make_aln(rows);
  Call c(n1, (int)rows.size() - n1);
  const int score = engine(A, c.ns, c.ls, CL);
  Out o{score, A->seq_al[0], A->seq_al[n1]};
  EXPECT_EQ(A->len_aln, (int)o.row1.size());
  EXPECT_EQ(o.row1.size(), o.row2.size());
  free_aln(A);
  return o;
}

// Biphasic model with an explicit gap-length cost: inner and trailing gaps
// of k columns cost the better regime, leading gaps 5 ge per column, and a
// gap in one group never follows a gap in the other.
long long biphasic_reference(int l1, int l2, int go, int ge, const std::function<int(int, int)> &c) {
  const long long NEG = -(1LL << 40);
  auto g = [&](int k) { return std::max(20LL * go + 5LL * k * ge, 5LL * go + 20LL * k * ge); };
  std::vector<std::vector<long long>> M(l1 + 1, std::vector<long long>(l2 + 1, NEG)), X = M, Y = M;
  M[0][0] = 0;
  for (int i = 1; i <= l1; i++) X[i][0] = 5LL * i * ge;
  for (int j = 1; j <= l2; j++) Y[0][j] = 5LL * j * ge;
  for (int i = 0; i <= l1; i++)
    for (int j = 0; j <= l2; j++) {
      if (i > 0 && j > 0) M[i][j] = c(i - 1, j - 1) + std::max({M[i - 1][j - 1], X[i - 1][j - 1], Y[i - 1][j - 1]});
      if (j > 0)
        for (int k = 1; k <= i; k++) X[i][j] = std::max(X[i][j], M[i - k][j] + g(k));
      if (i > 0)
        for (int k = 1; k <= j; k++) Y[i][j] = std::max(Y[i][j], M[i][j - k] + g(k));
    }
  return std::max({M[l1][l2], X[l1][l2], Y[l1][l2]});
}

}  // namespace

// n matched columns, then a gap of g in the first sequence, then m more.
TEST(Biphasic, GapCostsTakeTheBetterRegime) {
  const struct {
    int gap, cost;
  } cases[] = {{1, -70}, {10, -250}, {20, -300}};
  for (const auto &t : cases) {
    const int n = 6, m = 6, l1 = n + m, l2 = n + t.gap + m;
    cost_table.assign((size_t)l1 + 1, std::vector<int>((size_t)l2 + 1, -1000));
    for (int i = 0; i < l1; i++) cost_table[(size_t)i][(size_t)(i < n ? i : i + t.gap)] = 100;
    Constraint_list *CL = test_list(-10, -1, 0, table_cost);
    const Out o = run(biphasic_pair_wise, {std::string((size_t)l1, 'A'), std::string((size_t)l2, 'A')}, 1, CL);
    EXPECT_EQ(o.score, 100 * l1 + t.cost) << t.gap;
    EXPECT_EQ(o.row1, std::string(n, 'A') + std::string((size_t)t.gap, '-') + std::string(m, 'A'));
    vfree(CL);
  }
  // A leading overhang of 3 columns pays 3 x 5 ge.
  cost_table.assign(6, std::vector<int>(9, -1000));
  for (int i = 0; i < 5; i++) cost_table[(size_t)i][(size_t)i + 3] = 100;
  Constraint_list *CL = test_list(-10, -1, 0, table_cost);
  const Out o = run(biphasic_pair_wise, {"AAAAA", "AAAAAAAA"}, 1, CL);
  EXPECT_EQ(o.score, 500 - 15);
  EXPECT_EQ(o.row1, "---AAAAA");
  vfree(CL);
}

TEST(Biphasic, AgreesWithTheReferenceOnRandomPairs) {
  std::mt19937 rng(122);
  for (int k = 0; k < 300; k++) {
    const int l1 = 1 + (int)(rng() % 9), l2 = 1 + (int)(rng() % 9);
    cost_table.assign((size_t)l1 + 1, std::vector<int>((size_t)l2 + 1));
    for (auto &row : cost_table)
      for (int &x : row) x = (int)(rng() % 301) - 100;
    const int go = -(int)(rng() % 12), ge = -(int)(rng() % 4);
    Constraint_list *CL = test_list(go, ge, 0, table_cost);
    const Out o = run(biphasic_pair_wise, {std::string((size_t)l1, 'A'), std::string((size_t)l2, 'A')}, 1, CL);
    const long long ref =
        biphasic_reference(l1, l2, go, ge, [](int i, int j) { return cost_table[(size_t)i][(size_t)j]; });
    ASSERT_EQ(o.score, ref) << l1 << " " << l2 << " go " << go << " ge " << ge;
    vfree(CL);
  }
}

TEST(Biphasic, ProfilesKeepTheirColumns) {
  const std::vector<int> blosum = blosum_letters();
  letter_matrix = blosum.data();
  Constraint_list *CL = test_list(-10, -1, 0, letter_cost);
  Alignment *A = make_aln({"MKV-LAAG", "MKVQLA-G", "MKVLAG"});
  Call c(2, 1);
  biphasic_pair_wise(A, c.ns, c.ls, CL);
  std::string k0, k1;
  for (int i = 0; i < A->len_aln; i++)
    if (A->seq_al[0][i] != '-' || A->seq_al[1][i] != '-') k0 += A->seq_al[0][i], k1 += A->seq_al[1][i];
  EXPECT_EQ(k0, "MKV-LAAG");
  EXPECT_EQ(k1, "MKVQLA-G");
  EXPECT_EQ(path_of(A->seq_al[2], "MKVLAG").size(), strlen(A->seq_al[2]));
  free_aln(A);
  vfree(CL);
}

namespace {

// Best log-probability over every state path of a and b, and the best over
// the state labellings of one given alignment (rows of '-' and letters).
struct Enumeration {
  Pair_hmm_model *M;
  int l1, l2;
  std::vector<float> TM;
  float ***TI;
  Enumeration(const std::string &a, const std::string &b) : M(viterbi_pair_model()), l1((int)a.size()), l2((int)b.size()) {
    Alignment *A = make_aln({a, b});
    Call c(1, 1);
    TM.assign((size_t)(l1 + 1) * (l2 + 1), 0.0f);
    TI = static_cast<float ***>(declare_arrayN(3, sizeof(float), 2, 5, std::max(l1, l2) + 1));
    Constraint_list *CL = test_list(0, 0, 0, nullptr);
    get_tot_prob2(A, A, c.ns, c.ls, 5, M->matchProb, M->insProb, TM.data(), TI, CL, 'C');
    vfree(CL);
    free_aln(A);
  }
  ~Enumeration() { free_arrayN(TI, 3); }
  double emit(int s, int i, int j) const {
    if (s == 0) return TM[(size_t)i * (l2 + 1) + j];
    return s % 2 ? TI[0][(s - 1) / 2][i] : TI[1][(s - 2) / 2][j];
  }
  // Every path from (i, j) in state s to the end; fixed: the moves, if given.
  double walk(int i, int j, int s, const std::string *moves, size_t step) const {
    if (i == l1 && j == l2) return M->initialDistribution[s];
    double best = -1e30;
    for (int t = 0; t < 5; t++) {
      const int ni = i + (t == 0 || t % 2 == 1), nj = j + (t == 0 || (t > 0 && t % 2 == 0));
      if (ni > l1 || nj > l2) continue;
      if (moves) {
        const char want = (*moves)[step];
        if ((t == 0) != (want == 'M') || (t > 0 && t % 2 == 1) != (want == '1')) continue;
      }
      best = std::max(best, M->transProb[s][t] + emit(t, ni, nj) + walk(ni, nj, t, moves, step + 1));
    }
    return best;
  }
  double best(const std::string *moves = nullptr) const {
    double b = -1e30;
    for (int s = 0; s < 5; s++) b = std::max(b, M->initialDistribution[s] + walk(0, 0, s, moves, 0));
    return b;
  }
};

// M both, 1 a column of the first row only, 2 of the second only.
std::string moves_of(const Out &o) {
  std::string m;
  for (size_t k = 0; k < o.row1.size(); k++) m += o.row1[k] != '-' && o.row2[k] != '-' ? 'M' : o.row1[k] != '-' ? '1' : '2';
  return m;
}

}  // namespace

TEST(PairViterbi, PathEqualsTheBestEnumeratedPath) {
  std::mt19937 rng(2090);
  Constraint_list *CL = test_list(0, 0, 0, nullptr);
  for (int k = 0; k < 40; k++) {
    const std::string a = random_protein(rng, 1 + (int)(rng() % 4)), b = random_protein(rng, 1 + (int)(rng() % 4));
    const Enumeration e(a, b);
    const double best = e.best();
    const Out o = run(viterbi_pair_wise, {a, b}, 1, CL);
    const std::string moves = moves_of(o);
    SCOPED_TRACE(a + " " + b + " " + moves);
    EXPECT_NEAR(o.score, best * 1000, 2.0);
    EXPECT_NEAR(e.best(&moves), best, 1e-3);
    EXPECT_EQ(path_of(o.row1.c_str(), a).size(), o.row1.size());
    EXPECT_EQ(path_of(o.row2.c_str(), b).size(), o.row2.size());
  }
  vfree(CL);
}

TEST(PairViterbi, IdenticalSequencesAndGapColumns) {
  Constraint_list *CL = test_list(0, 0, 0, nullptr);
  const Out same = run(viterbi_pair_wise, {"MKVLAAGICWHDERTY", "MKVLAAGICWHDERTY"}, 1, CL);
  EXPECT_EQ(same.row1, "MKVLAAGICWHDERTY");
  EXPECT_EQ(same.row2, "MKVLAAGICWHDERTY");
  EXPECT_LT(same.score, 0);
  // the all-gap column of the first group is gone
  const Out o = run(viterbi_pair_wise, {"MK-VLW", "MK-VLW", "MKVLW"}, 2, CL);
  EXPECT_EQ(o.row1, "MKVLW");
  EXPECT_EQ(o.row2, "MKVLW");
  vfree(CL);
}
