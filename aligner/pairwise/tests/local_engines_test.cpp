// The local engine against a plain local affine dynamic programming on
// random pairs, its in-memory and file-held traces, the residue-pair mask
// and the lalign loop; the local-gap, glocal and test engines.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "alphabet/matrices.h"
#include "library/column_costs.h"
#include "pairwise/lgp_pair.h"
#include "pairwise/sw_pair.h"
#include "pairwise/tests/engine_test_util.h"
#include "records/alignment.h"
#include "base/array_stats.h"
#include "base/arrays.h"
#include "base/memory.h"
#include "records/sequence.h"
#include "records/tests/test_util.h"

using namespace zvp;

namespace {

std::string ungapped(const std::string &row) {
  std::string s;
  for (char c : row)
    if (c != '-') s += c;
  return s;
}

// Best local score of a plain affine model (gap of k columns: gop + k gep).
long long local_reference(int l1, int l2, int gop, int gep) {
  // A quarter of the smallest value leaves room to add gop and gep to it without overflowing.
  const long long NEG = LLONG_MIN / 4;
  std::vector<std::vector<long long>> H(l1 + 1, std::vector<long long>(l2 + 1, 0)), E = H, F = H;
  long long best = 0;
  // No gap can be continued out of the border, so E and F start at NEG there. H keeps its zeros,
  // which lets an alignment begin at any cell.
  for (int i = 0; i <= l1; i++) E[i][0] = F[i][0] = NEG;
  for (int j = 0; j <= l2; j++) E[0][j] = F[0][j] = NEG;
  for (int i = 1; i <= l1; i++)
    for (int j = 1; j <= l2; j++) {
      // Opening is charged on top of the first extension, so with -100 and -10 a gap of three
      // columns costs -100 - 30 = -130. E runs along sequence 2 and F along sequence 1. Either may
      // open from an H that ended in the other kind of gap, and then pays gop again.
      E[i][j] = std::max(E[i][j - 1], H[i][j - 1] + gop) + gep;
      F[i][j] = std::max(F[i - 1][j], H[i - 1][j] + gop) + gep;
      // The 0 restarts the alignment wherever the best path into a cell is negative. A result of 0
      // therefore means that no pair or path scored above zero. cost_table counts columns from 0
      // while i and j count from 1.
      H[i][j] = std::max({0LL, H[i - 1][j - 1] + cost_table[(size_t)i - 1][(size_t)j - 1], E[i][j], F[i][j]});
      best = std::max(best, H[i][j]);
    }
  return best;
}

// Result of one local run, copied out so that it outlives the alignment. Starts and ends are
// columns of the ungapped input counted from 0, with the end exclusive: end - start is the number
// of residues in the row.
struct Local {
  int score;
  std::string row1, row2;
  int start1, end1, start2, end2;  // segment columns from the order records
};

Local run_local(const std::string &a, const std::string &b, Constraint_list *CL) {
  Alignment *A = make_aln({a, b});
  Call c(1, 1);
  const int score = gotoh_pair_wise_sw(A, c.ns, c.ls, CL);
  // The rows are copied into strings here because free_aln releases the alignment before the
  // result is returned.
  Local r{score, A->seq_al[0], A->seq_al[1], A->order[0][2], A->order[0][3], A->order[1][2], A->order[1][3]};
  EXPECT_EQ(A->len_aln, (int)r.row1.size());
  free_aln(A);
  return r;
}

// The score of the local rows under the table costs and plain affine gaps.
long long local_path_score(const Local &r, int gop, int gep) {
  long long s = 0;
  int i = r.start1, j = r.start2;
  // Starting in the match state makes a gap in the first column pay its opening.
  char last = 'd';
  for (size_t c = 0; c < r.row1.size(); c++) {
    const bool x = r.row1[c] != '-', y = r.row2[c] != '-';
    if (x && y) {
      s += cost_table[(size_t)i++][(size_t)j++];
      last = 'd';
    } else {
      const char kind = x ? 'v' : 'h';
      // The opening is charged whenever the kind of column changes, so a gap in one row directly
      // followed by a gap in the other pays gop twice, as in local_reference.
      s += (last == kind ? 0 : gop) + gep;
      x ? i++ : j++;
      last = kind;
    }
  }
  return s;
}

std::string random_word(std::mt19937 &rng, int len) {
  std::string s;
  for (int k = 0; k < len; k++) s += "ACDEFGHIKLMNPQRSTVWY"[rng() % 20];
  return s;
}

// Replaces the shared cost_table that both the engine's cost function and local_reference read, so
// a run and its reference must both come before the next call. Costs lie between -600 and 400 and
// average -100, which favours short local alignments over ones spanning both sequences.
void random_costs(std::mt19937 &rng, int l1, int l2) {
  cost_table.assign((size_t)l1 + 1, std::vector<int>((size_t)l2 + 1));
  for (auto &row : cost_table)
    for (int &x : row) x = (int)(rng() % 1001) - 600;
}

}  // namespace

TEST(LocalEngine, AgreesWithThePlainLocalDynamicProgramming) {
  std::mt19937 rng(4711);
  // The smallest shapes are listed by hand, and random lengths from 1 to 120 bring the list to 120
  // pairs.
  std::vector<std::pair<int, int>> lengths = {{1, 1}, {1, 9}, {9, 1}, {2, 2}};
  while (lengths.size() < 120) lengths.push_back({1 + (int)(rng() % 120), 1 + (int)(rng() % 120)});
  Constraint_list *CL = test_list(-10, -1, 0, table_cost);
  for (auto [l1, l2] : lengths) {
    const std::string a = random_word(rng, l1), b = random_word(rng, l2);
    random_costs(rng, l1, l2);
    SCOPED_TRACE("l1=" + std::to_string(l1) + " l2=" + std::to_string(l2));
    const long long ref = local_reference(l1, l2, -100, -10);
    const Local got = run_local(a, b, CL);
    // The reference answers 0 when nothing scores, whereas the engine answers UNDEFINED with empty
    // rows, so this case is checked apart and the segment checks are skipped.
    if (ref == 0) {
      EXPECT_EQ(got.score, UNDEFINED);
      EXPECT_EQ(got.row1, "");
      continue;
    }
    ASSERT_EQ(got.score, ref);
    // Without its gaps, each row must be exactly the stretch of input that its start and end name.
    ASSERT_EQ(ungapped(got.row1), a.substr((size_t)got.start1, (size_t)(got.end1 - got.start1)));
    ASSERT_EQ(ungapped(got.row2), b.substr((size_t)got.start2, (size_t)(got.end2 - got.start2)));
    ASSERT_EQ(local_path_score(got, -100, -10), ref);
  }
  vfree(CL);
  gotoh_pair_wise_sw(nullptr, nullptr, nullptr, nullptr);
}

// 598 columns keep the traces in memory, 599 (a last column that never
// scores) write them to a file: the same alignment comes out.
TEST(LocalEngine, TracesInMemoryAndInAFileGiveTheSameAlignment) {
  std::mt19937 rng(598);
  const std::string a = random_word(rng, 598), b = random_word(rng, 240);
  random_costs(rng, 599, 240);
  // Rows 0 to 597 serve the residues of a, so row 598 belongs to the W appended below. At most 240
  // pairs of at most 400 can score, 96000 in all, so no path gains by aligning that W.
  for (int j = 0; j <= 240; j++) cost_table[598][(size_t)j] = -1000000;
  Constraint_list *CL = test_list(-10, -1, 0, table_cost);
  const Local in_memory = run_local(a, b, CL);
  const Local in_file = run_local(a + "W", b, CL);
  EXPECT_EQ(in_memory.score, local_reference(598, 240, -100, -10));
  EXPECT_EQ(in_file.score, in_memory.score);
  EXPECT_EQ(in_file.row1, in_memory.row1);
  EXPECT_EQ(in_file.row2, in_memory.row2);
  EXPECT_EQ(in_file.start1, in_memory.start1);
  EXPECT_EQ(in_file.end2, in_memory.end2);
  // group 2 the longer one: file-held traces against the reference
  const std::string c = random_word(rng, 30), d = random_word(rng, 700);
  // This overwrites the costs of the first pair, so all comparisons on a and b have to be done by
  // now.
  random_costs(rng, 30, 700);
  const Local wide = run_local(c, d, CL);
  EXPECT_EQ(wide.score, local_reference(30, 700, -100, -10));
  EXPECT_EQ(local_path_score(wide, -100, -10), wide.score);
  vfree(CL);
  gotoh_pair_wise_sw(nullptr, nullptr, nullptr, nullptr);
}

TEST(LocalEngine, NothingAboveZeroGivesEmptyRows) {
  // One row and one column more than the 5 and 4 residues, with every pair at -10, so no cell can
  // rise above zero.
  cost_table.assign(6, std::vector<int>(5, -10));
  Constraint_list *CL = test_list(-10, -1, 0, table_cost);
  Alignment *A = make_aln({"ACDEF", "GHIK"});
  Call c(1, 1);
  EXPECT_EQ(gotoh_pair_wise_sw(A, c.ns, c.ls, CL), UNDEFINED);
  EXPECT_EQ(A->len_aln, 0);
  EXPECT_STREQ(A->seq_al[0], "");
  EXPECT_STREQ(A->seq_al[1], "");
  free_aln(A);
  vfree(CL);
  gotoh_pair_wise_sw(nullptr, nullptr, nullptr, nullptr);
}

namespace {

// Identity scores, UNDEFINED for pairs the mask forbids.
int masked_identity(Alignment *A, int **pos1, int, int *list1, int col1, int **pos2, int, int *list2, int col2,
                    Constraint_list *CL) {
  const int r1 = pos1[list1[0]][col1], r2 = pos2[list2[0]][col2];
  // The mask is asked by sequence index and residue number, and only when both columns hold a
  // residue. A position of 0 or less goes straight to the letter comparison.
  if (r1 > 0 && r2 > 0 && sw_pair_is_defined(CL, A->order[list1[0]][0], r1, A->order[list2[0]][0], r2) == UNDEFINED)
    return UNDEFINED;
  return A->seq_al[list1[0]][col1] == A->seq_al[list2[0]][col2] ? 50 : -30;
}

// Owns a sequence set and a constraint list whose costs honour the residue-pair mask. A string's
// place in seqs is its sequence index in the mask.
struct Masked {
  Sequence *S;
  Constraint_list *CL;
  explicit Masked(const std::vector<std::string> &seqs) {
    zvt::Rows rows;
    for (size_t i = 0; i < seqs.size(); i++) rows.emplace_back("s" + std::to_string(i), seqs[i]);
    S = zvt::make_seq(rows);
    CL = test_list(-10, -1, 0, masked_identity);
    CL->S = S;
  }
  ~Masked() {
    gotoh_pair_wise_sw(nullptr, nullptr, nullptr, nullptr);
    // The mask is reached through CL, so it has to go before the list itself.
    free_sw_defined_pairs(CL);
    vfree(CL);
    free_sequence(S, -1);
  }
};

// The aligned residue pairs (r1, r2) of a local alignment.
std::vector<std::pair<int, int>> aligned_pairs(Alignment *A) {
  std::vector<std::pair<int, int>> v;
  // order[..][1] holds the number of residues before the segment, and each count is raised before
  // it is stored, so residues are numbered from 1. For the second repeat below, the count for row
  // 2 starts at 16 and its eight residues become 17 to 24.
  int r1 = A->order[0][1], r2 = A->order[1][1];
  for (int c = 0; c < A->len_aln; c++) {
    const bool x = A->seq_al[0][c] != '-', y = A->seq_al[1][c] != '-';
    r1 += x, r2 += y;
    if (x && y) v.push_back({r1, r2});
  }
  return v;
}

}  // namespace

// Two rounds as the lalign loop runs them: the second alignment finds the
// other repeat and reuses no pair of the first.
TEST(LocalEngine, MaskedPairsAreNeverAlignedAgain) {
  const std::string s1 = "KLMNPQRS", s2 = "KLMNPQRSGGGGGGGGKLMNPQRS";
  Masked m({s1, s2});
  Alignment *A = make_aln({s1, s2});
  Call c(1, 1);
  std::vector<std::pair<int, int>> used;
  for (int round = 0; round < 2; round++) {
    // The engine rewrites the rows it is given, so each round works on a fresh copy of the full
    // sequences. What carries over between rounds is the mask in m.CL.
    Alignment *B = copy_aln(A, nullptr);
    EXPECT_EQ(gotoh_pair_wise_sw(B, c.ns, c.ls, m.CL), 400);
    EXPECT_STREQ(B->seq_al[1], "KLMNPQRS");
    for (auto p : aligned_pairs(B)) {
      EXPECT_EQ(std::find(used.begin(), used.end(), p), used.end());
      used.push_back(p);
    }
    // Forbids the pairs just aligned. It reads them from B, so it must run before B is freed.
    undefine_sw_aln(B, m.CL);
    free_aln(B);
  }
  EXPECT_EQ(used.front(), std::make_pair(1, 1));
  EXPECT_EQ(used.back(), std::make_pair(8, 24));
  EXPECT_EQ(sw_pair_is_defined(m.CL, 1, 24, 0, 8), UNDEFINED);  // both directions
  // Residues 2 and 3 were not aligned with each other in either round, so this pair is still
  // allowed.
  EXPECT_EQ(sw_pair_is_defined(m.CL, 0, 2, 1, 3), 1);
  free_aln(A);
}

TEST(LocalEngine, SelfPairsCloserThanTheMinimumDistanceAreNeverAligned) {
  const std::string s = "ABCDEFGHIKLM" "ABCDEFGHIKLM" "ABCDEFGHIKLM";
  Masked m({s});
  m.CL->sw_min_dist = 10;
  Alignment *A = make_aln({s, s});
  // make_aln numbers the rows 0 and 1. Giving both index 0 makes this a comparison of the one
  // sequence in m with itself, which is what the minimum distance applies to.
  A->order[1][0] = 0;
  Call c(1, 1);
  // The sequence is a 12-letter unit repeated three times. The main diagonal would score 36 x 50
  // but is too close; a shift of 12 is the nearest allowed repeat and leaves 24 matches.
  EXPECT_EQ(gotoh_pair_wise_sw(A, c.ns, c.ls, m.CL), 24 * 50);
  const auto pairs = aligned_pairs(A);
  ASSERT_FALSE(pairs.empty());
  for (auto [r1, r2] : pairs) EXPECT_GE(abs(r1 - r2), 10);
  free_aln(A);
}

TEST(LocalEngineDeathTest, ACorruptMaskFlagStopsTheRun) {
  Masked m({"ACD", "ACD"});
  undefine_sw_pair(m.CL, 0, 1, 1, 2);
  // A flag is expected to be either 1 or UNDEFINED, so 7 must be refused rather than read as one
  // of them.
  m.CL->sw_defined_pairs[0][1][1][2] = 7;
  EXPECT_DEATH(sw_pair_is_defined(m.CL, 0, 1, 1, 2), "ERROR in function: sw_pair_is_defined");
}

namespace {

void report_rows(Alignment *A, Constraint_list *) {
  // Written to stderr because that is the stream a death test matches its pattern against.
  fprintf(stderr, "\n[%d %s %s]", A->score_aln, A->seq_al[0], A->seq_al[1]);
}

}  // namespace

TEST(LocalEngineDeathTest, LalignReportsTheTopAlignmentsAndEnds) {
  const std::string s1 = "KLMNPQRS", s2 = "KLMNPQRSGGGGGGGGKLMNPQRS";
  Masked m({s1, s2});
  m.CL->lalign_n_top = 3;
  Alignment *A = make_aln({s1, s2});
  Call c(1, 1);
  // The hook is set before the death test so that the child process, where the loop runs and
  // exits, has it too. The parent carries on and must reset it afterwards.
  set_lalign_report(report_rows);
  EXPECT_EXIT(gotoh_pair_wise_lalign(A, c.ns, c.ls, m.CL), testing::ExitedWithCode(1),
              "\\[400 KLMNPQRS KLMNPQRS\\].*\\[400 KLMNPQRS KLMNPQRS\\]");
  set_lalign_report(nullptr);
  free_aln(A);
}

// ---- local gap penalties, glocal and test engines

TEST(LocalGapCosts, ColumnsWhereRowsOpenOrCloseGapsCostLess) {
  Alignment *A = make_aln({"AC-DE", "KL-MN", "PQRST", "VW-YA"});
  Constraint_list *CL = test_list(-10, -1, 0, table_cost);
  int rows[2] = {0, 1};
  // The first index of the table selects the kind of value (0 opening, 1 closing, 2 extension, 3
  // counters) and the second the column.
  int **t = aln2local_penalties(A, 2, rows, CL, nullptr);
  EXPECT_EQ(t[0][2], 0);    // both rows open a gap here
  EXPECT_EQ(t[1][3], 0);    // and close it here
  EXPECT_EQ(t[0][1], -10);  // gop scaled by the share that does not open
  EXPECT_EQ(t[2][4], -10);  // 10 x gep
  EXPECT_EQ(t[3][2], 0);    // counters left at 0
  int rows2[2] = {2, 3};
  t = aln2local_penalties(A, 2, rows2, CL, t);
  // One of the two rows opens a gap at column 2, so half of gop remains: -10 x 1/2 = -5. The
  // reused table held 0 here, so the value is computed afresh.
  EXPECT_EQ(t[0][2], -5);
  free_int(t, -1);
  free_aln(A);
  vfree(CL);
}

// The matrix shortcut for two plain sequences gives what the column cost gives.
TEST(LocalGapCosts, MatrixShortcutEqualsTheColumnCost) {
  int **M = read_matrice("blosum62mt");
  std::vector<int> letters(26 * 26);
  for (int a = 0; a < 26; a++)
    for (int b = 0; b < 26; b++) letters[(size_t)(a * 26 + b)] = M[a][b];
  // letter_matrix points into the vector, which must stay alive and unresized while letter_cost is
  // in use.
  letter_matrix = letters.data();
  std::mt19937 rng(9);
  for (int k = 0; k < 20; k++) {
    std::string a = random_word(rng, 1 + (int)(rng() % 40)), b = random_word(rng, 1 + (int)(rng() % 40));
    if (k == 0) a[0] = '*';  // outside the matrix: scores 0, read nowhere
    Alignment *A1 = make_aln({a, b}), *A2 = make_aln({a, b});
    Call c(1, 1);
    // Two routes to the same scores: fast combines slow_get_dp_cost with the matrix evaluator and
    // the matrix itself, while plain looks up the copied letters through letter_cost.
    Constraint_list *fast = test_list(-10, -1, 0, slow_get_dp_cost);
    fast->evaluate_residue_pair = evaluate_matrix_score;
    fast->matrix = M;
    Constraint_list *plain = test_list(-10, -1, 0, letter_cost);
    EXPECT_EQ(gotoh_pair_wise_lgp(A1, c.ns, c.ls, fast), gotoh_pair_wise_lgp(A2, c.ns, c.ls, plain));
    EXPECT_STREQ(A1->seq_al[0], A2->seq_al[0]);
    EXPECT_STREQ(A1->seq_al[1], A2->seq_al[1]);
    // This engine is global: apart from gaps, both sequences must come back whole.
    EXPECT_EQ(ungapped(A1->seq_al[0]), a);
    EXPECT_EQ(ungapped(A1->seq_al[1]), b);
    free_aln(A1);
    free_aln(A2);
    vfree(fast);
    vfree(plain);
  }
  free_int(M, -1);
  free_gotoh_pair_wise_lgp();
}

namespace {

// Looks at the first row of each group only, so a profile of identical rows scores like a single
// sequence.
int identity(Alignment *A, int **, int, int *list1, int col1, int **, int, int *list2, int col2, Constraint_list *) {
  return A->seq_al[list1[0]][col1] == A->seq_al[list2[0]][col2] ? 50 : -30;
}

}  // namespace

// Against a profile whose rows all open a gap at a column, the gap placed
// opposite that column pays no opening.
TEST(LocalGapCosts, ProfileGapColumnsAttractNewGaps) {
  Alignment *A = make_aln({"KLM-NPQRS", "KLM-NPQRS", "KLMNPQRS"});
  Constraint_list *CL = test_list(-10, -1, 0, identity);
  Call c(2, 1);
  // Eight matches give 400 and the single gap column costs 10 x gep = 10, so 390 is expected.
  EXPECT_EQ(gotoh_pair_wise_lgp(A, c.ns, c.ls, CL), 8 * 50 - 10);  // the extension alone
  EXPECT_STREQ(A->seq_al[0], "KLM-NPQRS");
  EXPECT_STREQ(A->seq_al[2], "KLM-NPQRS");
  free_aln(A);
  vfree(CL);
  free_gotoh_pair_wise_lgp();
}

TEST(Glocal, LeadingOverhangIsFreeTrailingIsCharged) {
  Constraint_list *CL = test_list(-10, -1, 0, identity);
  Alignment *A = make_aln({"KLMNPQ", "WWWWWKLMNPQWWW"});
  Call c(1, 1);
  const int score = glocal_pair_wise(A, c.ns, c.ls, CL);
  EXPECT_EQ(std::string(A->seq_al[0]).substr(0, 11), "-----KLMNPQ");
  EXPECT_STREQ(A->seq_al[1], "WWWWWKLMNPQWWW");
  // Six matches give 300. A score below that shows the trailing overhang is charged, at most 100 +
  // 3 x 10, so 170 is the floor. Charging the five leading columns as well would bring it down to
  // 20.
  EXPECT_LT(score, 300);
  EXPECT_GE(score, 300 - 100 - 30);
  free_aln(A);
  vfree(CL);
}

TEST(TestEngine, AppendsGapsAndAnswers100) {
  Alignment *A = make_aln({"ACDEFGHIKL", "ACDEFGHI"});
  Call c(1, 1);
  // The constraint list may be null here. Rows of 10 and 8 residues both end at 13 columns, that
  // is 3 and 5 added.
  EXPECT_EQ(test_pair_wise(A, c.ns, c.ls, nullptr), 100);
  EXPECT_EQ((int)strlen(A->seq_al[0]), 13);
  EXPECT_EQ((int)strlen(A->seq_al[1]), 13);
  EXPECT_EQ(A->len_aln, 13);
  EXPECT_EQ(A->score_aln, 100);
  free_aln(A);
}
