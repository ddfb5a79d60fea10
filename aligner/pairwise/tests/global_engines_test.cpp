// Gotoh and Myers-Miller against a plain O(L1 x L2) dynamic programming on
// random pairs, the terminal-gap modes, tie rules and kept tables of Gotoh,
// and the edge cases of Myers-Miller.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "alphabet/matrices.h"
#include "pairwise/gotoh_pair.h"
#include "pairwise/myers_miller.h"
#include "pairwise/tests/engine_test_util.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/memory.h"

using namespace zvp;

namespace {

// The models of the two engines, on the x 10 scale of their gap costs.
Model gotoh_model(int l1, int l2, int gop, int gep, int tg_mode, std::function<int(int, int)> w) {
  const int g = 10 * gop, h = 10 * gep, tg = tg_mode == 0 ? g : 0, th = tg_mode == 2 ? 0 : h;
  return make_model(
      l1, l2, [=](int r) { return r == 0 || r == 1 || r == l1 ? tg : g; },
      [=](int r) { return r == 0 || r == 1 || r == l1 ? th : h; },
      [=](int c) { return c == 0 || c == 1 || c == l2 ? tg : g; },
      [=](int c) { return c == 0 || c == 1 || c == l2 ? th : h; }, w);
}

Model mm_model(int l1, int l2, int gop, int gep, std::function<int(int, int)> w) {
  const int g = 10 * gop, h = 10 * gep;
  return make_model(
      l1, l2, [=](int r) { return r == 0 || r == l1 ? 0 : g; }, [=](int) { return h; },
      [=](int c) { return c == 0 || c == l2 ? 0 : g; }, [=](int) { return h; }, w);
}

struct Result {
  int score;
  std::string row1, row2;
};

Result run(Pair_wise_func engine, const std::string &a, const std::string &b, Constraint_list *CL) {
  Alignment *A = make_aln({a, b});
  Call c(1, 1);
  const int score = engine(A, c.ns, c.ls, CL);
  Result r{score, A->seq_al[0], A->seq_al[1]};
  EXPECT_EQ(A->len_aln, (int)r.row1.size());
  EXPECT_EQ(r.row1.size(), r.row2.size());
  free_aln(A);
  return r;
}

std::string ungapped(const std::string &row) {
  std::string s;
  for (char c : row)
    if (c != '-') s += c;
  return s;
}

// Lengths 0 to 300, with the length-1 cases first.
std::vector<std::pair<int, int>> random_lengths(std::mt19937 &rng, int n) {
  std::vector<std::pair<int, int>> v = {{1, 1}, {1, 7}, {7, 1}, {1, 300}, {300, 1}, {0, 5}, {5, 0}, {0, 0}, {1, 0}};
  while ((int)v.size() < n) v.push_back({(int)(rng() % 301), (int)(rng() % 301)});
  return v;
}

}  // namespace

// With distinct random column costs (no two paths tie) both engines find
// the reference path exactly; under BLOSUM 62 (ties possible, every fourth
// pair) they find its score, and their rows score that much under the model.
TEST(GlobalEngines, AgreeWithThePlainDynamicProgrammingOnRandomPairs) {
  std::mt19937 rng(20261214);
  const std::vector<int> blosum = blosum_letters();
  letter_matrix = blosum.data();
  int checked = 0;
  for (auto [l1, l2] : random_lengths(rng, 200)) {
    const std::string a = random_protein(rng, l1), b = random_protein(rng, l2);
    cost_table.assign((size_t)l1 + 1, std::vector<int>((size_t)l2 + 1));
    for (auto &row : cost_table)
      for (int &x : row) x = (int)(rng() % 1000000);
    auto table_w = [](int i, int j) { return cost_table[(size_t)i - 1][(size_t)j - 1]; };
    auto letter_w = [&](int i, int j) { return 10 * blosum[(size_t)((a[i - 1] - 'A') * 26 + b[j - 1] - 'A')]; };
    const int tg_mode = checked % 3;

    // BLOSUM on every fourth pair keeps the test quick in sanitizer builds
    for (int scorer = 0; scorer < (checked % 4 == 0 ? 2 : 1); scorer++) {
      Constraint_list *CL = test_list(-10, -1, tg_mode, scorer ? letter_cost : table_cost);
      const std::function<int(int, int)> w = scorer ? std::function<int(int, int)>(letter_w) : table_w;
      const struct {
        const char *name;
        Pair_wise_func engine;
        Model model;
      } engines[] = {{"gotoh", gotoh_pair_wise, gotoh_model(l1, l2, -10, -1, tg_mode, w)},
                     {"myers_miller", myers_miller_pair_wise, mm_model(l1, l2, -10, -1, w)}};
      for (const auto &e : engines) {
        const Reference ref = reference_dp(e.model);
        const Result got = run(e.engine, a, b, CL);
        SCOPED_TRACE(std::string(e.name) + " l1=" + std::to_string(l1) + " l2=" + std::to_string(l2) +
                     " tg_mode=" + std::to_string(tg_mode) + (scorer ? " blosum" : " table"));
        ASSERT_EQ(ungapped(got.row1), a);
        ASSERT_EQ(ungapped(got.row2), b);
        ASSERT_EQ(got.score, ref.score);
        const std::string p1 = path_of(got.row1.c_str(), a), p2 = path_of(got.row2.c_str(), b);
        ASSERT_EQ(score_path(e.model, p1, p2), ref.score);
        if (!scorer) {
          ASSERT_EQ(p1, ref.row1);
          ASSERT_EQ(p2, ref.row2);
        }
      }
      vfree(CL);
    }
    checked++;
  }
  gotoh_pair_wise(nullptr, nullptr, nullptr, nullptr);
}

namespace {

// Identity scores: 10 per identical pair of letters, else -10.
int same_letter_cost(Alignment *A, int **, int, int *list1, int col1, int **, int, int *list2, int col2,
                     Constraint_list *) {
  return A->seq_al[list1[0]][col1] == A->seq_al[list2[0]][col2] ? 10 : -10;
}

}  // namespace

// tg_mode 2 leaves the overhang free, 1 charges extensions, 0 the opening too.
TEST(Gotoh, TerminalGapModes) {
  struct Case {
    int tg_mode;
    std::string a, b, row1;
    int score;
  };
  const std::vector<Case> cases = {
      {2, "ACDEF", "ACDEFGHIK", "ACDEF----", 50},
      {1, "ACDEF", "ACDEFGHIK", "ACDEF----", 50 - 4 * 10},
      {0, "ACDEF", "ACDEFGHIK", "ACDEF----", 50 - 100 - 4 * 10},
      {2, "GHIK", "ACDEFGHIK", "-----GHIK", 40},
      {1, "GHIK", "ACDEFGHIK", "-----GHIK", 40 - 50},
  };
  for (const Case &c : cases) {
    Constraint_list *CL = test_list(-10, -1, c.tg_mode, same_letter_cost);
    const Result r = run(gotoh_pair_wise, c.a, c.b, CL);
    EXPECT_EQ(r.row1, c.row1) << c.tg_mode;
    EXPECT_EQ(r.row2, c.b) << c.tg_mode;
    EXPECT_EQ(r.score, c.score) << c.tg_mode;
    vfree(CL);
  }
}

// A gap opened right after the first residue row pays terminal costs, like
// one in the last row; elsewhere it pays the opening.
TEST(Gotoh, GapAfterTheFirstRowPaysTerminalCosts) {
  Constraint_list *CL = test_list(-10, -1, 1, same_letter_cost);
  const Result r = run(gotoh_pair_wise, "AKLMN", "AWWWKLMN", CL);
  EXPECT_EQ(r.row1, "A---KLMN");
  EXPECT_EQ(r.score, 50 - 30);  // three extensions, no opening
  vfree(CL);
}

// Empty groups: group 1 empty gives the cost of group 2 against gaps (0
// under tg_mode 2); group 2 empty the terminal cost of L1 steps.
TEST(Gotoh, EmptyGroups) {
  Constraint_list *CL = test_list(-10, -1, 2, same_letter_cost);
  Result r = run(gotoh_pair_wise, "", "ACD", CL);
  EXPECT_EQ(r.row1, "---");
  EXPECT_EQ(r.score, 0);
  CL->tg_mode = 1;
  r = run(gotoh_pair_wise, "ACDE", "", CL);
  EXPECT_EQ(r.row2, "----");
  EXPECT_EQ(r.score, -40);
  vfree(CL);
}

// Profiles keep their own gap columns; whole new gap columns are inserted.
TEST(Gotoh, ProfilesKeepTheirGapColumns) {
  Constraint_list *CL = test_list(-10, -1, 1, same_letter_cost);
  Alignment *A = make_aln({"AC-DE", "A-CDE", "ACDE"});
  Call c(2, 1);
  gotoh_pair_wise(A, c.ns, c.ls, CL);
  EXPECT_EQ(A->nseq, 3);
  const std::string r0 = A->seq_al[0], r1 = A->seq_al[1], r2 = A->seq_al[2];
  EXPECT_EQ(r0.size(), r2.size());
  EXPECT_EQ(ungapped(r0), "ACDE");
  // the profile's own columns stay paired: its column 2 and 3 remain one gap each
  std::string own0, own1;
  for (size_t k = 0; k < r0.size(); k++)
    if (!(r0[k] == '-' && r1[k] == '-')) own0 += r0[k], own1 += r1[k];
  EXPECT_EQ(own0, "AC-DE");
  EXPECT_EQ(own1, "A-CDE");
  free_aln(A);
  vfree(CL);
}

// Two identical sequences under a clear diagonal: no tie on the path.
TEST(Gotoh, NoTiedPathOnIdenticalSequences) {
  Constraint_list *CL = test_list(-10, -1, 1, same_letter_cost);
  Alignment *A = make_aln({"MKVLAAGIVG", "MKVLAAGIVG"});
  Call c(1, 1);
  gotoh_pair_wise(A, c.ns, c.ls, CL);
  EXPECT_EQ(A->n_tied_paths, 1);
  free_aln(A);
  vfree(CL);
}

// Every move ties everywhere (no costs at all): the count of tied paths
// stops at INT_MAX instead of overflowing, also across calls.
TEST(Gotoh, TiedPathCountStopsAtTheLargestInt) {
  Constraint_list *CL = test_list(0, 0, 0, table_cost);
  const std::string a(200, 'A');
  cost_table.assign(a.size() + 1, std::vector<int>(a.size() + 1, 0));
  Alignment *A = make_aln({a, a});
  Call c(1, 1);
  gotoh_pair_wise(A, c.ns, c.ls, CL);
  EXPECT_EQ(A->n_tied_paths, INT_MAX);
  gotoh_pair_wise(A, c.ns, c.ls, CL);
  EXPECT_EQ(A->n_tied_paths, INT_MAX);
  free_aln(A);
  vfree(CL);
  gotoh_pair_wise(nullptr, nullptr, nullptr, nullptr);
}

// The kept tables grow with a longer pair and go with the clean-up call.
TEST(Gotoh, KeptTablesGrowAndAreReleased) {
  Constraint_list *CL = test_list(-10, -1, 1, same_letter_cost);
  gotoh_pair_wise(nullptr, nullptr, nullptr, nullptr);
  const double none = get_alloc_mem();
  run(gotoh_pair_wise, "ACD", "ACD", CL);
  const double small = get_alloc_mem();
  run(gotoh_pair_wise, std::string(60, 'A'), std::string(50, 'A'), CL);
  const double large = get_alloc_mem();
  EXPECT_GT(small, none);
  EXPECT_GT(large, small);
  gotoh_pair_wise(nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(get_alloc_mem(), none);
  EXPECT_EQ(run(gotoh_pair_wise, "ACD", "ACD", CL).score, 30);
  gotoh_pair_wise(nullptr, nullptr, nullptr, nullptr);
  vfree(CL);
}

namespace {

// Costs 0 everywhere and free gaps: every move of every cell ties.
int zero_cost(Alignment *, int **, int, int *, int, int **, int, int *, int, Constraint_list *) { return 0; }

}  // namespace

// The tie rule is read once per process from SAMPLE_DP_4_ZORVAK, so each
// rule runs in a child of its own.
TEST(GotohDeathTest, TieRules) {
  struct Case {
    const char *rule;
    std::string row1, row2;
    int tied;
  };
  // group 1 "AB" against group 2 "C", all moves of equal value
  const std::vector<Case> cases = {
      {"0", "AB", "-C", 3},       // a tie of the three moves takes the diagonal
      {"-1", "-AB", "C--", 3},    // a tie of the diagonal and a column gap takes the gap
      {"7", "AB-", "--C", 3},     // best_int's order: the row gap first
  };
  for (const Case &c : cases) {
    EXPECT_EXIT(
        {
          setenv("SAMPLE_DP_4_ZORVAK", c.rule, 1);
          Constraint_list *CL = test_list(0, 0, 2, zero_cost);
          Alignment *A = make_aln({"AB", "C"});
          Call call(1, 1);
          gotoh_pair_wise(A, call.ns, call.ls, CL);
          const bool ok = A->seq_al[0] == c.row1 && A->seq_al[1] == c.row2 && A->n_tied_paths >= c.tied;
          if (!ok) fprintf(stderr, "rule %s: %s %s %d\n", c.rule, A->seq_al[0], A->seq_al[1], A->n_tied_paths);
          exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "")
        << c.rule;
  }
  // rule 1 picks among the tied moves: every outcome is one of the tied paths
  EXPECT_EXIT(
      {
        setenv("SAMPLE_DP_4_ZORVAK", "1", 1);
        Constraint_list *CL = test_list(0, 0, 2, zero_cost);
        bool ok = true;
        for (int k = 0; k < 20; k++) {
          Alignment *A = make_aln({"AB", "C"});
          Call call(1, 1);
          gotoh_pair_wise(A, call.ns, call.ls, CL);
          ok = ok && ungapped(A->seq_al[0]) == "AB" && ungapped(A->seq_al[1]) == "C" &&
               strlen(A->seq_al[0]) == strlen(A->seq_al[1]);
          free_aln(A);
        }
        exit(ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST(Gotoh, HelpersBesideTheEngine) {
  int choice = -1;
  EXPECT_EQ(is_tied(&choice, 3, 5, 10, 6, 12, 7, 12), 1);
  EXPECT_EQ(choice, 6);
  EXPECT_EQ(is_tied(&choice, 2, 5, 3, 5, 3), 0);  // same label
  EXPECT_EQ(choice, 5);
  int **pos = declare_int(2, 3);
  pos[0][0] = 1, pos[0][1] = 2, pos[0][2] = -1;
  pos[1][0] = 1, pos[1][1] = -1, pos[1][2] = 2;
  int l1[] = {0}, l2[] = {1};
  EXPECT_EQ(get_transition_cost(nullptr, pos, 1, l1, 0, pos, 1, l2, 1, nullptr), 0);
  EXPECT_EQ(get_transition_cost(nullptr, pos, 1, l1, 1, pos, 1, l2, 2, nullptr), 5);
  free_int(pos, -1);
  testing::internal::CaptureStdout();
  int **m = declare_int(2, 2);
  m[1][1] = 7;
  display_mat(m, 1, 1, "t");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n\nTitle t\n\n  0   0 \n  0   7 ");
  free_int(m, -1);
}

// Myers-Miller: empty groups, one residue against a row, gap costs.
TEST(MyersMiller, EdgeCases) {
  Constraint_list *CL = test_list(-10, -1, 0, same_letter_cost);
  Result r = run(myers_miller_pair_wise, "", "", CL);
  EXPECT_EQ(r.score, 0);
  EXPECT_EQ(r.row1, "");
  r = run(myers_miller_pair_wise, "K", "AAKAA", CL);
  EXPECT_EQ(r.row1, "--K--");
  EXPECT_EQ(r.score, 10 - 40);  // two end gaps of two columns: extensions only
  r = run(myers_miller_pair_wise, "W", "AAKAA", CL);
  EXPECT_EQ(r.row1, "W----");  // a mismatch beats the residue against a gap; the first of equals
  EXPECT_EQ(r.score, -50);
  r = run(myers_miller_pair_wise, "ACDEFGHIK", "ACDGHIK", CL);
  EXPECT_EQ(r.row2, "--ACDGHIK");  // three mismatches and an end gap beat an inner gap
  EXPECT_EQ(r.score, 40 - 30 - 20);
  CL->gop = -1;
  r = run(myers_miller_pair_wise, "ACDEFGHIK", "ACDGHIK", CL);
  EXPECT_EQ(r.row2, "ACD--GHIK");
  EXPECT_EQ(r.score, 70 - 10 - 20);  // inner gap: opening and two extensions
  CL->gop = -10;
  r = run(myers_miller_pair_wise, "ACDEFGHIK", "ACD", CL);
  EXPECT_EQ(r.row2, "ACD------");
  EXPECT_EQ(r.score, 30 - 60);
  vfree(CL);
}
