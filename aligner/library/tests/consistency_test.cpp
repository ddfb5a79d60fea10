// Extension modes, relaxation and extension, the library-table column costs,
// and the matrix and profile scorers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "alnutil/aln_convert.h"
#include "alphabet/matrices.h"
#include "library/column_costs.h"
#include "library/extension_modes.h"
#include "library/matrix_scores.h"
#include "library/profile_scores.h"
#include "library/relaxation.h"
#include "library/triplet_scores.h"
#include "lib_test_util.h"
#include "records/alignment.h"
#include "base/array_stats.h"
#include "base/arrays.h"
#include "base/tests/files_test_dirs.h"
#include "system/tests/process_test_start.h"

using namespace zvl;

namespace {

// One expected outcome of choose_extension_mode: for a mode name, with or without a matrix in the
// library, the scorer, the column cost and the normalisation it must leave behind.
struct Mode_case {
  const char *name;
  bool matrix;
  Residue_pair_func scorer;
  Dp_cost_func cost;
  int normalise;
};

}  // namespace

// The outcome depends on the name and on the matrix together. With a matrix, triplet switches to
// matrix scoring and an unknown name is accepted, while rna keeps its own scorer either way.
// Curvature gets normalisation 1 even without a matrix.
TEST(ExtensionModes, TableSelectsScorerCostAndNormalisation)
{
  const Mode_case cases[] = {
      {"very_fast_triplet", false, residue_pair_extended_list, fast_get_dp_cost_2, 1000},
      {"triplet", false, residue_pair_extended_list, get_dp_cost, 1000},
      {"triplet", true, evaluate_matrix_score, cw_profile_get_dp_cost, 1},
      {"slow_triplet", false, residue_pair_extended_list, slow_get_dp_cost, 1000},
      {"fast_triplet", false, residue_pair_extended_list, fast_get_dp_cost, 1000},
      {"rna", false, residue_pair_extended_list4rna1, slow_get_dp_cost, 1000},
      {"rna", true, residue_pair_extended_list4rna1, slow_get_dp_cost, 1000},
      {"curvature", false, evaluate_curvature_score, slow_get_dp_cost, 1},
      {"quadruplet", false, residue_pair_extended_list_quadruplet, get_dp_cost_quadruplet, 1000},
      {"unheard_of", true, evaluate_matrix_score, cw_profile_get_dp_cost, 1},
  };
  int **M = read_matrice("blosum62mt");
  for (const Mode_case &c : cases) {
    Sequence *S = make_seq_n(2, 5);
    Constraint_list *CL = make_lib(S);
    // Starting from 1000 makes the two outcomes distinct: library modes leave the value alone, and
    // the modes expecting 1 must have set it.
    CL->normalise = 1000;
    if (c.matrix) CL->matrix = M;
    EXPECT_EQ(choose_extension_mode(c.name, CL), CL);
    EXPECT_EQ(CL->evaluate_residue_pair, c.scorer) << c.name;
    EXPECT_EQ(CL->get_dp_cost, c.cost) << c.name;
    EXPECT_EQ(CL->normalise, c.normalise) << c.name;
    // M is shared by the cases and freed once after the loop, so it is detached before the full
    // release of the library.
    CL->matrix = nullptr;
    free_constraint_list_full(CL);
  }
  free_int(M, -1);
  EXPECT_EQ(choose_extension_mode("triplet", nullptr), nullptr);
}

TEST(ExtensionModes, UnknownNameWithoutMatrixEndsTheRun)
{
  EXPECT_EXIT(
      {
        Sequence *S = make_seq_n(2, 5);
        choose_extension_mode("unheard_of", make_lib(S));
      },
      ::testing::ExitedWithCode(1), "unheard_of is an unknown extend_mode");
}

TEST(ExtensionModes, PrimingNeedsTwoSequences)
{
  // Static because a lambda that is to become a plain function pointer cannot capture a local
  // variable. It keeps its value if the test is repeated in one process, hence the reset below.
  static int calls;
  calls = 0;
  auto counter = [](Constraint_list *, int, int, int, int) {
    calls++;
    return 0;
  };
  Sequence *S = make_seq_n(1, 5);
  Constraint_list *CL = make_lib(S);
  CL->evaluate_residue_pair = counter;
  EXPECT_EQ(initialize_scoring_scheme(CL), 0);
  free_constraint_list_full(CL);
  S = make_seq_n(2, 5);
  CL = make_lib(S);
  CL->evaluate_residue_pair = counter;
  EXPECT_EQ(initialize_scoring_scheme(CL), 1);
  // The counter was not reset between the two libraries, so a total of 1 also shows that the
  // single sequence led to no scorer call.
  EXPECT_EQ(calls, 1);
  free_constraint_list_full(CL);
}

namespace {

// X, Y, Z (and W) with one residue each.
Constraint_list *xyz(int n = 3)
{
  Named rows{{"X", "a"}, {"Y", "a"}, {"Z", "a"}, {"W", "a"}};
  // Keeps the first n names, so n may be at most 4; a larger value would add rows without name or
  // residues.
  rows.resize(n);
  return make_lib(make_seq(rows));
}

// A random library: about 3 pairs per residue, weights in [lo, hi]; pairs
// within a sequence (a residue with itself included) when self is set.
Constraint_list *random_lib(int nseq, int len, unsigned seed, int lo = 5, int hi = 99, bool self = false)
{
  Constraint_list *CL = make_lib(make_seq_n(nseq, len));
  // The fixed seed lets a caller rebuild the same library for a second run. rand differs between C
  // libraries, so tests should compare two runs and not expect literal weights.
  srand(seed);
  for (int e = 0; e < nseq * len * 3; e++) {
    int s1 = rand() % nseq, s2 = rand() % nseq;
    // A skipped draw still uses up one of the attempts, so libraries without self pairs come out
    // somewhat smaller.
    if (s1 == s2 && !self) continue;
    // Both bounds are included. The range is computed in long, so hi - lo + 1 cannot overflow int
    // where long is wider.
    add_pair(CL, s1, 1 + rand() % len, s2, 1 + rand() % len, lo + (int)((long)rand() % ((long)hi - lo + 1)));
  }
  return CL;
}

// Builds the library afresh, relaxes it with k for both count arguments and returns it as text, so
// that results can be compared after the library is gone.
std::string relaxed(int k, int nseq, int len, unsigned seed, int lo = 5, int hi = 99)
{
  Constraint_list *CL = random_lib(nseq, len, seed, lo, hi);
  fork_relax_constraint_list(CL, k, k);
  std::string c = canonical(CL);
  free_constraint_list_full(CL);
  return c;
}

}  // namespace

// In the triangle, X-Y starts at 60 and ends at 50 once the path through Z, with weights 80 and
// 40, is taken into account. The second library has two pairs with no third sequence in support,
// which isolates the cut-off. One surviving pair leaves ne at 2, as it is stored from both ends.
TEST(Relaxation, WorkedExampleAndThreshold)
{
  const std::string d = new_test_dir("relax");
  IN_CHILD("", {
    start_in(d);
    Constraint_list *CL = xyz();
    add_pair(CL, 0, 1, 1, 1, 60);
    add_pair(CL, 1, 1, 2, 1, 40);
    add_pair(CL, 0, 1, 2, 1, 80);
    fork_relax_constraint_list(CL, 1, 1);
    EXPECT_EQ(row_of(CL, 0, 1)[0][2], 50);
    free_constraint_list_full(CL);

    // Isolated pairs keep their weights; 10 is dropped, 11 kept.
    CL = xyz(4);
    add_pair(CL, 0, 1, 1, 1, 10);
    add_pair(CL, 2, 1, 3, 1, 11);
    fork_relax_constraint_list(CL, 2, 2);
    EXPECT_TRUE(row_of(CL, 0, 1).empty());
    ASSERT_EQ(row_of(CL, 2, 1).size(), 1u);
    EXPECT_EQ(row_of(CL, 2, 1)[0][2], 11);
    EXPECT_EQ(CL->ne, 2);
    free_constraint_list_full(CL);
  });
}

// The run with one process is the reference. It is checked to be non-empty first, because empty
// libraries would compare equal for any process count.
TEST(Relaxation, SameLibraryForEveryProcessCount)
{
  const std::string d = new_test_dir("relaxk");
  IN_CHILD("", {
    start_in(d);
    std::string serial = relaxed(1, 6, 12, 1);
    EXPECT_FALSE(serial.empty());
    for (int k : {2, 4, 8}) EXPECT_EQ(relaxed(k, 6, 12, 1), serial) << k;
  });
}

// One range reaches below zero, the other runs from 2^23 to just above 2^25. Three processes must
// give the text of the serial run in both.
TEST(Relaxation, SameLibraryForEveryProcessCountWithWeightsOutsideTheFastRange)
{
  const std::string d = new_test_dir("relaxbig");
  IN_CHILD("", {
    start_in(d);
    for (auto [lo, hi] : {std::pair<int, int>{-40, 60}, {1 << 23, (1 << 25) + 7}}) {
      std::string serial = relaxed(1, 5, 10, 3, lo, hi);
      EXPECT_FALSE(serial.empty());
      EXPECT_EQ(relaxed(3, 5, 10, 3, lo, hi), serial) << lo;
    }
  });
}

// relax_weights is called twice on one library, with flag 0 for the fast loop and 1 for the plain
// one, so neither call may alter the library. The cases include a single residue that can only
// pair with itself, zero weights, and weights up to 2^24.
TEST(Relaxation, FastLoopGivesThePlainLoopsWeights)
{
  struct Case {
    int nseq, len, lo, hi;
    bool self;
  };
  const Case cases[] = {{2, 1, 0, 50, false}, {1, 1, 0, 50, true},       {6, 12, 0, 1000, true},
                        {5, 30, 1, 100, false}, {4, 8, 0, 1 << 24, true}, {3, 40, 0, 3, true}};
  unsigned seed = 7;
  for (const Case &c : cases) {
    Constraint_list *CL = random_lib(c.nseq, c.len, seed++, c.lo, c.hi, c.self);
    int *fast = relax_weights(CL, 0), *plain = relax_weights(CL, 1);
    ASSERT_TRUE(fast && plain);
    const long n = read_array_size(fast, sizeof(int));
    // Fatal on purpose: the comparison below reads n values from both arrays, and would run past
    // the end of a shorter plain array.
    ASSERT_EQ(read_array_size(plain, sizeof(int)), n);
    EXPECT_EQ(std::vector<int>(fast, fast + n), std::vector<int>(plain, plain + n)) << c.nseq << "x" << c.len;
    vfree(fast);
    vfree(plain);
    free_constraint_list_full(CL);
  }
  EXPECT_EQ(relax_weights(nullptr, 0), nullptr);
}

// X-Y 60 and Y-Z 40 create X-Z with the weaker link, 40, in both directions. With W added, the
// paths to Z are worth 40 through Y and 50 through W; the new pair carries 50 and a count of 2,
// one per path. Index 1 is Z because the entries of X are ordered by sequence: Y, Z, W.
TEST(Relaxation, TransitiveExtension)
{
  const std::string d = new_test_dir("extend");
  IN_CHILD("", {
    start_in(d);
    Constraint_list *CL = xyz();
    add_pair(CL, 0, 1, 1, 1, 60);
    add_pair(CL, 1, 1, 2, 1, 40);
    extend_constraint_list(CL);
    auto x = row_of(CL, 0, 1);
    ASSERT_EQ(x.size(), 2u);
    EXPECT_EQ(x[1], (std::vector<int>{2, 1, 40, 1, 0}));
    EXPECT_EQ(row_of(CL, 2, 1)[0], (std::vector<int>{0, 1, 40, 1, 0}));
    free_constraint_list_full(CL);

    CL = xyz(4);  // W is sequence 3
    add_pair(CL, 0, 1, 1, 1, 60);
    add_pair(CL, 1, 1, 2, 1, 40);
    add_pair(CL, 0, 1, 3, 1, 70);
    add_pair(CL, 3, 1, 2, 1, 50);
    extend_constraint_list(CL);
    x = row_of(CL, 0, 1);
    ASSERT_EQ(x.size(), 3u);
    EXPECT_EQ(x[1], (std::vector<int>{2, 1, 50, 2, 0}));
    free_constraint_list_full(CL);
  });
}

TEST(ColumnCosts, LibraryTableCostLeavesItsTablesClear)
{
  // Rows 0-2 against rows 3-4 and the other way round: the same cost, and a
  // second call sees nothing of the first.
  Sequence *S = make_seq_n(5, 4);
  Constraint_list *CL = make_lib(S);
  CL->normalise = 0;
  // Support exists only at residue 2, which is column 1 because columns count from 0. Column 0
  // therefore has no library pair to add to its cost.
  for (int i = 0; i < 5; i++)
    for (int j = i + 1; j < 5; j++) add_pair(CL, i, 2, j, 2, 10 * (i + j));
  Alignment *A = declare_aln2(5, 10);
  for (int i = 0; i < 5; i++) {
    strcpy(A->seq_al[i], S->seq[i]);
    A->order[i][0] = i;
  }
  A->nseq = 5;
  A->len_aln = 4;
  int **pos = aln2pos_simple(A, 5);
  int l1[] = {0, 1, 2}, l2[] = {3, 4};
  int a = fast_get_dp_cost(A, pos, 3, l1, 1, pos, 2, l2, 1, CL);
  int b = fast_get_dp_cost(A, pos, 2, l2, 1, pos, 3, l1, 1, CL);
  EXPECT_GT(a, 0);
  EXPECT_EQ(a, b);
  // Same arguments as the first call, with the swapped call in between. A value left over in the
  // work tables would change the sum.
  EXPECT_EQ(fast_get_dp_cost(A, pos, 3, l1, 1, pos, 2, l2, 1, CL), a);
  // Columns without library support cost nothing.
  EXPECT_EQ(fast_get_dp_cost(A, pos, 3, l1, 0, pos, 2, l2, 0, CL), 0);
  free_int(pos, -1);
  free_aln(A);
  free_constraint_list_full(CL);
}

TEST(ProfileScores, CwProfileAndNameTable)
{
  Sequence *S = make_seq_n(2, 3);
  Constraint_list *CL = make_lib(S);
  CL->matrix = read_matrice("blosum62mt");
  // The second number is the last index in use. Triples of letter, count and percentage start at
  // index 3, so one letter ends at 5 and two end at 8. An A against an A scores 4 in BLOSUM62,
  // which times 10 gives 40.
  int a[10] = {1, 5, 0, 'a', 1, 100};
  EXPECT_EQ(cw_profile_profile(a, a, CL), 40);
  int ac[10] = {2, 8, 0, 'a', 3, 75, 'c', 1, 25};
  // (3 x 4 + 1 x 0) x 10 / 4
  EXPECT_EQ(cw_profile_profile(ac, a, CL), 30);
  char name[100] = "muscle_profile_profile";
  EXPECT_EQ(get_profile_mode_function(name, nullptr), muscle_profile_profile);
  EXPECT_EQ(evaluate_aln_profile_score(CL, 0, 0, 1, 1), 0);
  // EXPECT_DEATH accepts any non-zero exit or a signal, so only the message is pinned here, not
  // the exit status.
  EXPECT_DEATH(
      {
        char bad[100] = "no_such_profile";
        get_profile_mode_function(bad, nullptr);
      },
      "is an unknown profile_profile function");
  free_int(CL->matrix, -1);
  CL->matrix = nullptr;
  free_constraint_list_full(CL);
}

TEST(MatrixScores, MatrixCombinedAndCurvature)
{
  Sequence *S = make_seq({{"one", "AWK"}, {"two", "WAK"}});
  Constraint_list *CL = make_lib(S);
  // Indexed by letter minus 'A', with upper and lower case as separate entries; 60 leaves room up
  // to 'z', which is 57.
  int **M = declare_int(60, 60);
  M['A' - 'A']['W' - 'A'] = 3;
  CL->matrix = M;
  EXPECT_EQ(evaluate_matrix_score(CL, 0, 1, 1, 1), 30);
  // Residue numbers start at 1, so residue 0 stands for no residue and scores 0 whatever the
  // matrix holds.
  EXPECT_EQ(evaluate_matrix_score(CL, 0, 0, 1, 1), 0);
  // Residue 1: plain value; residue 2: neighbour pairs 5 against 2.
  EXPECT_EQ(evaluate_combined_matrix_score(CL, 0, 1, 1, 1), 30);
  M['w' - 'A']['a' - 'A'] = 7;
  M['A' - 'A']['W' - 'A'] = 5;
  M['W' - 'A']['A' - 'A'] = 2;
  // The lower-case entry gives 7, and the difference between 5 and 2 takes away 3, leaving 4 x 10
  // = 40. The values are all different so that a wrong lookup would show.
  EXPECT_EQ(evaluate_combined_matrix_score(CL, 0, 2, 1, 2), (7 - 3) * 10);
  CL->matrix = nullptr;
  free_int(M, -1);
  free_constraint_list_full(CL);

  // The scorer reads files named after the sequences from the working directory, so the test runs
  // in a child with its own directory. The first file agrees with ak; the second has q where
  // sequence two has k, which must end the run with status 1 and name that sequence.
  const std::string d = new_test_dir("curv");
  Child_result r = run_in_child([&] {
    start_in(d);
    Sequence *T = make_seq({{"one", "ak"}, {"two", "ak"}});
    Constraint_list *L = make_lib(T);
    write_text("one.curvature", "x 1 a 0.5\nx 2 k 0.2\n");
    write_text("two.curvature", "x 1 a 0.1\nx 2 q 0.2\n");
    evaluate_curvature_score(L, 0, 1, 1, 1);
  });
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("does not match sequence two"), std::string::npos) << r.err;
}
