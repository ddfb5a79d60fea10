// State-model records, the cell pool, and the Viterbi aligners against a
// plain full-matrix Viterbi of the five-state model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "alnutil/aln_convert.h"
#include "pairhmm/hmm_records.h"
#include "pairwise/tests/engine_test_util.h"
#include "pairhmm/viterbi_aligners.h"
#include "records/alignment.h"
#include "base/array_stats.h"
#include "base/memory.h"
#include "base/residues.h"
#include "records/sequence.h"
#include "records/tests/test_util.h"

using namespace zvp;

using zvt::ungapped;

namespace {

// Marks a forbidden transition in trans_cost, and in E a state whose emission has to be computed
// for each column. It is compared exactly, so nothing may be added to it before the test.
const double F = -99999999.0;

TEST(HmmRecords, SimpleModelAfterBounding) {
  Hmm *H = define_simple_model(nullptr);
  EXPECT_EQ(H->nstate, 5);
  EXPECT_EQ(H->trans_cost[2][3], -100);  // MATCH -> INSERT
  // This cancels the 100 paid on MATCH -> INSERT, so a gap that runs to the end of the alignment
  // pays only its 10 for each letter.
  EXPECT_EQ(H->trans_cost[3][1], 100);   // INSERT -> END
  EXPECT_EQ(H->state[3]->E, -10);
  EXPECT_EQ(H->state[2]->E, F);
  EXPECT_EQ(H->trans_cost[1][2], F);
  // Element 0 of a list is the number of states and the states follow it. MATCH can be entered
  // from START, itself, INSERT and DELETE, but not from END.
  const std::vector<int> from_match(H->from_list[2] + 1, H->from_list[2] + 1 + H->from_list[2][0]);
  EXPECT_EQ(from_match, (std::vector<int>{0, 2, 3, 4}));
  EXPECT_EQ(H->to_list[1][0], 0);
  free_Hmm(H);

  // START and the states that end a path reach END.
  struct Other {
    Hmm *(*def)(Constraint_list *);
    int nstate, to_end;
  };
  for (const Other &o : {Other{define_two_mat_model, 8, 5}, Other{define_mnm_model, 6, 5},
                         Other{define_probcons_model, 7, 4}}) {
    Hmm *M = o.def(nullptr);
    EXPECT_EQ(M->nstate, o.nstate);
    EXPECT_EQ(M->from_list[M->end][0], o.to_end);
    EXPECT_EQ(M->from_list[M->start][0], 0);
    free_Hmm(M);
  }
}

TEST(HmmRecords, FullModelAndGorbelEmission) {
  Hmm *H = bound_hmm(define_full_model(5, "_first", gorbel_emission));
  // Five letter states come on top of START and END. They are numbered from 2 and named from 'a'
  // on with the given suffix, so state 6 is "e_first".
  ASSERT_EQ(H->nstate, 7);
  EXPECT_STREQ(H->state[2]->name, "a_first");
  EXPECT_STREQ(H->state[6]->name, "e_first");
  // A letter state accepts its own letter at no cost and refuses another with F.
  EXPECT_EQ(gorbel_emission(H, H->state[2], 'b'), F);
  EXPECT_EQ(gorbel_emission(H, H->state[2], 'a'), 0.0);
  EXPECT_EQ(gorbel_emission(H, H->state[H->end], '*'), 0.0);  // "END"
  EXPECT_EQ(H->trans_cost[H->start][H->end], F);
  EXPECT_EQ(H->from_list[H->start][0], 0);
  // Emission tables are all free: every state path scores 0.
  EXPECT_EQ(analyze_sequence("abcde", H), 0.0);
  free_Hmm(H);
}

TEST(MatStatePool, MarksAndRelease) {
  // The first argument picks the action: 4 returns the top of the stack of taken records as a
  // mark, 3 takes a record, 9 releases the records from a mark downwards, and 6 releases a single
  // one.
  MatState *m1 = ManageMatState(4, nullptr);
  MatState *m2 = ManageMatState(4, m1);
  EXPECT_EQ(m1, m2);
  ManageMatState(9, m2);  // nothing taken in between
  EXPECT_FALSE(m1->Free);
  EXPECT_EQ(ManageMatState(4, nullptr), m1);

  MatState *a = ManageMatState(3, nullptr), *b = ManageMatState(3, nullptr), *c = ManageMatState(3, nullptr);
  // A record comes out of the pool with no state and the forbidden score, so a caller must set
  // both before using it.
  EXPECT_EQ(a->st, UNDEFINED);
  EXPECT_EQ(a->sc, F);
  EXPECT_EQ(ManageMatState(4, m1), c);
  MatState *d = ManageMatState(3, nullptr);  // after the second mark: kept
  // Releasing from mark c takes out c, b and a but stops at m1, the earlier mark, and leaves d,
  // which lies above c.
  ManageMatState(9, c);
  EXPECT_TRUE(a->Free && b->Free && c->Free);
  EXPECT_FALSE(d->Free);
  EXPECT_EQ(ManageMatState(4, nullptr), d);
  // The stack is closed over the released records: d now rests directly on m1.
  EXPECT_EQ(d->heap_down, m1);
  EXPECT_EQ(ManageMatState(3, nullptr), c);  // the mark tops the free list

  ManageMatState(6, d);
  EXPECT_TRUE(d->Free);
  EXPECT_EQ(ManageMatState(4, nullptr), c);
  MatState *copy = CopyMatState(c, nullptr);
  EXPECT_TRUE(MatStateAreIdentical(copy, c));
  // A missing record is answered with -1 instead of being read.
  EXPECT_EQ(MaxDeltaMatState(nullptr, c), -1);
  ManageMatState(8, nullptr);
}

// Full-matrix Viterbi of the simple model (costs x 10) with a column table.
long long reference_viterbi(int l1, int l2) {
  // Stands for an unreachable cell. Costs added to it move it only slightly, so testing against
  // NEG / 2 still tells it from a real score.
  const long long NEG = -(1LL << 50);
  std::vector<std::vector<long long>> M(l1 + 1, std::vector<long long>(l2 + 1, NEG)), I = M, D = M;
  auto best = [&](long long a, long long b, long long c) { return std::max(a, std::max(b, c)); };
  for (int i = 0; i <= l1; i++)
    for (int j = 0; j <= l2; j++) {
      if (i == 0 && j == 0) continue;
      // START leads only to the first cell of each state: (1, 1) for a match, (1, 0) and (0, 1)
      // for gaps. The score there restarts at 0, so a leading gap pays no opening.
      const bool from_start_m = i == 1 && j == 1, from_start_i = i == 1 && j == 0, from_start_d = i == 0 && j == 1;
      if (i > 0 && j > 0) {
        // A match follows any state at no extra charge; only leaving a match for a gap costs.
        long long p = best(M[i - 1][j - 1], I[i - 1][j - 1], D[i - 1][j - 1]);
        if (from_start_m) p = 0;
        if (p > NEG / 2) M[i][j] = p + cost_table[(size_t)i - 1][(size_t)j - 1];
      }
      if (i > 0) {
        // Opening costs 100 after a match, while extending a gap or switching between the two
        // kinds is free apart from the 10 for each letter. An inner gap of three costs 100 + 30 =
        // 130.
        long long p = best(M[i - 1][j] - 100, I[i - 1][j], D[i - 1][j]);
        if (from_start_i) p = 0;
        if (p > NEG / 2) I[i][j] = p - 10;
      }
      if (j > 0) {
        long long p = best(M[i][j - 1] - 100, I[i][j - 1], D[i][j - 1]);
        if (from_start_d) p = 0;
        if (p > NEG / 2) D[i][j] = p - 10;
      }
    }
  // A path ending in a gap gets its opening back, so a trailing gap of three costs 30 in all.
  return best(M[l1][l2], I[l1][l2] + 100, D[l1][l2] + 100);
}

// Score of the path two rows describe, under the same model.
long long path_score(const std::string &r1, const std::string &r2) {
  long long sc = 0;
  int st = 0, i = 0, j = 0;  // 0 START, 2 MATCH, 3 INSERT, 4 DELETE
  for (size_t c = 0; c < r1.size(); c++) {
    // A column with letters in both rows is a match, a letter in the first row only is an INSERT,
    // and otherwise it is a DELETE.
    const bool a = !is_gap(r1[c]), b = !is_gap(r2[c]);
    const int ns = a && b ? 2 : (a ? 3 : 4);
    if (st == 2 && ns != 2) sc -= 100;
    // i and j count the letters already passed, which makes them the 0-based indices of the
    // current pair; they move on only after the cost is read. Rows "A--" and "AGT" score
    // cost_table[0][0] - 100 - 20 + 100.
    if (ns == 2) sc += cost_table[(size_t)i][(size_t)j];
    else sc -= 10;
    i += a;
    j += b;
    st = ns;
  }
  if (st == 3 || st == 4) sc += 100;
  return sc;
}

struct Result {
  int score;
  std::string r1, r2;
};

// Runs one engine on a fresh alignment of two single rows. cost_table must already fit the pair,
// since the engine is compared with functions that read the same table.
Result align(int (*engine)(Alignment *, int *, int **, Constraint_list *), const std::string &s1,
             const std::string &s2) {
  Constraint_list *CL = test_list(-10, -1, 0, table_cost);
  Alignment *A = make_aln({s1, s2});
  Call c(1, 1);
  const int score = engine(A, c.ns, c.ls, CL);
  // The rows are copied out because the alignment is freed before returning.
  Result r{score, A->seq_al[0], A->seq_al[1]};
  EXPECT_EQ(A->len_aln, (int)r.r1.size());
  // An engine may use the position table while it works but has to leave the field null.
  EXPECT_EQ(A->viterbi_pos, nullptr);
  free_aln(A);
  vfree(CL);
  return r;
}

// Two random proteins of least to least + spread - 1 letters each.
struct Random_pair {
  int l1, l2;
  std::string s1, s2;
};

Random_pair random_pair(std::mt19937 &rng, int least, int spread) {
  Random_pair p;
  p.l1 = least + (int)(rng() % spread);
  p.l2 = least + (int)(rng() % spread);
  p.s1 = random_protein(rng, p.l1);
  p.s2 = random_protein(rng, p.l2);
  return p;
}

// A random cost from -40 to 79 for each pair of positions.
void random_costs(std::mt19937 &rng, int l1, int l2) {
  // The old table is replaced as a whole, so costs set for an earlier pair are gone.
  cost_table.assign((size_t)l1, std::vector<int>((size_t)l2));
  for (auto &row : cost_table)
    for (int &v : row) v = (int)(rng() % 120) - 40;
}

TEST(ViterbiAligners, BothEnginesFindTheBestPath) {
  std::mt19937 rng(11);
  for (int round = 0; round < 40; round++) {
    const auto [l1, l2, s1, s2] = random_pair(rng, 1, 30);
    random_costs(rng, l1, l2);
    const long long want = reference_viterbi(l1, l2);
    for (auto engine : {viterbiL_pair_wise, viterbiD_pair_wise}) {
      const Result r = align(engine, s1, s2);
      // Score and rows are checked separately. Several paths can share the best score, so the rows
      // are not compared with a fixed alignment but scored again with path_score.
      EXPECT_EQ(r.score, want) << s1 << " " << s2;
      EXPECT_EQ(ungapped(r.r1), s1);
      EXPECT_EQ(ungapped(r.r2), s2);
      EXPECT_EQ(path_score(r.r1, r.r2), want);
    }
  }
}

// Long rows (beyond the 50-row checkpoint span) and lengths that differ by
// more than the band: the end corner is reached through the extra diagonal.
TEST(ViterbiAligners, LongAndUnevenPairs) {
  std::mt19937 rng(5);
  struct Case {
    int l1, l2;
  };
  for (const Case &k : {Case{120, 110}, Case{75, 10}, Case{1, 40}, Case{12, 80}}) {
    const std::string s1 = random_protein(rng, k.l1), s2 = random_protein(rng, k.l2);
    cost_table.assign((size_t)k.l1, std::vector<int>((size_t)k.l2));
    // Equal letters earn 60 and others lose 5, which favours long diagonals.
    for (int i = 0; i < k.l1; i++)
      for (int j = 0; j < k.l2; j++) cost_table[(size_t)i][(size_t)j] = s1[(size_t)i] == s2[(size_t)j] ? 60 : -5;
    const long long want = reference_viterbi(k.l1, k.l2);
    const Result L = align(viterbiL_pair_wise, s1, s2);
    EXPECT_EQ(L.score, want);
    EXPECT_EQ(path_score(L.r1, L.r2), want);
    const Result D = align(viterbiD_pair_wise, s1, s2);
    // The diagonal engine searches a band only. It may miss the best path and score lower, but a
    // score above the full-matrix optimum would be wrong.
    EXPECT_LE(D.score, want);
    EXPECT_EQ(ungapped(D.r1), s1);
    EXPECT_EQ(ungapped(D.r2), s2);
    // The exact score is required for 120 x 110 and also for 1 x 40, whose lengths differ by 39;
    // 75 x 10 and 12 x 80 fall outside.
    if (std::abs(k.l1 - k.l2) < 40) {
      EXPECT_EQ(D.score, want);
    }
  }
}

// The best score over every state path of H from START at (0, 0) to END
// at the two lengths, by enumeration. With glocal, the first step from
// START may land on any cell: one step (transition and emission) when both
// coordinates are above 0, else a run along the border.
double enumerate_best(Hmm *H, Alignment *A, int *ns, int **ls, Constraint_list *CL, bool glocal) {
  // Every path is walked, so the time grows exponentially with the lengths; the callers keep to
  // four or five letters.
  const int l1 = (int)strlen(A->seq_al[ls[0][0]]), l2 = (int)strlen(A->seq_al[ls[1][0]]);
  int **pos = aln2pos_simple(A, -1, ns, ls);
  // A fixed emission wins over a column cost, and a state with neither cannot emit. i and j are
  // the coordinates after the step, hence the - 1 for the 0-based columns.
  auto emit = [&](int st, int i, int j) -> double {
    const HmmState *B = H->state[st];
    if (B->E != F) return B->E;
    if (!B->column_cost) return F;
    return B->column_cost(A, pos, ns[0], ls[0], i - 1, pos, ns[1], ls[1], j - 1, CL);
  };
  // A flag is needed because the best score can be negative, so no starting value of best could
  // stand for "none yet".
  bool found = false;
  double best = 0;
  // sc holds the score up to and including state st at (i, j). The recursion ends because a state
  // other than START and END must advance at least one coordinate.
  std::function<void(int, int, int, double)> walk = [&](int i, int j, int st, double sc) {
    for (int k = 1; k <= H->to_list[st][0]; k++) {
      const int t = H->to_list[st][k];
      const double c = H->trans_cost[st][t];
      if (c == F || t == H->start) continue;
      if (t == H->end) {
        // END counts only at the corner where both sequences are used up; elsewhere the path is
        // dropped.
        if (i == l1 && j == l2 && (!found || sc + c > best)) best = sc + c, found = true;
        continue;
      }
      const HmmState *B = H->state[t];
      if (glocal && st == H->start) {
        // The loops start at the state's own step, so a match never lands on the border, while a
        // gap state can lie along it.
        for (int ni = B->DI; ni <= l1; ni++)
          for (int nj = B->DJ; nj <= l2; nj++) {
            if (ni == 0 && nj == 0) continue;
            double v = sc + c;
            if (std::min(ni, nj) != 0) {
              // Landing inside the matrix pays for one step only, however many letters were
              // skipped on the way.
              const double e = emit(t, ni, nj);
              if (e == F) continue;
              v += e;
            } else {
              // A run of n letters along the border pays n emissions but n - 1 transitions to
              // itself, as the first step was paid from START. INSERT landing on (3, 0) pays 30
              // for its emissions.
              const int n = std::max(ni, nj);
              if (H->trans_cost[t][t] != F) v += (n - 1) * H->trans_cost[t][t];
              if (B->E != F) v += n * B->E;
            }
            walk(ni, nj, t, v);
          }
        continue;
      }
      const int ni = i + B->DI, nj = j + B->DJ;
      if (ni > l1 || nj > l2) continue;
      const double e = emit(t, ni, nj);
      if (e != F) walk(ni, nj, t, sc + c + e);
    }
  };
  walk(0, 0, H->start, 0);
  free_int(pos, -1);
  return found ? best : F;
}

TEST(ViterbiAligners, FullMatrixTwoMatrixModelFindsTheBestPath) {
  std::mt19937 rng(23);
  for (int round = 0; round < 30; round++) {
    const auto [l1, l2, s1, s2] = random_pair(rng, 1, 4);
    Sequence *S = zvt::make_seq({{"a", s1}, {"b", s2}});
    Constraint_list *CL = test_list(-10, -1, 0, table_cost);
    CL->S = S;
    Alignment *A = make_aln({s1, s2});
    Call c(1, 1);
    Hmm *H = define_two_mat_model(CL);
    // The enumeration has to come first, because the engine then writes its gapped rows into the
    // same alignment.
    const double want = enumerate_best(H, A, c.ns, c.ls, CL, false);
    free_Hmm(H);
    const int score = viterbi_pair_wise_OLD(A, c.ns, c.ls, CL);
    EXPECT_EQ(score, (int)want) << s1 << " " << s2;
    EXPECT_EQ(ungapped(A->seq_al[0]), s1);
    EXPECT_EQ(ungapped(A->seq_al[1]), s2);
    EXPECT_EQ((int)strlen(A->seq_al[0]), A->len_aln);
    EXPECT_EQ((int)strlen(A->seq_al[1]), A->len_aln);
    EXPECT_EQ(A->viterbi_pos, nullptr);
    free_aln(A);
    vfree(CL);
    free_sequence(S, -1);
  }
}

TEST(ViterbiAligners, FullMatrixPathAgreesWithItsTables) {
  // the path read back scores what the END cell holds
  std::mt19937 rng(3);
  const std::string s1 = random_protein(rng, 25), s2 = random_protein(rng, 18);
  Sequence *S = zvt::make_seq({{"a", s1}, {"b", s2}});
  Constraint_list *CL = test_list(-10, -1, 0, table_cost);
  CL->S = S;
  Alignment *A = make_aln({s1, s2});
  Call c(1, 1);
  // The steps behind the engine are called directly here, so the test sets up the position table
  // and has to free it below.
  A->viterbi_pos = aln2pos_simple(A, -1, c.ns, c.ls);
  Hmm *H = define_two_mat_model(CL);
  double ***t = viterbi_hmm(A, c.ns, c.ls, H, CL);
  int *path = viterbi2path(25, 18, H, t);
  double sc = 0;
  int i = 0, j = 0, prev = H->start, n = 0;
  // The path lists the states from the first step on, without START and END, and is closed by
  // UNDEFINED.
  for (; path[n] != UNDEFINED; n++) {
    const HmmState *B = H->state[path[n]];
    i += B->DI;
    j += B->DJ;
    sc += H->trans_cost[prev][path[n]] + (B->E != F ? B->E
                                                       : B->column_cost(A, A->viterbi_pos, 1, c.ls[0], i - 1,
                                                                        A->viterbi_pos, 1, c.ls[1], j - 1, CL));
    prev = path[n];
  }
  // The step into END emits nothing, so only its transition is added.
  sc += H->trans_cost[prev][H->end];
  EXPECT_EQ(i, 25);
  EXPECT_EQ(j, 18);
  // The table is indexed by state, then by the two lengths. Agreement here shows that the path
  // read back is the one behind the stored score.
  EXPECT_EQ(sc, t[H->end][25][18]);
  vfree(path);
  free_arrayN(t, 3);
  free_Hmm(H);
  free_int(A->viterbi_pos, -1);
  // The field is cleared after its table is freed so that free_aln does not meet a stale pointer.
  A->viterbi_pos = nullptr;
  free_aln(A);
  vfree(CL);
  free_sequence(S, -1);
}

TEST(ViterbiAligners, GlocalDiagonalAlignerFreesTheLeadingGaps) {
  std::mt19937 rng(17);
  for (int round = 0; round < 30; round++) {
    const auto [l1, l2, s1, s2] = random_pair(rng, 1, 5);
    random_costs(rng, l1, l2);
    Constraint_list *CL = test_list(-10, -1, 0, table_cost);
    Alignment *A = make_aln({s1, s2});
    Call c(1, 1);
    Hmm *H = define_simple_model(CL);
    const double glocal = enumerate_best(H, A, c.ns, c.ls, CL, true);
    const double global = enumerate_best(H, A, c.ns, c.ls, CL, false);
    free_Hmm(H);
    // Ties the two references together: enumeration of the simple model and the full-matrix
    // recursion must give the same global optimum.
    EXPECT_EQ(global, (double)reference_viterbi(l1, l2));
    free_aln(A);
    vfree(CL);
    const Result r = align(viterbiDGL_pair_wise, s1, s2);
    EXPECT_EQ(r.score, (int)glocal) << s1 << " " << s2;
    // Landing on (1, 1), (1, 0) or (0, 1) costs the same as an ordinary first step, so every
    // global path is also open to the glocal search.
    EXPECT_GE(r.score, (int)global);
    EXPECT_EQ(ungapped(r.r1), s1);
    EXPECT_EQ(ungapped(r.r2), s2);
  }
  // longer pairs: complete rows, a score at least the global one
  for (int round = 0; round < 4; round++) {
    // With 30 to 69 letters enumeration is out of reach, so only the lower bound from the global
    // score is checked.
    const auto [l1, l2, s1, s2] = random_pair(rng, 30, 40);
    cost_table.assign((size_t)l1, std::vector<int>((size_t)l2));
    for (int i = 0; i < l1; i++)
      for (int j = 0; j < l2; j++) cost_table[(size_t)i][(size_t)j] = s1[(size_t)i] == s2[(size_t)j] ? 60 : -5;
    const Result r = align(viterbiDGL_pair_wise, s1, s2);
    EXPECT_GE(r.score, reference_viterbi(l1, l2));
    EXPECT_EQ(ungapped(r.r1), s1);
    EXPECT_EQ(ungapped(r.r2), s2);
  }
}

void model_without_end() {
  Hmm *H = declare_hmm(3);
  snprintf(H->state[0]->name, 100, "START");
  snprintf(H->state[1]->name, 100, "END");
  snprintf(H->state[2]->name, 100, "MATCH");
  H->state[2]->DI = H->state[2]->DJ = 1;
  H->state[2]->E = 1;
  // START gets its one transition, to MATCH, and no state is given one to END, so no path can be
  // completed.
  H->state[0]->ntrans = 1;
  snprintf(H->state[0]->trans[0]->name, 100, "MATCH");
  bound_hmm(H);
  Constraint_list *CL = test_list(-10, -1, 0, table_cost);
  Alignment *A = make_aln({"AC", "A"});
  Call c(1, 1);
  // The two records fix the ends of the search: START at (0, 0) and END at (2, 1), the lengths of
  // the two rows.
  MatState *S = ManageMatState(3, nullptr), *E = ManageMatState(3, nullptr);
  S->st = 0;
  S->sc = 0;
  S->i = S->j = 0;
  E->i = 2;
  E->j = 1;
  E->st = 1;
  RviterbiL_hmm(A, c.ns, c.ls, H, CL, S, E);
}

void diagnostic_mode() {
  Alignment *A = make_aln({"ab-cd", "abcd"});
  Call c(1, 1);
  seq_viterbi_pair_wise(A, c.ns, c.ls, nullptr);
}

TEST(ViterbiAlignersDeathTest, ModelThatCannotEndAndDiagnosticMode) {
  // Both functions end the process, so they run in a child process, where the exit code and the
  // text on standard error are checked.
  EXPECT_EXIT(model_without_end(), testing::ExitedWithCode(1),
              "Cannot Produce the Pair-Alignment.*You must allow extra possible transitions");
  EXPECT_EXIT(diagnostic_mode(), testing::ExitedWithCode(1), "STATE 2: a_first");
}

}  // namespace
