// Tree tools: editing, splits and comparison, branch values, leaf walks,
// presence patterns, tree lists and collapsing, on small hand-checked trees.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "alnutil/seq_sets.h"
#include "trees/newick_trees.h"
#include "trees/split_counts.h"
#include "trees/tree_collapse.h"
#include "trees/tree_compare.h"
#include "trees/tree_edit.h"
#include "trees/tree_lists.h"
#include "trees/tree_splits.h"
#include "trees/tree_values.h"
#include "trees/tree_walks.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/memory.h"
#include "records/sequence.h"
#include "base/tests/stream_text.h"
#include "tree_test_util.h"

namespace {
using namespace zvtree;

// A tree and the nodes it had when read, all freed at the end (pruning and
// collapsing unlink nodes without freeing them).
struct Tree {
  tnode *t;
  std::vector<tnode *> all;
  explicit Tree(const char *newick) : t(newick_string2tree(newick)) { collect(t); }
  // Runs before a test changes any link, so the list still reaches nodes that a later collapse
  // cuts off. It follows left and right and leaves out bottom.
  void collect(tnode *n) {
    if (!n) return;
    all.push_back(n);
    collect(n->left);
    collect(n->right);
  }
  ~Tree() { free_tree(t); }
};

// The pointers refer to the strings of v and are handed over just for this call. The const_cast is
// there because the parameter takes plain char pointers.
Sequence *names(const std::vector<std::string> &v) {
  std::vector<char *> p;
  for (const std::string &s : v) p.push_back(const_cast<char *>(s.c_str()));
  return fill_sequence_struc((int)p.size(), nullptr, p.data(), nullptr);
}

// The text has neither the closing semicolon nor a line break, so the expected strings in the
// tests have none either.
std::string newick(tnode *t) {
  return stream_text([&](FILE *fp) { rec_print_tree(t, fp); });
}

template <class F>
std::string captured(F f) {
  return stream_text(f);
}

// The six lengths are all different, so a length that ends up on the wrong branch shows in the
// printed text. Their sum is 21.
const char *const four = "((A:1,B:2):3,(D:4,E:5):6);";

/* Editing */

TEST(PruneTree, KeepsTheLeavesOfTheSet) {
  // Names in the set that the tree lacks (X) are ignored, and the order of the set has no effect.
  // When a node loses one child, the other moves up with its own length: without E, D stays at 4
  // and the 6 above (D,E) is dropped. When a whole side goes, the remaining subtree is returned.
  struct Case {
    std::vector<std::string> keep;
    std::string expected;
  } cases[] = {
      {{"A", "B", "D"}, "((A:1.00000,B:2.00000):3.00000,D:4.00000)"},
      {{"A", "B", "D", "E"}, "((A:1.00000,B:2.00000):3.00000,(D:4.00000,E:5.00000):6.00000)"},
      {{"B", "E", "A", "D", "X"}, "((A:1.00000,B:2.00000):3.00000,(D:4.00000,E:5.00000):6.00000)"},
      {{"A", "B"}, "(A:1.00000,B:2.00000):3.00000"},
      {{"A", "E", "D"}, "(A:1.00000,(D:4.00000,E:5.00000):6.00000)"},
  };
  for (const Case &c : cases) {
    tnode *t = newick_string2tree(four);
    Sequence *S = names(c.keep);
    tnode *r = prune_tree(t, S);
    // The result must be a top of its own, even where it was an inner node before.
    EXPECT_EQ(r->parent, nullptr);
    EXPECT_EQ(newick(r), c.expected) << c.keep.size();
    if (c.keep.size() >= 4) {
      EXPECT_EQ(r, t);
    }
    // When another node is returned, the old top is no longer reachable from it and must be freed
    // separately. When r is t this would free it twice.
    if (r != t) free_tree_node(t);  // the old top, unlinked
    free_tree(r);
    free_sequence(S, -1);
  }
}

TEST(PruneTree, ComparesNamesOverTheirFirst100Characters) {
  const std::string l(100, 'x');
  const std::string text = "((" + l + ":1,B:1):1,(D:1,E:1):1);";
  tnode *t = newick_string2tree(text.c_str());
  Sequence *S = declare_sequence(1, 1, 3);
  // The set's name would have 102 characters and is cut to 100 here, which makes it equal to the
  // leaf name of 100 x.
  snprintf(S->name[0], 101, "%s", (l + "yy").c_str());
  strcpy(S->name[1], "B");
  strcpy(S->name[2], "D");
  tnode *r = prune_tree(t, S);
  EXPECT_EQ(leaf_set(r), (std::multiset<std::string>{l, "B", "D"}));
  free_tree(r);
  free_sequence(S, -1);
}

// The leaf is made a tree of its own by clearing its parent. Since Q does not match it, nothing
// would be left to return. The call runs in a child process, because it ends with status 1.
TEST(PruneTreeDeath, OneLeafNotInTheSetEndsTheRun) {
  EXPECT_EXIT(
      {
        tnode *t = newick_string2tree("(A:1,B:1);");
        tnode *leaf = t->left;
        leaf->parent = nullptr;
        Sequence *S = names({"Q"});
        prune_tree(leaf, S);
      },
      testing::ExitedWithCode(1), "prune pb ---Q");
}

TEST(CollapseSubTree, MatchingSplitNoMatchAndWholeTree) {
  Tree T(four);
  // The flags follow the leaf order A, B, D, E. A and D together are not the leaves of any node,
  // so the tree stays as it is.
  int none[4] = {1, 0, 1, 0};
  collapse_sub_tree(T.t, 4, none, "X");
  EXPECT_EQ(tree2nleaf(T.t), 4);
  // These flags match the node (A,B), which becomes a leaf named AB and keeps its length of 3.
  int ab[4] = {1, 1, 0, 0};
  collapse_sub_tree(T.t, 4, ab, "AB");
  EXPECT_EQ(newick(T.t), "(AB:3.00000,(D:4.00000,E:5.00000):6.00000)");
  // With a count of 0 and no flags the top itself is collapsed.
  collapse_sub_tree(T.t, 0, nullptr, "ALL");
  EXPECT_TRUE(T.t->leaf);
  EXPECT_STREQ(T.t->name, "ALL");
  // The collapsed top still points to its old children, so the nodes are freed from the list made
  // at reading. Both links are then cleared, or the destructor would free them a second time.
  for (tnode *n : T.all)
    if (n != T.t) free_tree_node(n);
  T.t->left = T.t->right = nullptr;
}

// The threshold 0 changes nothing. With 3 every length of this tree becomes 0, including the 6
// above (D,E). The return value is 4 in both cases.
TEST(Tree2StarNodes, ZeroesShortGroups) {
  Tree T(four);
  EXPECT_EQ(tree2star_nodes(T.t, 0), 4);
  EXPECT_EQ(newick(T.t), "((A:1.00000,B:2.00000):3.00000,(D:4.00000,E:5.00000):6.00000)");
  EXPECT_EQ(tree2star_nodes(T.t, 3), 4);
  EXPECT_EQ(newick(T.t), "((A:0.00000,B:0.00000):0.00000,(D:0.00000,E:0.00000):0.00000)");
}

// The variants exchange E with B and then E with A across the inner branch. Each leaf takes its
// length along, while 3 and 6 stay with their nodes.
TEST(Tree2Nni, TwoVariantsPerEligibleNode) {
  Tree T(four);
  const std::string before = newick(T.t);
  EXPECT_EQ(captured([&](FILE *fp) { tree2nni(T.t, nullptr, fp); }),
            "((A:1.00000,E:5.00000):3.00000,(D:4.00000,B:2.00000):6.00000);\n"
            "((E:5.00000,B:2.00000):3.00000,(D:4.00000,A:1.00000):6.00000);\n");
  // The exchanges are made in the tree itself, so each must be undone after printing.
  EXPECT_EQ(newick(T.t), before);
  // Three leaves allow one unrooted topology, so there is nothing to exchange.
  Tree small("((A:1,B:1):1,C:1);");
  EXPECT_EQ(captured([&](FILE *fp) { tree2nni(small.t, nullptr, fp); }), "");
}

TEST(RenameSeqInTree, ChainedPairsApplyInOrder) {
  Tree T("((A:1,C:1):1,E:1);");
  // A becomes B through the first pair and then D through the second. In the opposite order it
  // would end as B. The pair of empty names closes the list.
  char **p0 = names_of({"A", "B"}), **p1 = names_of({"B", "D"}), **p2 = names_of({"", ""});
  char **pairs[] = {p0, p1, p2};
  rename_seq_in_tree(T.t, pairs);
  EXPECT_EQ(leaf_set(T.t), (std::multiset<std::string>{"D", "C", "E"}));
  EXPECT_EQ(rename_seq_in_tree(nullptr, pairs), nullptr);
  free_char(p0, -1);
  free_char(p1, -1);
  free_char(p2, -1);
}

/* Splits */

TEST(Splits, SelfComparisonAndComplements) {
  // The second tree is the first with its two sides exchanged, which must not lower the score in
  // any of the three modes.
  Tree a(four), b("((D:4,E:5):6,(A:1,B:2):3);");
  Sequence *S = names({"A", "B", "D", "E"});
  EXPECT_FLOAT_EQ(simple_tree_cmp(a.t, a.t, S, 1), 100);
  EXPECT_FLOAT_EQ(simple_tree_cmp(a.t, b.t, S, 2), 100);
  EXPECT_FLOAT_EQ(simple_tree_cmp(a.t, b.t, S, 3), 100);
  // y is the complement of x and so the same split seen from the other side. z cuts across both.
  // Over a length of 0 there is nothing that differs, so the answer is 1.
  int x[4] = {1, 1, 0, 0}, y[4] = {0, 0, 1, 1}, z[4] = {1, 0, 1, 0};
  EXPECT_EQ(new_compare_split(x, y, 4), 1);
  EXPECT_EQ(new_compare_split(x, z, 4), 0);
  EXPECT_EQ(new_compare_split(x, z, 0), 1);
  // every internal node of a gains one support per direction
  Tree c(four);
  // Comparison works on the leaf codes, so the tree is coded first. Support is then set to 0,
  // because the comparison adds to what is there.
  recode_tree(c.t, S);
  reset_boot_tree(c.t, 0);
  treesim sim = treesim();
  new_compare_trees(c.t, c.t, 4, &sim);
  EXPECT_EQ(sim.n_found, sim.n_internal);
  // The two nodes are (A,B) and (D,E); top and leaves are not counted.
  EXPECT_EQ(sim.n_internal, 2);
  EXPECT_FLOAT_EQ(c.t->left->bootstrap, 1);
  EXPECT_EQ(sim.n_missing, 0);
  free_sequence(S, -1);
}

// In the first tree ABC and DEF hang from the root and are skipped, which leaves EF and AB. The
// second tree loses AB because the branch above it has length 0. In the third, ABCD and EF hang
// from the root, so AB and ABC remain. Rows come right side first and children before their
// parent.
TEST(Splits, TableSkipsRootBranchesAndZeroLengths) {
  Sequence *S = names({"A", "B", "C", "D", "E", "F"});
  struct Case {
    const char *tree;
    std::vector<std::string> rows;
  } cases[] = {
      {"(((A:1,B:1):1,C:1):1,(D:1,(E:1,F:1):1):1);", {"000011", "110000"}},
      {"(((A:1,B:1):0,C:1):1,(D:1,(E:1,F:1):1):1);", {"000011"}},
      {"((((A:1,B:1):1,C:1):1,D:1):1,(E:1,F:1):1);", {"110000", "111000"}},
  };
  for (const Case &c : cases) {
    Tree T(c.tree);
    recode_tree(T.t, S);
    // There is room for 20 rows. count starts at 0 and is advanced by the call, so it tells how
    // many rows are filled.
    int **table = declare_int(20, 8);
    int count = 0;
    EXPECT_EQ(tree2split_list(T.t, 6, table, &count), 1);
    std::vector<std::string> rows;
    for (int r = 0; r < count; r++) {
      std::string s;
      for (int i = 0; i < 6; i++) s += (char)('0' + table[r][i]);
      rows.push_back(s);
    }
    EXPECT_EQ(rows, c.rows) << c.tree;
    free_int(table, -1);
  }
  free_sequence(S, -1);
}

TEST(Splits, DisplayCodeAndLeafCodes) {
  Tree T("(((A:1,B:1):1,C:1):1,(D:1,E:1):1);");
  Sequence *S = names({"A", "B", "C", "D", "E"});
  recode_tree(T.t, S);
  const std::string code = captured([&](FILE *fp) { display_code(T.t, 5, fp); });
  // right before left; of the two top branches only the right one is written
  EXPECT_EQ(code, "\n00001\n00010\n00011\n00100\n01000\n10000\n11000\n\n");
  // Each leaf is written with the code of the node directly above it: C gets 11100 from (A,B),C,
  // while A and B share 11000. The right side again comes first.
  const std::string leaves = captured([&](FILE *fp) { display_leaf_nb(T.t, 5, fp, "t1"); });
  EXPECT_EQ(leaves, "E 00011 t1\nD 00011 t1\nC 11100 t1\nB 11000 t1\nA 11000 t1\n");
  free_sequence(S, -1);
}

/* Branch values */

TEST(BranchValues, SumsResetsAndHistogram) {
  Tree T(four);
  EXPECT_EQ(tree2n_branches(T.t, 0), 6);
  EXPECT_EQ(tree2n_branches(T.t, 25), 2);
  EXPECT_FLOAT_EQ(tree2tot_dist(T.t, 0), 21);
  // The inner lengths are 3 and 6, so the mean is 4.5. On the next line support is present, and
  // the mean of 80 and 60 is taken.
  EXPECT_FLOAT_EQ(tree2avg_bs(T.t), 4.5);  // no support: internal lengths
  EXPECT_FLOAT_EQ(newick2avg_bs("((A:1,B:1)80:1,(C:1,D:1)60:1);"), 70);
  // The two branches at the root get half the value each, since together they are one branch of
  // the unrooted tree. The top itself receives the full value, which appears after the last
  // bracket.
  reset_dist_tree(T.t, 1);
  EXPECT_EQ(newick(T.t), "((A:1.00000,B:1.00000):0.50000,(D:1.00000,E:1.00000):0.50000):1.00000");
  reset_boot_tree(T.t, 7);
  EXPECT_FLOAT_EQ(T.t->left->left->bootstrap, 7);
  // Only (A,B) has zero lengths on the branches below it. The histogram therefore has a single
  // count, in place 2.
  Tree U("((A:0,B:0):0.2,(D:0.1,E:0.1):0.3);");
  int hist[6] = {0};
  tree2nnode_unresolved(U.t, hist);
  EXPECT_EQ(std::vector<int>(hist, hist + 6), (std::vector<int>{0, 0, 1, 0, 0, 0}));
}

TEST(BranchValues, GroupsSupportAndDpaCoding) {
  Tree T(four);
  Sequence *S = names({"A", "B", "D", "E"});
  recode_tree(T.t, S);
  // The third argument limits the group size. With 4 the whole tree is one group; with 2 the walk
  // goes down to the two pairs, the right one first. A null name leaves the part before the
  // underscore empty.
  EXPECT_EQ(captured([&](FILE *fp) { tree2group(T.t, S, 4, 0, "g", fp); }), ">g_1 A B D E \n");
  EXPECT_EQ(captured([&](FILE *fp) { tree2group(T.t, S, 2, 0, nullptr, fp); }), ">_1 D E \n>_2 A B \n");
  // Support is cleared first so that the 1 found afterwards comes from this update. A tree
  // compared with itself is fully supported, and a null tree adds nothing.
  reset_boot_tree(T.t, 0);
  EXPECT_FLOAT_EQ(update_node_support(T.t, T.t, 4), 1);
  EXPECT_FLOAT_EQ(T.t->left->bootstrap, 1);
  EXPECT_FLOAT_EQ(update_node_support(nullptr, T.t, 4), 0);
  // Each inner node gets the lowest similarity between its two sides. At the root that is the
  // lowest of 20, 30, 25 and 10, so 10. (A,B) and (D,E) have one pair each, 90 and 80, and a leaf
  // gets its own 100.
  int rows[4][4] = {{100, 90, 20, 30}, {90, 100, 25, 10}, {20, 25, 100, 80}, {30, 10, 80, 100}};
  int **sim = declare_int(4, 4);
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) sim[i][j] = rows[i][j];
  code_dpa_tree(T.t, sim);
  EXPECT_FLOAT_EQ(T.t->dist, 10);
  EXPECT_FLOAT_EQ(T.t->left->dist, 90);
  EXPECT_FLOAT_EQ(T.t->right->dist, 80);
  EXPECT_FLOAT_EQ(T.t->left->left->dist, 100);
  free_int(sim, -1);
  free_sequence(S, -1);
}

/* Leaf walks and presence patterns */

TEST(LeafWalks, DistancesFromALeafAndLeavesBelow) {
  Tree T(four);
  Sequence *S = names({"A", "B", "D", "E"});
  recode_tree(T.t, S);
  int **table = declare_int(4, 3);
  // Starts at leaf A. The first column is the leaf's place in S, and the other two hold its
  // distance in nodes: 1 for B, 2 for D and E.
  display_tree_from_node(T.t->left->left, 0, 0, table);
  const int expected[4][3] = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 2, 2}};
  for (int i = 0; i < 4; i++)
    for (int k = 0; k < 3; k++) EXPECT_EQ(table[i][k], expected[i][k]) << i << k;
  // The walk goes up as well as down and needs visit marks. They must be cleared, or a second walk
  // would stop early.
  for (tnode *n : T.all) EXPECT_EQ(n->visited, 0);
  // Sorting works on a copy of the row pointers, so the table itself keeps its order for free_int.
  std::vector<int *> rows(table, table + 4);
  std::swap(rows[0], rows[3]);
  qsort(rows.data(), 4, sizeof(int *), cmp_tree_array);
  EXPECT_EQ(rows[0][0], 0);
  EXPECT_EQ(rows[1][0], 1);
  // D and E tie at distance 2, so the distance of the last row is checked rather than which leaf
  // it is.
  EXPECT_EQ(rows[3][1], 2);
  EXPECT_EQ(captured([&](FILE *fp) { EXPECT_EQ(display_leaf_below_node(T.t, fp), 4); }), " E D B A");
  EXPECT_EQ(captured([&](FILE *fp) { EXPECT_EQ(display_leaf_below_node(T.t->left->left, fp), 1); }), " A");
  free_int(table, -1);
  free_sequence(S, -1);
}

Alignment *patterns(const std::vector<std::pair<std::string, std::string>> &rows) {
  Alignment *A = declare_aln2((int)rows.size(), 4);
  A->nseq = (int)rows.size();
  for (size_t i = 0; i < rows.size(); i++) {
    snprintf(A->name[i], 101, "%s", rows[i].first.c_str());
    snprintf(A->seq_al[i], 4, "%s", rows[i].second.c_str());
  }
  set_text_row(A->file, 0, "cog1");
  A->len_aln = 2;
  return A;
}

// Sisters clash when each has a state the other lacks: IO against OI does. In the third case B's
// IO is contained in A's II, so no clash is counted.
TEST(PresencePatterns, ClashesBetweenSisterGroups) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> rows;
    int clashes;
    const char *text;
  } cases[] = {
      {{{"A", "II"}, {"B", "II"}, {"D", "II"}, {"E", "II"}}, 0, "\nTOT_CLASH COG cog1 N 0"},
      {{{"A", "IO"}, {"B", "OI"}, {"D", "II"}, {"E", "II"}}, 1,
       "\nNODE_CLASH: COG cog1 (IO,OI):( A);( B)\nTOT_CLASH COG cog1 N 1"},
      {{{"A", "II"}, {"B", "IO"}, {"D", "OO"}, {"E", "OO"}}, 0, "\nTOT_CLASH COG cog1 N 0"},
  };
  for (const Case &c : cases) {
    Tree T(four);
    Alignment *A = patterns(c.rows);
    // Standard output is captured directly because the function closes other streams, which the
    // stream helper still needs. The flush moves buffered text into the capture before it is read.
    testing::internal::CaptureStdout();
    const int n = main_compare_aln_tree(T.t, A, stdout);  // closes a stream other than stdout
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.text);
    EXPECT_EQ(n, c.clashes);
    free_aln(A);
  }
}

TEST(PresencePatterns, CogTable) {
  Tree T(four);
  // The first line names the leaves, the second is the reference, and families start at the
  // fourth. Each leaf pairs the reference with the family: for fam1, A has 1 and 0, thus IO, and B
  // has 0 and 1, thus OI. The return value is the number of lines.
  const std::string file = write_file("species A B D E\nref 1 0 1 1\nunused\nfam1 0 1 1 1\nfam2 1 1 1 1\n");
  testing::internal::CaptureStdout();
  EXPECT_EQ(main_compare_cog_tree(T.t, file.c_str()), 5);
  fflush(stdout);
  const std::string out = testing::internal::GetCapturedStdout();
  // fam2 gives A "II" and B "OI": one position differs, no clash
  EXPECT_EQ(out, "\nNODE_CLASH: COG fam1 (IO,OI):( A);( B)\nTOT_CLASH COG fam1 N 1\nTOT_CLASH COG fam2 N 0");
  // Without a family line there is nothing to compare, and the count of lines, 3, still comes
  // back.
  const std::string three = write_file("species A B\nref 1 1\nunused\n");
  EXPECT_EQ(main_compare_cog_tree(T.t, three.c_str()), 3);
}

/* Comparison commands */

std::string cmp_line(const char *a, const char *b) {
  Tree x(a), y(b);
  const std::string out = captured([&](FILE *fp) { main_compare_trees(x.t, y.t, fp); });
  // Keeps the score line and drops the definitions behind it. If they are absent, find gives npos
  // and substr returns everything.
  return out.substr(0, out.find("\n#tree_cmp_def"));
}

// N is the number of nodes, 4 leaves and 3 inner nodes here, and S the number of common leaves. In
// the third case the inner splits differ, so T falls to 0 and RF is 2, one per tree. With D and X
// dropped, three leaves and two inner nodes remain, hence N: 5.
TEST(TreeCmp, ScoresOfTableOfPairs) {
  struct Case {
    const char *a, *b, *line;
  } cases[] = {
      {four, four, "\n#tree_cmp|T: 100 W: 100.00 L: 100.00 RF: 0 N: 7 S: 4"},
      {four, "((E:5,D:4):6,(B:2,A:1):3);", "\n#tree_cmp|T: 100 W: 100.00 L: 100.00 RF: 0 N: 7 S: 4"},
      {four, "((A:1,D:4):3,(B:2,E:5):6);", "\n#tree_cmp|T: 0 W: 0.00 L: 57.14 RF: 2 N: 7 S: 4"},
      // three common leaves: both pruned to (A,B),D or (A,B),C first
      {"((A:1,B:1):1,(C:1,D:1):1);", "((A:1,B:1):1,(C:1,X:1):1);",
       "\n#tree_cmp|T: 100 W: 100.00 L: 100.00 RF: 0 N: 5 S: 3"},
  };
  for (const Case &c : cases) EXPECT_EQ(cmp_line(c.a, c.b), c.line) << c.b;
}

// Two common leaves (A and B) are too few, while three pass in the table above. A repeated name is
// refused in either tree, with a message that tells which one.
TEST(TreeCmpDeath, TooFewCommonLeavesOrRepeatedLeaves) {
  EXPECT_EXIT(cmp_line(four, "((A:1,B:1):1,(X:1,Y:1):1);"), testing::ExitedWithCode(1),
              "Your two do not have enough common leaf to be compared");
  EXPECT_EXIT(cmp_line("((A:1,A:1):1,(D:1,E:1):1);", four), testing::ExitedWithCode(1),
              "First Tree Contains Duplicated Sequences");
  EXPECT_EXIT(cmp_line(four, "((A:1,B:1):1,(D:1,D:1):1);"), testing::ExitedWithCode(1),
              "Second Tree Contains Duplicated Sequences");
}

// A random binary tree over the names, as Newick text.
std::string random_tree(std::mt19937 &g, std::vector<std::string> leaves) {
  // Each round joins two entries into one, so 12 names take 11 rounds. Equal draws are simply
  // repeated. All branches get length 1.
  while (leaves.size() > 1) {
    std::uniform_int_distribution<size_t> pick(0, leaves.size() - 1);
    size_t i = pick(g), j = pick(g);
    if (i == j) continue;
    std::string joined = "(" + leaves[i] + ":1," + leaves[j] + ":1)";
    // The later entry goes first, because removing the earlier one would shift its place. The
    // joined text was built before, while both were still there.
    leaves.erase(leaves.begin() + (long)std::max(i, j));
    leaves.erase(leaves.begin() + (long)std::min(i, j));
    leaves.push_back(joined);
  }
  return leaves[0] + ";";
}

// Independent count: nodes of a (below its top) whose leaf set is not a
// cluster of b, nor the complement of one.
std::set<std::string> side_of(const tnode *n) {
  std::vector<std::string> v;
  leaves_below(n, v);
  return std::set<std::string>(v.begin(), v.end());
}

// Collects the leaf set of every node of b and its complement, then looks up each node of a below
// the top. Leaves are always found when both trees have the same names, so what is counted are
// inner nodes.
int missing_nodes(const tnode *a, const tnode *b) {
  std::vector<std::set<std::string>> clusters;
  const std::set<std::string> everything = side_of(b);
  std::vector<const tnode *> stack{b};
  while (!stack.empty()) {
    const tnode *n = stack.back();
    stack.pop_back();
    if (!n) continue;
    const std::set<std::string> side = side_of(n);
    std::set<std::string> other;
    for (const std::string &x : everything)
      if (!side.count(x)) other.insert(x);
    clusters.push_back(side);
    clusters.push_back(other);
    stack.push_back(n->left);
    stack.push_back(n->right);
  }
  int missing = 0;
  // Starts at the two children, since the top holds all leaves and says nothing about the shape.
  stack = {a->left, a->right};
  while (!stack.empty()) {
    const tnode *n = stack.back();
    stack.pop_back();
    if (!n) continue;
    if (std::find(clusters.begin(), clusters.end(), side_of(n)) == clusters.end()) missing++;
    stack.push_back(n->left);
    stack.push_back(n->right);
  }
  return missing;
}

TEST(TreeCmp, RobinsonFouldsOnRandomPairs) {
  std::mt19937 g(7);
  std::vector<std::string> leaves;
  for (int i = 0; i < 12; i++) leaves.push_back("s" + std::to_string(i));
  for (int k = 0; k < 50; k++) {
    Tree a(random_tree(g, leaves).c_str()), b(random_tree(g, leaves).c_str());
    // n_missing is expected to be the mean of the two directions, in whole numbers. The fixed seed
    // draws the same 50 pairs in every run with the same library.
    const int expected = (missing_nodes(a.t, b.t) + missing_nodes(b.t, a.t)) / 2;
    treesim *s = tree_cmp(a.t, b.t);
    EXPECT_EQ(s->n_missing, expected) << k;
    // unrooted trees: the standard distance counts the root split once
    EXPECT_LE((size_t)s->n_missing, robinson_foulds(a.t, b.t) + 1) << k;
    vfree(s);
  }
}

TEST(TreeCmp, RankingAddsTruncatedScores) {
  Tree a(four), b(four), c("((A:1,D:4):3,(B:2,E:5):6);");
  // The null pointer ends the list. a and b have the same topology and score 100 with each other
  // and 0 with c, so both total 100 and c totals 0.
  tnode *list[] = {a.t, c.t, b.t, nullptr};
  int **rows = treelist2avg_treecmp(list, nullptr);
  EXPECT_EQ(rows[0][1], 100);
  EXPECT_EQ(rows[1][1], 100);
  // Rows are sorted from best to worst, and the first column is the tree's place in the list: c
  // stands at 1. Which of the equal trees comes first is left open.
  EXPECT_EQ(rows[2][0], 1);
  EXPECT_EQ(rows[2][1], 0);
  free_int(rows, -1);
}

/* Tree lists */

Sequence *tree_list(const std::vector<std::string> &trees) {
  std::vector<std::string> names;
  for (size_t i = 0; i < trees.size(); i++) names.push_back("t" + std::to_string(i + 1));
  std::vector<char *> n, t;
  for (size_t i = 0; i < trees.size(); i++) {
    n.push_back(const_cast<char *>(names[i].c_str()));
    t.push_back(const_cast<char *>(trees[i].c_str()));
  }
  // The sequences are declared with length 200 and strcpy does not check it, so each tree text has
  // to stay shorter.
  Sequence *S = declare_sequence(1, 200, (int)trees.size());
  for (size_t i = 0; i < trees.size(); i++) {
    strcpy(S->name[i], n[i]);
    strcpy(S->seq[i], t[i]);
    S->len[i] = (int)trees[i].size();
  }
  return S;
}

// A null set gives an empty list, so a failed call shows as a mismatch instead of a crash.
std::vector<std::string> set_names(Sequence *S) {
  std::vector<std::string> v;
  for (int i = 0; S && i < S->nseq; i++) v.push_back(S->name[i]);
  return v;
}

TEST(TreeLists, LeafSetsAndSharedLeaves) {
  Sequence *L = tree_list({"((A:1,B:1):1,(C:1,D:1):1);", "((A:1,B:1):1,(C:1,E:1):1);", "((A:1,C:1):1,(B:1,D:1):1);"});
  Sequence *all = treelist2seq(L);
  EXPECT_EQ(set_names(all), (std::vector<std::string>{"A", "B", "C", "D", "E"}));
  // D is in two of three trees, 67 percent, and passes the limit of 60; E is in one, 33 percent,
  // and is left out. At 100 below, just the names found in every tree remain.
  Sequence *most = treelist2sub_seq(L, 60);
  EXPECT_EQ(set_names(most), (std::vector<std::string>{"D", "A", "B", "C"}));
  Sequence *every = treelist2sub_seq(L, 100);
  EXPECT_EQ(set_names(every), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_STREQ(every->seq_comment[0], "LIMIT: 100 %");
  free_sequence(all, -1);
  free_sequence(most, -1);
  free_sequence(every, -1);
  free_sequence(L, -1);
  Sequence *same = tree_list({four, four});
  Sequence *kept = treelist2sub_seq(same, 100);
  EXPECT_EQ(kept->nseq, 3) << "the rarest name goes before the first count";
  free_sequence(kept, -1);
  free_sequence(same, -1);
}

TEST(TreeLists, PruningAndTopologies) {
  // Trees 1 and 2 differ in lengths alone and form one topology, 2 of 4 trees or 50 percent. Tree
  // 3 is the second, with 25. The last tree has X in place of D, lacks a leaf of S and drops out.
  Sequence *L = tree_list({"((A:1,B:1):1,(C:1,D:1):1);", "((A:2,B:2):2,(C:2,D:2):2);", "((A:1,C:1):1,(B:1,D:1):1);",
                           "((A:1,B:1):1,(C:1,X:1):1);"});
  Sequence *S = names({"A", "B", "C", "D"});
  testing::internal::CaptureStdout();
  int **g = treelist2groups(L, S, nullptr, stdout);
  fflush(stdout);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Total Number of different topologies: 2"), std::string::npos) << out;
  // Each row starts with the place of the first tree of its topology, followed by its share. A row
  // starting with -1 ends the table.
  EXPECT_EQ(g[0][0], 0);
  EXPECT_EQ(g[0][1], 50) << "shares over the list before pruning";
  EXPECT_EQ(g[1][0], 2);
  EXPECT_EQ(g[1][1], 25);
  EXPECT_EQ(g[2][0], -1);
  free_int(g, -1);
  // L itself is changed: it shrinks to the three trees that hold all of S, and their texts are
  // written anew with five decimals.
  tnode **kept = treelist2prune_treelist(L, S, nullptr);
  EXPECT_EQ(treelist2n(kept), 3);
  EXPECT_EQ(L->nseq, 3);
  EXPECT_STREQ(L->seq_comment[2], " NSPECIES: 4");
  EXPECT_EQ(std::string(L->seq[0]), "((A:1.00000,B:1.00000):1.00000,(C:1.00000,D:1.00000):1.00000);");
  free_treelist(kept);
  free_sequence(S, -1);
  free_sequence(L, -1);
}

TEST(TreeLists, LeafDistancesAndInstability) {
  Tree T("((a:1,b:1):1,c:1);");
  // The first table counts branches and the second holds lengths times 10000. From a to c the path
  // is 1 + 1 + 1, so 30000.
  int ***d = tree2dist(T.t, nullptr, nullptr);
  EXPECT_EQ(d[0][0][1], 2);
  EXPECT_EQ(d[0][0][2], 2);  // the two top branches count as one
  EXPECT_EQ(d[1][0][2], 30000);
  EXPECT_EQ(d[0][2][2], 0);
  // The two tables are freed one by one, then the array that holds them.
  free_int(d[0], -1);
  free_int(d[1], -1);
  vfree(d);
  Sequence *L = tree_list({"((A:1,B:1):1,(C:1,D:1):1);", "((A:1,B:1):1,(C:1,D:1):1);"});
  Sequence *S = names({"A", "B", "C", "D"});
  // Two identical trees leave every distance unchanged, so each leaf has instability 0.
  int **rows = treelist2lti(L, S, 0, nullptr);
  for (int i = 0; i < 4; i++) EXPECT_EQ(rows[i][1], 0);
  free_int(rows, -1);
  free_sequence(S, -1);
  free_sequence(L, -1);
}

// Two leaves are as far apart as the node split codes that separate them:
// the leaves' own codes and the code of the root's right child.
TEST(TreeLists, LeafDistancesFromSplitCodes) {
  Tree T("((a:1,b:1):1,(c:1,d:1):1);");
  int **d = tree2dist_split(T.t, nullptr);
  // a and b are separated by their own two codes. For a and c the code of {c,d} is added, which
  // makes 3; the left child describes the same split and is not counted again.
  const int expected[4][4] = {{0, 2, 3, 3}, {2, 0, 3, 3}, {3, 3, 0, 2}, {3, 3, 2, 0}};
  for (int a = 0; a < 4; a++)
    for (int b = 0; b < 4; b++) EXPECT_EQ(d[a][b], expected[a][b]) << a << " " << b;
  free_int(d, -1);
}

// Frames of five: a leaf that changes place from tree to tree lowers the
// share of every frame it is in, so it ranks last; a list of one topology
// gives every leaf 100.
TEST(TreeLists, LeafStabilityByFramesOfFive) {
  const std::string rest = "((A:1,B:1):1,(C:1,D:1):1)";
  Sequence *L = tree_list({"((" + rest + ":1,E:1):1,F:1);", "((((A:1,F:1):1,B:1):1,(C:1,D:1):1):1,E:1);",
                           "(((A:1,B:1):1,((C:1,F:1):1,D:1):1):1,E:1);", "(" + rest + ":1,(E:1,F:1):1);"});
  Sequence *S = names({"A", "B", "C", "D", "E", "F"});
  int **rows = treelist2lti2(L, S);
  int drawn = 0;
  for (int i = 0; i < 6; i++) drawn += rows[i][2];
  // Column 2 tells how many frames a leaf was in. 50 frames of 5 leaves make 250 places in all.
  EXPECT_EQ(drawn, 50 * 5);
  EXPECT_EQ(rows[5][0], 5) << "F moves";
  EXPECT_LT(rows[5][1], rows[0][1]);
  for (int i = 1; i < 6; i++) EXPECT_LE(rows[i][1], rows[i - 1][1]);
  free_int(rows, -1);
  // Lengths differ but the topology is the same, so each leaf must reach 100: lengths have no part
  // in this share.
  Sequence *same = tree_list({"((" + rest + ":1,E:1):1,F:1);", "((" + rest + ":2,E:1):1,F:3);"});
  rows = treelist2lti2(same, S);
  for (int i = 0; i < 6; i++) EXPECT_EQ(rows[i][1], 100) << i;
  free_int(rows, -1);
  free_sequence(same, -1);
  free_sequence(S, -1);
  free_sequence(L, -1);
}

TEST(TreeLists, ReadersOfTreeListFiles) {
  const std::string one = write_file("((A:1,B:1):1,C:1);\n");
  // One line of the list is a tree and the next the name of a file holding one; the reader must
  // accept both. Trees get their names from their place in the list.
  const std::string list = write_file("(X:1,(Y:1,Z:1):1);\n" + one + "\n");
  Sequence *S = get_treelist(list.c_str());
  ASSERT_EQ(S->nseq, 2);
  EXPECT_STREQ(S->name[1], "Tree_2");
  EXPECT_STREQ(S->seq[0], "(X:1,(Y:1,Z:1):1);\n");
  EXPECT_STREQ(S->seq[1], "((A:1,B:1):1,C:1);\n");
  free_sequence(S, -1);
  // The name ends at the semicolon and the rest of the line, without its leading blank, is the
  // comment. A tree may run over several lines, and its breaks are kept.
  const std::string fasta = write_file(">first; a comment\n(A:1,\nB:1);\n>second\n(C:1,D:1);\n");
  S = get_fasta_tree(fasta.c_str(), nullptr);
  ASSERT_EQ(S->nseq, 2);
  EXPECT_STREQ(S->name[0], "first");
  EXPECT_STREQ(S->seq_comment[0], "a comment");
  EXPECT_STREQ(S->seq[0], "(A:1,\nB:1);\n");
  free_sequence(S, -1);
}

TEST(SplitCounts, TreeOfTheSplitCounts) {
  // {D,E} and {A,B,C} are counted in two trees of three, {C,E} in one; the
  // root's sides are no split, so A and B join at distance 100 (the first
  // pair of the tie). A node's bootstrap holds its distance.
  Sequence *L = tree_list({"((A:1,B:1):1,(C:1,(D:1,E:1):1):1);", "((A:1,B:1):1,(C:1,(D:1,E:1):1):1);",
                           "((A:1,B:1):1,(D:1,(C:1,E:1):1):1);"});
  // Both streams are captured, and both must be fetched before the next capture, since gtest
  // allows one capture per stream at a time.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  tnode *T = split2tree(nullptr, L, nullptr);
  const std::string out = testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  ASSERT_NE(T, nullptr);
  EXPECT_NE(out.find("#ORDER"), std::string::npos) << out;
  // {D,E} is in 2 of 3 trees, which gives a distance of 33 and a branch of 0.67. For A and B no
  // split is counted, so the distance is 100 and the branch 0.
  EXPECT_EQ(newick(T),
            "(((A:1.00000,B:1.00000) 100:0.00000,C:1.00000) 33:0.67000,(D:1.00000,E:1.00000) 33:0.67000)");
  free_tree(T);
  // A filter that no tree holds leaves no split and no tree.
  const std::string group = write_file(">A\nA\n>C\nC\n");
  const std::string param = "_FILTER_" + group + "__";
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(split2tree(nullptr, L, param.c_str()), nullptr);
  testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  free_sequence(L, -1);
}

/* Collapsing */

TEST(Collapse, PatternsAndGroups) {
  Tree T("((a-1:1,b-1:1):1,(c-1-1:1,d-2:1):1);");
  // a-1 and b-1 both hold the pattern once and are the whole of one node. That node becomes a leaf
  // named after the pattern and keeps its length of 1.
  collapse_tree(T.t, nullptr, "-1");
  EXPECT_EQ(newick(T.t), "(-1:1.00000,(c-1-1:1.00000,d-2:1.00000):1.00000)")
      << "a name holding the pattern twice does not match";
  Tree U(four);
  // The first word is the name of the new leaf, and the others are the leaves it replaces.
  char *group[] = {const_cast<char *>("AB"), const_cast<char *>("A"), const_cast<char *>("B")};
  tree2collapsed_tree(U.t, 3, group);
  EXPECT_EQ(newick(U.t), "(AB:3.00000,(D:4.00000,E:5.00000):6.00000)");
  Tree V(four);
  // A single word is taken as a file of groups, with the new name after the > sign. This group
  // covers all leaves, so the top becomes the leaf.
  const std::string file = write_file(">ALL A B D E\n");
  char *words[] = {const_cast<char *>(file.c_str())};
  tree2collapsed_tree(V.t, 1, words);
  EXPECT_TRUE(V.t->leaf);
  EXPECT_STREQ(V.t->name, "ALL");
}

}  // namespace
