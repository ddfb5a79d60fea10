// Contact evaluation of alignments, its tree replicates and the tree-group
// scores.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "structure/contact_evaluation.h"
#include "library/constraint_list.h"
#include "library/evaluation.h"
#include "library/lib_file.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "records/sequence.h"
#include "records/tests/test_util.h"
#include "structure_env.h"

namespace {

// Sets an environment variable for one test, unsets it after.
struct Env_setting {
  const char *name;
  Env_setting(const char *n, const char *value) : name(n) { setenv(n, value, 1); }
  ~Env_setting() { unsetenv(name); }
};

struct No_tree_settings {
  No_tree_settings()
  {
    for (const char *n : {"REPLICATES_4_ZORVAK", "TREE_MODE_4_ZORVAK", "TREE_GAP_4_ZORVAK"}) unsetenv(n);
  }
};

// An alignment and a contact library on its ungapped rows; contacts[i]
// holds the (residue, residue, value) triples of row i (none: no data).
struct Contact_case {
  Alignment *A;
  Sequence *S;
  Constraint_list *CL;
  Contact_case(const zvt::Rows &rows, const std::vector<std::vector<std::vector<int>>> &contacts,
               const std::string &tag)
  {
    A = zvt::make_aln(rows);
    zvt::Rows plain;
    for (const auto &r : rows) plain.push_back({r.first, zvt::ungapped(r.second)});
    S = zvt::make_seq(plain);
    std::string lib = "! ZV_LIB_FORMAT_01\n" + std::to_string(plain.size()) + "\n";
    for (const auto &r : plain) lib += r.first + " " + std::to_string(r.second.size()) + " " + r.second + "\n";
    for (size_t i = 0; i < contacts.size(); i++) {
      if (contacts[i].empty()) continue;
      lib += "#" + std::to_string(i + 1) + " " + std::to_string(i + 1) + "\n";
      for (const auto &c : contacts[i])
        lib += std::to_string(c[0]) + " " + std::to_string(c[1]) + " " + std::to_string(c[2]) + "\n";
    }
    lib += "! SEQ_1_TO_N\n";
    CL = read_contact_lib(S, write_file(tag + ".contact_lib", lib).c_str(), nullptr);
  }
  ~Contact_case()
  {
    free_constraint_list(CL);
    free_sequence(S, -1);
    free_aln(A);
  }
};

std::string cells(Alignment *E, int row)
{
  std::string s;
  for (int c = 0; c < E->len_aln; c++) {
    const char v = E->seq_al[row][c];
    s += v == 127 ? '.' : v;
  }
  return s;
}

// Identical rows with identical contacts: every residue of a scored contact
// scores 9, the rest has no score, the whole 1000 per mille; a contact of
// close residues is ignored.
TEST(ContactEvaluation, IdenticalRowsScoreNine)
{
  No_tree_settings clean;
  const std::vector<std::vector<int>> contacts = {{1, 5, 100}, {2, 7, 100}, {3, 4, 100}};
  Contact_case c({{"a", "ACDEFGHI"}, {"b", "ACDEFGHI"}}, {contacts, contacts}, "identical");
  for (const char *mode : {"contacts", "distances", "vemlor"}) {
    Alignment *E = struc_evaluate4zorvak(c.A, c.CL, mode, 15, 3, nullptr);
    EXPECT_EQ(cells(E, 0), "99..9.9.") << mode;
    EXPECT_EQ(cells(E, 1), "99..9.9.") << mode;
    EXPECT_EQ(std::string(E->name[2]), "cons");
    EXPECT_EQ(cells(E, 2), "99009090") << mode;
    EXPECT_EQ(E->score_aln, 1000) << mode;
    EXPECT_EQ(c.A->score_aln, 1000) << mode;
    EXPECT_EQ(c.A->score_seq[0], 100) << mode;
    free_aln(E);
  }
}

// The "rna" mode of the evaluation dispatch is the contact-potential mode.
TEST(ContactEvaluation, RnaModeOfTheEvaluationDispatch)
{
  No_tree_settings clean;
  const std::vector<std::vector<int>> contacts = {{1, 5, 100}};
  Contact_case c({{"a", "ACGUACGU"}, {"b", "ACGUACGU"}}, {contacts, contacts}, "rna");
  connect_contact_evaluation();
  Alignment *E = main_zorvak_evaluate_output(c.A, c.CL, "rna");
  ASSERT_NE(E, nullptr);
  EXPECT_EQ(cells(E, 0), "9...9...");
  EXPECT_EQ(std::string(E->name[2]), "Cons");
  EXPECT_EQ(E->score_aln, 1000);
  free_aln(E);
}

// Row a's two contacts: b keeps one (its columns hold a contact too), loses
// the other (a gap at a partner column); c has no contact data at all.
TEST(ContactEvaluation, PreservedContactsCountedPerRow)
{
  No_tree_settings clean;
  Contact_case c({{"a", "ACDEFGHI"}, {"c", "ACDEFGHI"}, {"b", "ACDE-GHI"}},
                 {{{1, 5, 100}, {2, 6, 100}}, {}, {{2, 5, 100}}}, "preserved");
  const std::vector<std::string> rows_before = zvt::rows_of(c.A);
  Alignment *E = struc_evaluate4zorvak(c.A, c.CL, "contacts", 0, 3, nullptr);
  // c is left out of the score copy; the caller's alignment keeps its rows
  EXPECT_EQ(zvt::rows_of(c.A), rows_before);
  ASSERT_EQ(E->nseq, 2);
  EXPECT_EQ(zvt::names_of(E), (std::vector<std::string>{"a", "b"}));
  // a as reference: (1,5) both ways lost (b has a gap in column 4), (2,6)
  // both ways kept (b's 2 and 5): 2 of 4; b as reference: (2,5) both ways,
  // kept by a (its 2 and 6): 4 of 6 in all
  EXPECT_EQ(E->score_aln, 666);
  EXPECT_EQ(c.A->score_seq[1], 0);
  EXPECT_EQ(c.A->score_seq[0], E->score_seq[0]);
  EXPECT_EQ(c.A->score_seq[2], E->score_seq[1]);
  free_aln(E);
}

// Distances: a contact beyond 100 x threshold is ignored; equal values
// give the full score.
TEST(ContactEvaluation, DistancesBeyondTheThresholdAreIgnored)
{
  No_tree_settings clean;
  Contact_case c({{"a", "ACDEFGHI"}, {"b", "ACDEFGHI"}}, {{{1, 5, 800}, {2, 7, 1600}}, {{1, 5, 400}, {2, 7, 100}}},
                 "distances");
  Alignment *E = struc_evaluate4zorvak(c.A, c.CL, "distances", 10, 3, nullptr);
  // a: (1,5) with q = 1/2 scores 800/8 of 800; (2,7) ignored. b: (1,5) with
  // q = 1/2: 400/8 of 400; (2,7): q = 1/16
  const double s = 2 * (800.0 / 8 + 400.0 / 8) + 2 * (100.0 / 4096), w = 2 * (800.0 + 400 + 100);
  EXPECT_EQ(E->score_aln, (int)(1000 * s / w));
  free_aln(E);
}

// Without replicates no tree is made, but the tree list records the pass;
// with replicates one tree per replicate, named by its number.
TEST(ContactEvaluation, TreeReplicates)
{
  No_tree_settings clean;
  const std::vector<std::vector<int>> k = {{1, 5, 100}, {2, 7, 100}};
  Contact_case c({{"a", "ACDEFGHI"}, {"b", "ACDEFGHI"}, {"d", "ACDEFGH-"}}, {k, k, {{1, 5, 100}}}, "trees");
  Alignment *E = struc_evaluate4zorvak(c.A, c.CL, "contacts", 0, 3, nullptr);
  ASSERT_NE(c.A->tree_list, nullptr);
  EXPECT_EQ(c.A->tree_list->nseq, 0);
  EXPECT_EQ(zvt::ints(c.A->tree_list->tree_columns[0], 9), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, -1}));
  EXPECT_EQ(E->tree_dist_mat, nullptr);
  free_aln(E);
  {
    Env_setting replicates("REPLICATES_4_ZORVAK", "1");
    E = struc_evaluate4zorvak(c.A, c.CL, "contacts", 0, 3, nullptr);
  }
  // a and d: a keeps both ways of d's one contact, d one of a's two; the
  // distance counts both rows' contacts (4 of 6 kept) and is symmetric
  ASSERT_NE(E->tree_dist_mat, nullptr);
  EXPECT_DOUBLE_EQ(E->tree_dist_mat[0][2], 100 * (1 - 4.0 / 6));
  EXPECT_DOUBLE_EQ(E->tree_dist_mat[2][0], E->tree_dist_mat[0][2]);
  EXPECT_EQ(E->tree_dist_mat[0][1], 0);  // a and b keep each other's contacts
  free_aln(E);
  {
    Env_setting replicates("REPLICATES_4_ZORVAK", "3"), mode("TREE_MODE_4_ZORVAK", "upgma");
    E = struc_evaluate4zorvak(c.A, c.CL, "contacts", 0, 3, nullptr);
  }
  Alignment *T = c.A->tree_list;
  ASSERT_EQ(T->nseq, 4);
  for (int t = 0; t < 4; t++) {
    EXPECT_EQ(std::string(T->name[t]), std::to_string(t + 1));
    const std::string tree = T->seq_al[t];
    for (const char *leaf : {"a", "b", "d"}) EXPECT_NE(tree.find(leaf), std::string::npos) << tree;
    int listed = 0;
    while (T->tree_columns[t][listed] != -1) listed++;
    EXPECT_EQ(listed, 8);
  }
  free_aln(E);
  {
    Env_setting columns("REPLICATES_4_ZORVAK", "columns"), gap("TREE_GAP_4_ZORVAK", "0");
    E = struc_evaluate4zorvak(c.A, c.CL, "contacts", 0, 3, nullptr);
  }
  // one tree per gap-free column, each from its own column
  ASSERT_EQ(T->nseq, 4 + 7);
  EXPECT_EQ(zvt::ints(T->tree_columns[10], 2), (std::vector<int>{6, -1}));
  free_aln(E);
}

// In the potential mode the rows without contact data (c, d) are scored by
// the contact potential of their residues at the columns of a's contacts.
TEST(ContactEvaluation, PotentialScoresRowsWithoutData)
{
  No_tree_settings clean;
  Contact_case c({{"a", "ACDEFGHI"}, {"c", "WCDKFGYI"}, {"d", "AC-EFGHI"}}, {{{1, 5, 100}, {2, 7, 100}}, {}, {}},
                 "potential");
  Alignment *E = struc_evaluate4zorvak(c.A, c.CL, "vemlor", 0, 3, nullptr);
  ASSERT_EQ(E->nseq, 3);
  EXPECT_EQ(cells(E, 0), "86..8.6.");
  EXPECT_EQ(cells(E, 1), "77..7.7.");
  EXPECT_EQ(cells(E, 2), "86-.8.6.");
  EXPECT_EQ(cells(E, 3), "86008060");
  EXPECT_EQ(E->score_aln, 741);
  EXPECT_EQ(c.A->score_seq[0], 74);
  free_aln(E);
}

TEST(ContactEvaluationDeathTest, BadInputsEndTheRun)
{
  No_tree_settings clean;
  Contact_case c({{"a", "ACDEFGHI"}, {"b", "ACDEFGHI"}}, {{{1, 5, 100}}, {}}, "bad");
  EXPECT_EXIT(struc_evaluate4zorvak(c.A, c.CL, "closest", 0, 3, nullptr), testing::ExitedWithCode(1),
              "mode closest is unknown");
  Contact_case none({{"a", "ACDEFGHI"}}, {{}}, "none");
  EXPECT_EXIT(struc_evaluate4zorvak(none.A, none.CL, "contacts", 0, 3, nullptr), testing::ExitedWithCode(1),
              "No contact information could be gathered");
  Contact_case shorter({{"a", "ACDEFGHI"}}, {{{1, 5, 100}}}, "shorter");
  snprintf(shorter.A->seq_al[0], 9, "ACDEFGH-");
  EXPECT_EXIT(struc_evaluate4zorvak(shorter.A, shorter.CL, "contacts", 0, 3, nullptr), testing::ExitedWithCode(1),
              "a differs in MSA/contact-lib");
  {
    Env_setting gap("TREE_GAP_4_ZORVAK", "-1");
    EXPECT_EXIT(struc_evaluate4zorvak(c.A, c.CL, "contacts", 0, 3, nullptr), testing::ExitedWithCode(1),
                "No column with less than -100.00 % gaps");
  }
  Env_setting replicates("REPLICATES_4_ZORVAK", "2"), mode("TREE_MODE_4_ZORVAK", "bionj");
  EXPECT_EXIT(struc_evaluate4zorvak(c.A, c.CL, "contacts", 0, 3, nullptr), testing::ExitedWithCode(1),
              "bionj is not a known tree_mode");
}

Sequence *group_of(const std::vector<std::string> &names)
{
  zvt::Rows rows;
  for (const std::string &n : names) rows.push_back({n, "A"});
  return zvt::make_seq(rows);
}

// A tree list of three trees on a five-row alignment of four columns.
struct Tree_case {
  Alignment *A;
  Tree_case(const std::vector<std::string> &trees, const std::vector<std::vector<int>> &columns)
  {
    A = zvt::make_aln({{"A", "ACDE"}, {"B", "ACDE"}, {"C", "AC-E"}, {"D", "ACDE"}, {"E", "ACDE"}});
    zvt::Rows rows;
    for (size_t t = 0; t < trees.size(); t++) rows.push_back({std::to_string(t + 1), trees[t]});
    A->tree_list = zvt::make_aln(rows);
    A->tree_list->tree_columns = declare_int((int)trees.size(), 8);
    for (size_t t = 0; t < columns.size(); t++) {
      for (size_t k = 0; k < columns[t].size(); k++) A->tree_list->tree_columns[t][k] = columns[t][k];
      A->tree_list->tree_columns[t][columns[t].size()] = -1;
    }
  }
  ~Tree_case() { free_aln(A); }
};

const char kAB[] = "(((A:1,B:1):1,C:1):1,(D:1,E:1):1);";  // A, B a clade
const char kACB[] = "(((A:1,C:1):1,B:1):1,(D:1,E:1):1);";  // A, B: 2 of 3 leaves

TEST(TreeGroupEvaluation, ColumnsTakeTheirTreesScores)
{
  Tree_case c({kAB, kACB, ""}, {{0, 2, 2}, {1}, {3}});
  c.A->tree_list->score_seq[2] = 42;
  Sequence *G = group_of({"A", "B"});
  Alignment *E = treealn_evaluate4zorvak(c.A, G);
  // column 0 and 2 score 1 (rescaled 1), column 1 2/3 (rescaled 0); the
  // empty tree adds nothing: column 3 is used by no scored tree
  for (int i = 0; i < 5; i++) EXPECT_EQ(cells(E, i), "909.") << i;
  EXPECT_EQ(cells(E, 5), "9090");
  EXPECT_EQ(E->score_aln, 1000);
  EXPECT_EQ(c.A->score_seq[0], 100);
  Alignment *T = c.A->tree_list;
  EXPECT_EQ(std::string(T->seq_comment[1]), "GSCORE: 0.67");
  EXPECT_EQ(T->score_seq[1], 66);
  EXPECT_EQ(std::string(T->seq_comment[2]), "GSCORE: -1.00");
  EXPECT_EQ(T->score_seq[2], 42);
  free_aln(E);
  free_sequence(G, -1);
}

TEST(TreeGroupEvaluation, ACladeEverywhereScoresEveryColumn)
{
  Tree_case c({kAB, kAB}, {{0}, {1}});
  Sequence *G = group_of({"A", "B"});
  Alignment *E = treealn_evaluate4zorvak(c.A, G);
  EXPECT_EQ(cells(E, 2), "9999");
  EXPECT_EQ(cells(E, 5), "9999");
  EXPECT_EQ(E->score_aln, 1000);
  free_aln(E);
  // the group scores of the list itself; without a list, of the rows
  Alignment *L = evaluate_tree_group(c.A, G);
  EXPECT_EQ(L, c.A->tree_list);
  EXPECT_EQ(std::string(L->seq_comment[0]), "GSCORE: 1.00");
  Alignment *R = zvt::make_aln({{"t1", kACB}});
  EXPECT_EQ(evaluate_tree_group(R, G), R);
  EXPECT_EQ(R->score_seq[0], 66);
  free_aln(R);
  free_sequence(G, -1);
}

TEST(TreeGroupEvaluationDeathTest, NeedsAGroupAndTrees)
{
  Tree_case c({kAB}, {{0}});
  EXPECT_EXIT(treealn_evaluate4zorvak(c.A, nullptr), testing::ExitedWithCode(1), "requires a group");
  Alignment *R = zvt::make_aln({{"a", "AC"}});
  Sequence *G = group_of({"a"});
  EXPECT_EXIT(treealn_evaluate4zorvak(R, G), testing::ExitedWithCode(1), "requires pre-computed trees");
  free_sequence(G, -1);
  free_aln(R);
}

}  // namespace
