// The banded engine: on the full band it asks every cell once and equals
// the unbanded Gotoh engine (tg_mode 0) and a plain dynamic programming with
// its terminal rules (tg_modes 1 and 2); narrow bands, jumps between
// distant diagonals and the empty band.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "pairwise/banded_pair.h"
#include "pairwise/gotoh_pair.h"
#include "pairwise/tests/engine_test_util.h"
#include "records/alignment.h"
#include "base/memory.h"

using namespace zvp;

namespace {

long calls = 0;
int counted_table_cost(Alignment *A, int **pos1, int ns1, int *list1, int col1, int **pos2, int ns2, int *list2,
                       int col2, Constraint_list *CL) {
  calls++;
  return table_cost(A, pos1, ns1, list1, col1, pos2, ns2, list2, col2, CL);
}

// A diagonal list of Part form: [0] = n, then the diagonals.
std::vector<int> band(const std::vector<int> &diagonals) {
  std::vector<int> d = {(int)diagonals.size()};
  d.insert(d.end(), diagonals.begin(), diagonals.end());
  d.push_back(0);  // room after the last one
  return d;
}

std::vector<int> full_band(int l1, int l2) {
  std::vector<int> d;
  for (int k = 1; k <= l1 + l2 - 1; k++) d.push_back(k);
  return band(d);
}

struct Out {
  int score;
  std::string row1, row2;
};

Out run_banded(const std::string &a, const std::string &b, Constraint_list *CL, std::vector<int> diag) {
  Alignment *A = make_aln({a, b});
  Call c(1, 1);
  const int score = make_fasta_gotoh_pair_wise(A, c.ns, c.ls, CL, diag.data());
  Out o{score, A->seq_al[0], A->seq_al[1]};
  EXPECT_EQ(A->len_aln, (int)o.row1.size());
  EXPECT_EQ(o.row1.size(), o.row2.size());
  free_aln(A);
  return o;
}

Out run_gotoh(const std::string &a, const std::string &b, Constraint_list *CL) {
  Alignment *A = make_aln({a, b});
  Call c(1, 1);
  const int score = gotoh_pair_wise(A, c.ns, c.ls, CL);
  Out o{score, A->seq_al[0], A->seq_al[1]};
  free_aln(A);
  return o;
}

std::string word(std::mt19937 &rng, int len) {
  std::string s;
  for (int k = 0; k < len; k++) s += "ACDEFGHIKLMNPQRSTVWY"[rng() % 20];
  return s;
}

// The banded model: leading and trailing runs (row 0 and L1, column 0 and
// L2) pay the terminal costs of tg_mode, every other run gop and gep.
Model banded_model(int l1, int l2, int tg_mode) {
  const int g = -100, h = -10, tg = tg_mode == 0 ? g : 0, th = tg_mode == 2 ? 0 : h;
  return make_model(
      l1, l2, [=](int r) { return r == 0 || r == l1 ? tg : g; }, [=](int r) { return r == 0 || r == l1 ? th : h; },
      [=](int c) { return c == 0 || c == l2 ? tg : g; }, [=](int c) { return c == 0 || c == l2 ? th : h; },
      [](int i, int j) { return cost_table[(size_t)i - 1][(size_t)j - 1]; });
}

}  // namespace

TEST(BandedEngine, FullBandAsksEveryCellOnceAndEqualsTheUnbandedAlignment) {
  std::mt19937 rng(1111);
  std::vector<std::pair<int, int>> lengths = {{1, 1}, {1, 6}, {6, 1}, {2, 3}};
  while (lengths.size() < 90) lengths.push_back({1 + (int)(rng() % 90), 1 + (int)(rng() % 90)});
  int k = 0;
  for (auto [l1, l2] : lengths) {
    const int tg_mode = k++ % 3;
    SCOPED_TRACE("l1=" + std::to_string(l1) + " l2=" + std::to_string(l2) + " tg_mode=" + std::to_string(tg_mode));
    const std::string a = word(rng, l1), b = word(rng, l2);
    cost_table.assign((size_t)l1 + 1, std::vector<int>((size_t)l2 + 1));
    for (auto &row : cost_table)
      for (int &x : row) x = (int)(rng() % 200000) - 100000;
    Constraint_list *CL = test_list(-10, -1, tg_mode, counted_table_cost);
    calls = 0;
    const Out banded = run_banded(a, b, CL, full_band(l1, l2));
    EXPECT_EQ(calls, (long)l1 * l2);
    const Model m = banded_model(l1, l2, tg_mode);
    const Reference ref = reference_dp(m);
    ASSERT_EQ(banded.score, ref.score);
    ASSERT_EQ(path_of(banded.row1.c_str(), a), ref.row1);
    ASSERT_EQ(path_of(banded.row2.c_str(), b), ref.row2);
    if (tg_mode == 0) {
      const Out gotoh = run_gotoh(a, b, CL);
      EXPECT_EQ(banded.score, gotoh.score);
      EXPECT_EQ(banded.row1, gotoh.row1);
      EXPECT_EQ(banded.row2, gotoh.row2);
    }
    vfree(CL);
  }
  gotoh_pair_wise(nullptr, nullptr, nullptr, nullptr);
}

// Ties under an identity score: the engine still equals Gotoh (both take
// the diagonal over a gap and a horizontal gap over a vertical one).
TEST(BandedEngine, TiesResolveAsInGotoh) {
  std::mt19937 rng(7);
  for (int k = 0; k < 40; k++) {
    std::string a, b;
    for (int i = 0, n = 1 + (int)(rng() % 30); i < n; i++) a += "AC"[rng() % 2];
    for (int i = 0, n = 1 + (int)(rng() % 30); i < n; i++) b += "AC"[rng() % 2];
    cost_table.assign(a.size() + 1, std::vector<int>(b.size() + 1));
    for (size_t i = 0; i < a.size(); i++)
      for (size_t j = 0; j < b.size(); j++) cost_table[i][j] = a[i] == b[j] ? 10 : -10;
    Constraint_list *CL = test_list(-1, -1, 0, table_cost);
    const Out banded = run_banded(a, b, CL, full_band((int)a.size(), (int)b.size()));
    const Out gotoh = run_gotoh(a, b, CL);
    EXPECT_EQ(banded.score, gotoh.score) << a << " " << b;
    EXPECT_EQ(banded.row1, gotoh.row1) << a << " " << b;
    EXPECT_EQ(banded.row2, gotoh.row2) << a << " " << b;
    vfree(CL);
  }
  gotoh_pair_wise(nullptr, nullptr, nullptr, nullptr);
}

// An insertion of five residues crosses from diagonal L1 to L1 + 5 in one
// move that pays the opening and five extensions.
TEST(BandedEngine, AGapJumpsBetweenDistantDiagonals) {
  const std::string a = "KLMNPQRSTVWY", b = "KLMNPQ" "GGGGG" "RSTVWY";
  cost_table.assign(a.size() + 1, std::vector<int>(b.size() + 1));
  for (size_t i = 0; i < a.size(); i++)
    for (size_t j = 0; j < b.size(); j++) cost_table[i][j] = a[i] == b[j] ? 50 : -30;
  Constraint_list *CL = test_list(-10, -1, 2, table_cost);
  const int l1 = (int)a.size(), l2 = (int)b.size();
  const Out o = run_banded(a, b, CL, band({1, l1, l1 + 5, l1 + l2 - 1}));
  EXPECT_EQ(o.row1, "KLMNPQ-----RSTVWY");
  EXPECT_EQ(o.row2, b);
  EXPECT_EQ(o.score, 12 * 50 - 100 - 50);
  vfree(CL);
}

TEST(BandedEngine, IdenticalSequencesOnANarrowBand) {
  const std::string a = "MKVLAAGICWHDERTY";
  cost_table.assign(a.size() + 1, std::vector<int>(a.size() + 1, -20));
  for (size_t i = 0; i < a.size(); i++) cost_table[i][i] = 40;
  Constraint_list *CL = test_list(-10, -1, 1, table_cost);
  const int l = (int)a.size();
  const Out o = run_banded(a, a, CL, band({1, l - 1, l, l + 1, 2 * l - 1}));
  EXPECT_EQ(o.row1, a);
  EXPECT_EQ(o.row2, a);
  EXPECT_EQ(o.score, 40 * l);
  vfree(CL);
}

TEST(BandedEngine, AnEmptyBandGivesGapsAndZero) {
  cost_table.assign(4, std::vector<int>(4, 10));
  Constraint_list *CL = test_list(-10, -1, 0, table_cost);
  const Out o = run_banded("ACD", "EFG", CL, band({}));
  EXPECT_EQ(o.score, 0);
  EXPECT_EQ(o.row1, "ACD---");
  EXPECT_EQ(o.row2, "---EFG");
  vfree(CL);
}
