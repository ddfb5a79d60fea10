// Tree-driven strategies: iterative alignment, delayed merges, the
// double-progressive cut and its child runs, the quick and the simple
// progressive alignments. Child runs start this program, which then acts as
// the stand-in of self_stand_in.cpp and logs its arguments.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "alnutil/aln_ungap.h"
#include "library/distance_matrix.h"
#include "matrix_run.h"
#include "msa/child_aln.h"
#include "msa/delayed_aln.h"
#include "msa/dpa_aln.h"
#include "msa/iterative_aln.h"
#include "trees/outside_aligners.h"
#include "msa/pair_dispatch.h"
#include "msa/refinement.h"
#include "trees/newick_trees.h"
#include "records/alignment.h"
#include "base/memory.h"
#include "base/residues.h"
#include "records/sequence.h"
#include "base/strings.h"
#include "records/tests/test_util.h"
#include "system/tmp_files.h"

using zvt::slurp;
using zvt::ungapped;

namespace {

// A lower mutation value gives closer relatives. The rows are named seq0, seq1 and so on, and the
// Newick texts below rely on these names.
zvt::Rows family(int n, int len, unsigned seed, int mutation = 25) {
  return zvt::descendants(n, len, seed, 3, 3, mutation);
}

// The search resumes one character after each hit, so overlapping hits count as well: "aa" is
// found twice in "aaa".
int count(const std::string &text, const std::string &word) {
  int n = 0;
  for (size_t p = text.find(word); p != std::string::npos; p = text.find(word, p + 1)) n++;
  return n;
}

// A matrix-scored run with identity distances; the log goes to a file.
struct Strategy_run : zvmsa::Matrix_run {
  explicit Strategy_run(const zvt::Rows &rows) : Matrix_run(rows, "gotoh_pair_wise", true) {
    // Distances are computed through connected functions, so pair_wise is connected before a
    // strategy asks for a guide tree.
    connect_distance_matrix_engines(pair_wise, nullptr, nullptr, nullptr);
    snprintf(CL->tree_mode, sizeof CL->tree_mode, "nj");
    snprintf(CL->distance_matrix_mode, sizeof CL->distance_matrix_mode, "idscore");
    snprintf(CL->distance_matrix_sim_mode, sizeof CL->distance_matrix_sim_mode, "idmat_sim1");
  }
};

// Child runs are logged to a file of their own for one test.
struct Child_log {
  std::string file = vtmpnam(nullptr);
  // Child processes inherit the environment, so this object must exist before the strategy starts
  // them. The destructor removes the variable again to keep later tests from writing to this file.
  Child_log() { setenv("ZV_CHILD_LOG", file.c_str(), 1); }
  ~Child_log() { unsetenv("ZV_CHILD_LOG"); }
  std::vector<std::string> lines() {
    std::vector<std::string> v;
    std::istringstream in(slurp(file));
    std::string line;
    while (std::getline(in, line)) v.push_back(line);
    return v;
  }
};

TEST(IterativeTreeAln, CyclesRealignOnDistancesOfTheTrimmedAlignment) {
  // A cycle count of 0 still makes one alignment, with one guide tree on the idscore distances. A
  // count of 1 adds a second tree, built on distances taken from the first alignment, and leaves
  // the mode at "aln".
  const zvt::Rows rows = family(6, 50, 3);
  Strategy_run once(rows);
  iterative_tree_aln(once.A, 0, once.CL);
  once.expect_alignment_of(rows);
  EXPECT_STREQ(once.CL->distance_matrix_mode, "idscore");
  EXPECT_EQ(count(once.log_text(), "MAKE GUIDE TREE"), 1);

  Strategy_run twice(rows);
  iterative_tree_aln(twice.A, 1, twice.CL);
  twice.expect_alignment_of(rows);
  EXPECT_STREQ(twice.CL->distance_matrix_mode, "aln");
  // Fatal, because the next line reads through the pointer.
  ASSERT_NE(twice.CL->distance_matrix, nullptr);
  EXPECT_STREQ(twice.CL->distance_matrix->mode, "aln");
  EXPECT_EQ(count(twice.log_text(), "MAKE GUIDE TREE"), 2);
}

TEST(IterativeAln, RealignsEachSequenceOnceWorstFirst) {
  const zvt::Rows rows = family(5, 40, 9);
  Strategy_run r(rows);
  // iterative_aln improves an existing alignment, so one is made first.
  iterative_tree_aln(r.A, 0, r.CL);
  testing::internal::CaptureStderr();
  iterative_aln(r.A, 10, r.CL);
  const std::string err = testing::internal::GetCapturedStderr();
  r.expect_alignment_of(rows);
  // one line per sequence, averages in increasing order
  std::vector<int> averages;
  // After each bracket come two words that must agree and then the average. Reading starts anew at
  // every bracket, so the rest of a line does not matter.
  for (size_t p = err.find('['); p != std::string::npos; p = err.find('[', p + 1)) {
    std::istringstream in(err.substr(p + 1));
    std::string a, b;
    int avg = 0;
    in >> a >> b >> avg;
    EXPECT_EQ(a, b);
    averages.push_back(avg);
  }
  ASSERT_EQ(averages.size(), rows.size()) << err;
  // Equal averages may follow each other; only a decrease is wrong.
  for (size_t i = 1; i < averages.size(); i++) EXPECT_LE(averages[i - 1], averages[i]);
}

TEST(DelayedTreeAln, DissimilarPairIsPostponedThenAlignedAtThresholdZero) {
  // Laid side by side without gaps, these two share no residue in any of their 18 positions, so
  // the first pass has good reason to put the merge off.
  const zvt::Rows rows = {{"a", "MKVLLAGHEWDRTYPLKS"}, {"b", "GGSTNQCCWYRPPAMHFD"}};
  Strategy_run r(rows);
  make_delayed_tree_aln(r.A, 0, r.CL);
  r.expect_alignment_of(rows);
  const std::string log = r.log_text();
  EXPECT_NE(log.find("[Delayed (Sim="), std::string::npos) << log;
  EXPECT_NE(log.find("S-Delayed Group"), std::string::npos) << log;
  // At threshold 0 no similarity is too low, so a postponed group is sure to be merged in the end.
  EXPECT_NE(log.find("[thr=0]"), std::string::npos) << log;
}

TEST(DelayedTreeAln, SimilarFamilyNeedsNoSecondPassMerges) {
  // A mutation value of 5 in place of the default 25 keeps the sequences close enough for every
  // merge to pass at once.
  const zvt::Rows rows = family(5, 40, 4, 5);
  Strategy_run r(rows);
  make_delayed_tree_aln(r.A, 2, r.CL);
  r.expect_alignment_of(rows);
  const std::string log = r.log_text();
  // Two further cycles make three passes, and five sequences need four merges in each: 12 lines.
  EXPECT_EQ(count(log, "F-Group"), 3 * 4) << log;
  EXPECT_EQ(count(log, "S-Delayed"), 0) << log;
  EXPECT_EQ(count(log, "[Delayed"), 0) << log;
}

TEST(DelayedTreeAln, EmptySideIsSkippedWithoutPairwiseCall) {
  const zvt::Rows rows = family(3, 30, 5);
  Strategy_run r(rows);
  const std::string file = vtmpnam(nullptr);
  std::ofstream(file) << "((seq0:0.1,seq1:0.1):0.1,seq2:0.1);\n";
  Tree_node_lists T = read_tree(file.c_str(), nullptr, r.S->nseq, r.S->name);
  tnode *root = T[3][0];
  char **keep = declare_char(2, 101);
  strcpy(keep[0], "seq0");
  strcpy(keep[1], "seq1");
  // Only the two named leaves are marked. seq2 stays unmarked, so its side of the root counts as
  // empty.
  EXPECT_EQ(paint_nodes2aligned(root, keep, 2), 2);
  delayed_tree_aln1(root, r.A, r.CL, 0);
  const std::string log = r.log_text();
  // The root has nothing to align on its right. It logs the skip, while the merge of seq0 and seq1
  // below it goes ahead and marks the left node as aligned.
  EXPECT_EQ(count(log, "-->Skipped"), 1) << log;
  EXPECT_EQ(root->left->aligned, 1);
  EXPECT_EQ(root->right->aligned, 0);
  int n = 0, list[3];
  node2seq_list(root, &n, list);
  EXPECT_EQ(n, 2);  // the merged left pair only
  free_char(keep, -1);
  free_read_tree(T);
}

// The guide tree of a run read from a Newick text (freed with the run).
struct Read_tree {
  Tree_node_lists T;
  explicit Read_tree(const std::string &newick, Sequence *S) {
    const std::string file = vtmpnam(nullptr);
    std::ofstream(file) << newick << "\n";
    T = read_tree(file.c_str(), nullptr, S->nseq, S->name);
  }
  // The nodes belong to this object, so pointers from root() are valid only while it lives.
  ~Read_tree() { free_read_tree(T); }
  tnode *root() { return T[3][0]; }
};

TEST(DelayedTreeAlnModes, FirstPassThenSecondPassesAtFallingThresholds) {
  // a and c differ in one residue of 18, whereas b is unrelated to both. The pair a, c therefore
  // merges in the first pass and b is the one postponed.
  const zvt::Rows rows = {{"a", "MKVLLAGHEWDRTYPLKS"}, {"b", "GGSTNQCCWYRPPAMHFD"}, {"c", "MKVLLAGHEWERTYPLKS"}};
  for (const bool falling : {false, true}) {
    SCOPED_TRACE(falling ? "mode 2" : "mode 1");
    Strategy_run r(rows);
    Read_tree t("((a:0.1,c:0.1):0.1,b:0.1);", r.S);
    (falling ? delayed_tree_aln_mode2 : delayed_tree_aln_mode1)(t.root()->left, t.root()->right, r.A, 3, r.CL);
    // The mode functions are called directly on the two sides of the root, so the test sets the
    // number of rows before checking them.
    r.A->nseq = 3;
    r.expect_alignment_of(rows);
    const std::string log = r.log_text();
    EXPECT_EQ(count(log, "[Delayed (Sim="), 1) << log;
    EXPECT_EQ(count(log, "[thr="), 1) << log;
    // mode 2 tries the postponed sequence at 40, 30, 20, 10 and 0 until it passes
    const int further = count(log, "[Further Delayed]");
    // Each attempt logs one group line. All but the last are delayed again, so there is one line
    // more than there are delays.
    EXPECT_EQ(count(log, "S-Delayed Group"), further + 1) << log;
    // Threshold 0 is the fifth step, reached only after the attempts at 40, 30, 20 and 10 have all
    // failed.
    if (falling) EXPECT_EQ(count(log, "[thr=0]"), further == 4) << log;
    else EXPECT_EQ(count(log, "[thr=0]"), 1) << log;
  }
}

TEST(ProfileTreeAln, PostponedGroupsAreChainedBehindTheAlignment) {
  const zvt::Rows rows = {{"a", "MKVLLAGHEWDRTYPLKS"}, {"b", "GGSTNQCCWYRPPAMHFD"}, {"c", "MKVLLAGHEWERTYPLKS"}};
  Strategy_run r(rows);
  Read_tree t("((a:0.1,c:0.1):0.1,b:0.1);", r.S);
  // A null list marks every leaf. A list that is given but holds no names marks none, which the
  // death test below uses.
  paint_nodes2aligned(t.root(), nullptr, 0);
  t.root()->nseq = 3;
  profile_tree_aln(t.root(), r.A, r.CL, 50);
  const std::string log = r.log_text();
  // Three leaves make two merge steps, a with c and then the root, and the postponed one is logged
  // too.
  EXPECT_EQ(count(log, "\n\tGroup "), 2) << log;
  // b is postponed at the root; the pair a, c stands there
  Alignment *b = r.A->next;
  // The chain starts behind r.A: first b, put off at the root, then the finished pair. The fatal
  // checks guard the reads that follow.
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->nseq, 1);
  EXPECT_STREQ(b->name[0], "b");
  EXPECT_EQ(ungapped(b->seq_al[0]), rows[1].second);
  Alignment *ac = b->next;
  ASSERT_NE(ac, nullptr);
  ASSERT_EQ(ac->nseq, 2);
  EXPECT_STREQ(ac->name[0], "a");
  EXPECT_STREQ(ac->name[1], "c");
  EXPECT_EQ(strlen(ac->seq_al[0]), strlen(ac->seq_al[1]));
  EXPECT_EQ(ac->next, nullptr);
}

TEST(ProfileTreeAlnDeathTest, NothingToChainEndsTheRun) {
  const zvt::Rows rows = family(3, 20, 8);
  Strategy_run r(rows);
  Read_tree t("((seq0:0.1,seq1:0.1):0.1,seq2:0.1);", r.S);
  char **none = declare_char(1, 101);
  paint_nodes2aligned(t.root(), none, 0);
  // With no leaf marked there is no group to put in the chain, and the run exits with status 1.
  // That happens in a child process, so the list is still freed here.
  EXPECT_EXIT(profile_tree_aln(t.root(), r.A, r.CL, 50), testing::ExitedWithCode(1), "Error: Empty group");
  free_char(none, -1);
}

TEST(DelayedTreeMarks, CollectionThroughTheParentAndClearing) {
  const zvt::Rows rows = family(4, 20, 8);
  Strategy_run r(rows);
  Read_tree t("((seq0:0.1,seq1:0.1):0.1,(seq2:0.1,seq3:0.1):0.1);", r.S);
  tnode *root = t.root();
  paint_nodes2aligned(root, nullptr, 0);
  // No merge runs in this test, so the two inner nodes are marked by hand, as a merge would leave
  // them.
  for (tnode *n : {root->left, root->right}) n->aligned = 1;
  int n = 0, list[4];
  // The walk starts at the leaf seq1 and climbs: the leaf itself, then its sibling 0, then the
  // other side of the root with 2 and 3.
  node2seq_list2(root->left->right, &n, list);
  ASSERT_EQ(n, 4);
  EXPECT_EQ(std::vector<int>(list, list + 4), (std::vector<int>{1, 0, 2, 3}));
  // The right side has three visited nodes, the inner one and its two leaves. Clearing them first
  // leaves four of the seven for the next call, and a repeated call finds none.
  EXPECT_EQ(reset_visited_nodes2(root->right), 3);
  EXPECT_EQ(reset_visited_nodes(root->left->left), 4);  // the root and the left side
  EXPECT_EQ(reset_visited_nodes(root->left->left), 0);
}

TEST(DelayedPairWise, RealignsOnTheMostSimilarRowsAndClearsTheMasks) {
  const zvt::Rows rows = family(6, 40, 12);
  Strategy_run r(rows);
  iterative_tree_aln(r.A, 0, r.CL);
  // split the finished alignment into two groups of three and realign them
  int *ns = (int *)vcalloc(2, sizeof(int));
  int **ls = declare_int(2, 3);
  ns[0] = ns[1] = 3;
  for (int i = 0; i < 3; i++) ls[0][i] = i, ls[1][i] = i + 3;
  // Columns that hold only gaps within one group are removed, so the two groups no longer share
  // their columns and have to be aligned again.
  ungap_sub_aln(r.A, 3, ls[0]);
  ungap_sub_aln(r.A, 3, ls[1]);
  const int score = delayed_pair_wise(r.A, ns, ls, r.CL);
  EXPECT_GT(score, 0);
  // The stored length is refreshed from the new rows before the check.
  r.A->len_aln = (int)strlen(r.A->seq_al[0]);
  r.expect_alignment_of(rows);
  // Column 4 of order carries the mask during the realignment and must be back at 0 for whatever
  // uses the alignment next.
  for (int i = 0; i < 6; i++) EXPECT_EQ(r.A->order[i][4], 0) << i;
  vfree(ns);
  free_int(ls, -1);
}

// Two k-means classes of the gap patterns (which need more than 110
// columns) realigned against each other.
TEST(RealignKmeans, TwoClassesRealignedThroughMasters) {
  zvt::Rows rows = family(4, 130, 31);
  // The second family is generated separately and is shorter, which gives the gap patterns two
  // classes to find. The prefix keeps its names apart from those of the first.
  for (const auto &r : family(3, 120, 32)) rows.emplace_back("other" + r.first, r.second);
  Strategy_run r(rows);
  iterative_tree_aln(r.A, 0, r.CL);
  ASSERT_GT(r.A->len_aln, 110);
  testing::internal::CaptureStderr();
  realign_kmeans(r.A, r.CL);
  const std::string err = testing::internal::GetCapturedStderr();
  r.A->len_aln = (int)strlen(r.A->seq_al[0]);
  r.expect_alignment_of(rows);
  EXPECT_NE(err.find("LEN="), std::string::npos) << err;
}

TEST(DpaCut, ThresholdsCountsAndGroupFiles) {
  const zvt::Rows rows = family(4, 30, 6);
  Strategy_run r(rows);
  const std::string file = vtmpnam(nullptr);
  std::ofstream(file) << "((seq0:0.1,seq1:0.1):0.1,(seq2:0.1,seq3:0.1):0.1);\n";
  Tree_node_lists T = read_tree(file.c_str(), nullptr, r.S->nseq, r.S->name);
  tnode *root = T[3][0];
  // Scores are set by hand so that each threshold below cuts the tree at a known place.
  root->score = 10;
  root->left->score = 90;
  root->right->score = 40;
  EXPECT_EQ(count_threshold_nodes(r.A, root->left->left, 100), 1);  // a leaf
  EXPECT_EQ(count_threshold_nodes(r.A, root, 95), 4);
  // At 50 the left node (90) stays whole and the right one (40) is split into its leaves: 1 + 2 =
  // 3 groups. At 95 both are split, giving 4, and at 30 neither is, giving 2.
  EXPECT_EQ(count_threshold_nodes(r.A, root, 50), 3);
  EXPECT_EQ(count_threshold_nodes(r.A, root, 30), 2);
  EXPECT_EQ(dpa_threshold(r.A, root, 15), 100);  // fewer sequences than groups
  // At 50 there are still three groups. The right node joins at its own score of 40, which leaves
  // two, fewer than the three asked for.
  EXPECT_EQ(dpa_threshold(r.A, root, 3), 40);
  EXPECT_EQ(dpa_threshold(r.A, root, 1), 0);  // never below 0: one group
  // The result is one string of file names separated by blanks, one file per group in tree order:
  // seq0 with seq1, then seq2, then seq3.
  char *list = split_nodes_idmax(r.A, root, 50, nullptr);
  std::istringstream in(list);
  std::vector<std::string> files;
  for (std::string w; in >> w;) files.push_back(w);
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(slurp(files[0]), ">seq0\n" + rows[0].second + "\n>seq1\n" + rows[1].second + "\n");
  EXPECT_EQ(slurp(files[2]), ">seq3\n" + rows[3].second + "\n");
  vfree(list);
  // collapsed counts
  EXPECT_EQ(node2nleaf(root), 4);
  // A nonzero nleaf replaces the count of the subtree: 1 for the left side plus 2 leaves on the
  // right gives 3. It is set back to 0 afterwards so that the node is counted normally again.
  root->left->nleaf = 1;
  EXPECT_EQ(node2nleaf(root), 3);
  root->left->nleaf = 0;
  free_read_tree(T);
}

TEST(DpaAln, TwentyLeavesOrFewerMakeOneChildRunOnTheRoot) {
  const zvt::Rows rows = family(8, 30, 8);
  Strategy_run r(rows);
  Child_log children;
  dpa_aln(r.A, r.CL);
  const std::vector<std::string> runs = children.lines();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(count(runs[0], "-profile "), 1);
  EXPECT_NE(runs[0].find("-dp_mode gotoh_pair_wise_lgp -msa_mode iterative_tree_aln"), std::string::npos);
  EXPECT_NE(runs[0].find(" -quiet"), std::string::npos);
  r.expect_alignment_of(rows);
}

TEST(DpaAln, LargerTreesAreAlignedInSeveralRuns) {
  const zvt::Rows rows = family(24, 20, 12);
  Strategy_run r(rows);
  Child_log children;
  dpa_aln(r.A, r.CL);
  // 24 leaves are over the limit of 20, so part of the tree is aligned in a run of its own before
  // the final one.
  EXPECT_GE(children.lines().size(), 2u);
  r.expect_alignment_of(rows);
}

TEST(NewDpaAln, OneProfileRunOfAtMostFourteenGroups) {
  const zvt::Rows rows = family(16, 20, 13);
  Strategy_run r(rows);
  Child_log children;
  new_dpa_aln(r.A, r.CL);
  const std::vector<std::string> runs = children.lines();
  ASSERT_EQ(runs.size(), 1u);
  std::istringstream in(runs[0]);
  // The first word of the logged line is the program. The words after it, up to the first option,
  // are the group files.
  int files = 0;
  std::string w;
  in >> w;
  while (in >> w && w[0] != '-') files++;
  EXPECT_GE(files, 1);
  EXPECT_LE(files, 14);
  r.expect_alignment_of(rows);
}

TEST(SeqToAlnGroup, GroupsChainedBehindTheAlignment) {
  const zvt::Rows rows = family(6, 30, 14);
  Strategy_run r(rows);
  seq2aln_group(r.A, 3, r.CL);
  int groups = 0, members = 0;
  for (Alignment *G = r.A->next; G; G = G->next, groups++) members += G->nseq;
  EXPECT_GE(groups, 1);
  // The number asked for is an upper bound that is not reached: asking for 3 gives one or two
  // groups, which together still hold all six sequences.
  EXPECT_LT(groups, 3);
  EXPECT_EQ(members, 6);
  const std::string log = r.log_text();
  EXPECT_NE(log.find("##### DPA ##### Finished"), std::string::npos);
  for (Alignment *G = r.A->next; G;) {
    Alignment *next = G->next;
    // Each group is unlinked before it is freed, with its successor already saved, so the loop
    // frees exactly one alignment at a time.
    G->next = nullptr;
    free_aln(G);
    G = next;
  }
  // The link would otherwise point to freed memory when r is destroyed.
  r.A->next = nullptr;
}

TEST(VeryFastAln, OneQuickChildRunReadBack) {
  const zvt::Rows rows = family(4, 25, 15);
  Strategy_run r(rows);
  Child_log children;
  testing::internal::CaptureStderr();
  Alignment *B = very_fast_aln(r.A, 4, nullptr);
  const std::string err = testing::internal::GetCapturedStderr();
  // The rows are read back into the alignment passed in, and the same pointer is returned.
  EXPECT_EQ(B, r.A);
  EXPECT_NE(err.find("[Computation of an Approximate MSA...]\n"), std::string::npos) << err;
  const std::vector<std::string> runs = children.lines();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_NE(runs[0].find("-special_mode quickaln"), std::string::npos);
  EXPECT_NE(runs[0].find("-outorder=input"), std::string::npos);
  EXPECT_NE(runs[0].find("-newtree="), std::string::npos);  // its tree stays out of the working folder
  r.expect_alignment_of(rows);
}

TEST(VeryFastAlnDeathTest, FailedChildRunEndsTheRun) {
  const zvt::Rows rows = family(3, 20, 16);
  // The whole run is built inside the statement, which executes in a child process. The failure
  // switch is therefore never set in this process and needs no reset.
  EXPECT_EXIT(
      {
        Strategy_run r(rows);
        setenv("ZV_CHILD_FAIL", "1", 1);
        very_fast_aln(r.A, 3, r.CL);
      },
      testing::ExitedWithCode(1), "Could not run .*-special_mode quickaln");
}

TEST(QuickAln, ChildRunInTheQuickModeRefillsTheAlignment) {
  const zvt::Rows rows = family(4, 25, 18);
  Strategy_run r(rows);
  Child_log children;
  Alignment *B = compute_zorvak_aln_quick(r.A, r.CL);
  ASSERT_EQ(B, r.A);
  const std::vector<std::string> runs = children.lines();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].find("-very_fast"), std::string::npos) << runs[0];  // no such option
  EXPECT_NE(runs[0].find("-special_mode quickaln"), std::string::npos) << runs[0];
  EXPECT_NE(runs[0].find("-newtree "), std::string::npos) << runs[0];
  r.expect_alignment_of(rows);
  // Unlike in the death test, the switch is set in this process here and has to be removed again,
  // or later child runs would fail too.
  setenv("ZV_CHILD_FAIL", "1", 1);
  EXPECT_EQ(compute_zorvak_aln_quick(r.A, r.CL), nullptr);  // a failed run gives no alignment
  unsetenv("ZV_CHILD_FAIL");
}

TEST(SimpleProgressiveAln, PrivateListAndTreeOrder) {
  const zvt::Rows rows = family(5, 30, 17);
  Sequence *S = zvt::make_seq(rows);
  // This test has no Strategy_run, so it connects the pairwise function itself before the guide
  // tree is computed.
  connect_distance_matrix_engines(pair_wise, nullptr, nullptr, nullptr);
  testing::internal::CaptureStderr();
  Alignment *A = simple_progressive_aln(S, nullptr, nullptr, "pam250mt");
  EXPECT_NE(testing::internal::GetCapturedStderr().find("MAKE GUIDE TREE"), std::string::npos);
  ASSERT_EQ(A->nseq, 5);
  for (int i = 0; i < 5; i++) {
    EXPECT_EQ((int)strlen(A->seq_al[i]), A->len_aln);
    EXPECT_STREQ(A->name[i], A->tree_order[i]);
    // Rows come out in tree order, not input order, so the name is used to find which input
    // sequence a row must match.
    const int s = name_is_in_list(A->name[i], S->name, S->nseq, 100);
    ASSERT_GE(s, 0);
    EXPECT_EQ(ungapped(A->seq_al[i]), rows[(size_t)s].second);
  }
  free_aln(A);
  free_sequence(S, -1);
}

}  // namespace
