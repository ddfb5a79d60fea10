// Progressive alignment along a guide tree and master-sequence merges: the
// alignments keep every sequence, forked merges give the rows of the serial
// run whatever the number of processors, failing children end the run, and
// the outside-aligner walk gives the tree order and the split groups.
#include "msa/tree_aln.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "matrix_run.h"
#include "msa/forked_subtrees.h"
#include "msa/master_pair.h"
#include "msa/pair_dispatch.h"
#include "trees/guide_tree.h"
#include "trees/newick_trees.h"
#include "trees/tree_nodes.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "system/environment.h"
#include "base/errors.h"
#include "base/memory.h"
#include "base/residues.h"
#include "records/sequence.h"
#include "records/small_records.h"
#include "records/tests/test_util.h"
#include "system/tmp_files.h"

using zvt::slurp;
using zvt::ungapped;

namespace {

// Sequences that descend from one ancestor by substitutions and indels.
zvt::Rows family(int n, int len, unsigned seed) { return zvt::descendants(n, len, seed, 4, 8, 25); }

// A matrix-scored run (log in a file) with a guide tree by neighbour
// joining on identities, written to tree_file.
struct Progressive_run : zvmsa::Matrix_run {
  Tree_node_lists T = nullptr;
  std::string tree_file;
  Progressive_run(const zvt::Rows &rows, const char *dp_mode, const char *multi_core)
      : Matrix_run(rows, dp_mode, true) {
    snprintf(CL->multi_core, sizeof CL->multi_core, "%s", multi_core);
    tree_file = vtmpnam(nullptr);
    snprintf(CL->distance_matrix_mode, sizeof CL->distance_matrix_mode, "no");
    if (rows.size() > 2) {
      T = make_nj_tree(A, nullptr, -10, -1, nullptr, A->name, A->nseq, tree_file.c_str());
    } else {
      std::ofstream(tree_file) << "(" << rows[0].first << ":0.1," << rows[1].first << ":0.1);\n";
      T = read_tree(tree_file.c_str(), nullptr, S->nseq, S->name);
    }
  }
  ~Progressive_run() { free_read_tree(T); }
  tnode *root() { return T[3][0]; }
  tnode **align() { return tree_aln(root()->left, root()->right, A, S->nseq, CL); }
};

struct Child_result {
  std::vector<std::string> rows, order;
  std::string log;
};

// Runs a progressive alignment in a child that sees nproc processors (the
// processor count is read once per process) and returns its rows.
Child_result align_in_child(const zvt::Rows &rows, int nproc, const char *dp_mode, const char *multi_core,
                            int master = 0) {
  std::string out = vtmpnam(nullptr);
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("NUMBER_OF_PROCESSORS_4_ZORVAK", std::to_string(nproc).c_str(), 1);
    setenv("MASTER_PROFILE", std::to_string(master).c_str(), 1);
    Progressive_run r(rows, dp_mode, multi_core);
    r.align();
    std::ofstream o(out);
    for (int i = 0; i < r.A->nseq; i++) o << r.A->seq_al[i] << "\n";
    o << "#\n";
    for (int i = 0; i < r.A->nseq; i++) o << r.A->tree_order[i] << "\n";
    o << "#\n" << r.log_text();
    o.close();
    _exit(o ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  Child_result res;
  std::istringstream in(slurp(out));
  std::string line;
  int part = 0;
  while (std::getline(in, line)) {
    if (part < 2 && line == "#") {
      part++;
      continue;
    }
    if (part == 0) res.rows.push_back(line);
    else if (part == 1) res.order.push_back(line);
    else res.log += line + "\n";
  }
  remove(out.c_str());
  return res;
}

void expect_alignment_of(const Child_result &r, const zvt::Rows &rows) {
  ASSERT_EQ(r.rows.size(), rows.size());
  for (size_t i = 0; i < rows.size(); i++) {
    EXPECT_EQ(r.rows[i].size(), r.rows[0].size());
    EXPECT_EQ(ungapped(r.rows[i]), rows[i].second) << i;
  }
}

int count(const std::string &text, const std::string &word) {
  int n = 0;
  for (size_t p = text.find(word); p != std::string::npos; p = text.find(word, p + 1)) n++;
  return n;
}

TEST(TreeAln, TenSequencesSameRowsWhateverTheProcessorCount) {
  const zvt::Rows rows = family(10, 60, 7);
  const Child_result one = align_in_child(rows, 1, "gotoh_pair_wise", "msa");
  expect_alignment_of(one, rows);
  EXPECT_EQ(count(one.log, "[Forked]"), 0);
  EXPECT_EQ(count(one.log, "\tGroup "), 9);
  for (int nproc : {2, 8}) {
    const Child_result many = align_in_child(rows, nproc, "gotoh_pair_wise", "msa");
    EXPECT_EQ(many.rows, one.rows) << nproc;
    EXPECT_EQ(many.order, one.order) << nproc;
    EXPECT_GT(count(many.log, "[Forked]"), 0) << many.log;
  }
  // Without "msa" among the words nothing forks.
  const Child_result plain = align_in_child(rows, 8, "gotoh_pair_wise", "pairwise");
  EXPECT_EQ(count(plain.log, "[Forked]"), 0);
  EXPECT_EQ(plain.rows, one.rows);
}

// The process id on the last progress line (the root's merge).
std::string pid_of_root_merge(const std::string &log) {
  const size_t at = log.rfind("[PID:");
  return at == std::string::npos ? "" : log.substr(at + 5, log.find(']', at) - at - 5);
}

// The library-walking engines align the small subtrees in one-thread
// children first, then the merges above them: the same rows, order and
// progress lines (each merge once) as one process.
TEST(TreeAln, WalkingEngineSubtreesInChildrenGiveTheSerialRows) {
  const zvt::Rows rows = family(40, 50, 13);
  const Child_result one = align_in_child(rows, 1, "linked_pair_wise", "msa");
  expect_alignment_of(one, rows);
  EXPECT_EQ(count(one.log, "\tGroup "), 39);
  for (int nproc : {2, 3, 8}) {
    const Child_result many = align_in_child(rows, nproc, "linked_pair_wise", "msa");
    EXPECT_EQ(many.rows, one.rows) << nproc;
    EXPECT_EQ(many.order, one.order) << nproc;
    EXPECT_EQ(count(many.log, "\tGroup "), 39) << nproc << many.log;
    EXPECT_GT(count(many.log, "[PID:"), count(many.log, "[PID:" + pid_of_root_merge(many.log))) << many.log;
  }
}

// The subtrees handed to the children: disjoint, each of at most cap
// sequences with a parent above cap, together every leaf under a node
// above cap but for the lone leaves, the largest first.
TEST(TreeAln, SubtreesUpToCap) {
  const zvt::Rows rows = family(23, 20, 17);
  Progressive_run r(rows, "gotoh_pair_wise", "");
  recode_tree(r.root(), r.S);
  for (int cap : {1, 2, 5, 23}) {
    const std::vector<tnode *> t = subtrees_up_to(r.root(), cap);
    std::vector<int> seen(rows.size(), 0);
    int covered = 0;
    for (size_t k = 0; k < t.size(); k++) {
      EXPECT_GE(t[k]->nseq, 2) << cap;
      EXPECT_LE(t[k]->nseq, cap);
      if (t[k]->parent) {
        EXPECT_GT(t[k]->parent->nseq, cap);
      }
      if (k) {
        EXPECT_GE(t[k - 1]->nseq, t[k]->nseq);
      }
      for (int i = 0; i < t[k]->nseq; i++) seen[(size_t)t[k]->lseq[i]]++;
      covered += t[k]->nseq;
    }
    for (int v : seen) EXPECT_LE(v, 1) << cap;
    if (cap == 23) {
      EXPECT_EQ(covered, 23);
    }
    if (cap == 1) {
      EXPECT_TRUE(t.empty());
    }
  }
}

TEST(TreeAln, LinearSpaceEngineAndMasterProfileKeepTheSequences) {
  const zvt::Rows rows = family(7, 40, 11);
  const Child_result mm = align_in_child(rows, 8, "myers_miller_pair_wise", "msa");
  expect_alignment_of(mm, rows);
  const Child_result master = align_in_child(rows, 1, "myers_miller_pair_wise", "msa", 1);
  expect_alignment_of(master, rows);
  EXPECT_EQ(align_in_child(rows, 8, "myers_miller_pair_wise", "msa", 1).rows, master.rows);
}

TEST(TreeAln, TwoLeavesMakeOneMergeAndTheGuideTreeFile) {
  const zvt::Rows rows = {{"first", "ACDEFGHIK"}, {"second", "ACDEF"}};
  Progressive_run r(rows, "gotoh_pair_wise", "");
  EXPECT_EQ(slurp(r.tree_file).empty(), false);
  EXPECT_EQ(r.align(), nullptr);
  EXPECT_EQ(count(r.log_text(), "\tGroup "), 1);
  EXPECT_EQ(count(r.log_text(), "\n\tGroup    3: [Group    2 (   1 seq)] with [Group    1 (   1 seq)]"), 1)
      << r.log_text();
  EXPECT_STREQ(r.A->seq_al[0], "ACDEFGHIK");
  EXPECT_STREQ(r.A->seq_al[1], "ACDEF----");
  EXPECT_EQ(r.A->len_aln, 9);
  EXPECT_STREQ(r.A->tree_order[0], r.S->name[r.root()->lseq[0]]);
  EXPECT_STREQ(r.A->tree_order[1], r.S->name[r.root()->lseq[1]]);
  EXPECT_EQ(r.root()->score, (float)r.A->score_aln);
}

TEST(TreeAln, FiftySequencesStartProgressLinesWithCarriageReturn) {
  for (int n : {49, 50}) {
    const zvt::Rows rows = family(n, 12, 3);
    Progressive_run r(rows, "gotoh_pair_wise", "");
    r.align();
    const std::string log = r.log_text();
    EXPECT_EQ(count(log, n >= 50 ? "\r\tGroup " : "\n\tGroup "), n - 1) << n;
  }
}

// The fork table: with three processors (half = 1) only the node of the
// largest key min(nl, nr) x N + max(nl, nr) may fork, and only when its
// smaller child holds two sequences or more.
TEST(TreeAln, ForkFlagGoesToTheLargestBalancedNode) {
  const zvt::Rows rows = family(9, 20, 5);
  std::string out = vtmpnam(nullptr);
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("NUMBER_OF_PROCESSORS_4_ZORVAK", "3", 1);
    Progressive_run r(rows, "gotoh_pair_wise", "msa");
    r.align();
    std::ofstream o(out);
    tnode **list = tree2node_list(r.root(), nullptr);
    for (int k = 0; list[k]; k++)
      if (!list[k]->leaf) o << list[k]->local_flag << " " << list[k]->left->nseq << " " << list[k]->right->nseq << "\n";
    vfree(list);
    o.close();
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::istringstream in(slurp(out));
  remove(out.c_str());
  int flag, nl, nr, flagged = 0, best_key = -1, best_lo = 0, flagged_key = -1;
  while (in >> flag >> nl >> nr) {
    const int lo = std::min(nl, nr), key = lo * 9 + std::max(nl, nr);
    if (key > best_key) best_key = key, best_lo = lo;
    if (flag) flagged++, flagged_key = key;
  }
  EXPECT_EQ(flagged, best_lo > 1 ? 1 : 0);
  if (flagged) {
    EXPECT_EQ(flagged_key, best_key);
  }
}

// Under the forking engines (eight processors) and under the walking ones
// (two: children aligning subtrees of up to four sequences).
struct Forking_mode {
  const char *dp_mode;
  int nproc;
};
const Forking_mode kForkingModes[] = {{"gotoh_pair_wise", 8}, {"linked_pair_wise", 2}};

// A run whose merges all go through CL->get_dp_cost (the walking engine
// without a library takes the linear-space one).
struct Scored_run : Progressive_run {
  int ***index;  // set aside while the run aligns
  Scored_run(const zvt::Rows &rows, const char *dp_mode) : Progressive_run(rows, dp_mode, "msa") {
    index = CL->residue_index;
    if (strcmp(dp_mode, "linked_pair_wise") == 0) CL->residue_index = nullptr;
  }
  ~Scored_run() { CL->residue_index = index; }
};

TEST(TreeAlnDeathTest, AFailingChildEndsTheRun) {
  const zvt::Rows rows = family(8, 30, 9);
  for (const Forking_mode &m : kForkingModes)
  EXPECT_EXIT(
      {
        setenv("NUMBER_OF_PROCESSORS_4_ZORVAK", std::to_string(m.nproc).c_str(), 1);
        Scored_run r(rows, m.dp_mode);
        // The engine fails in every process but the first.
        static pid_t first;
        first = getpid();
        r.CL->get_dp_cost = [](Alignment *A, int **p1, int n1, int *l1, int c1, int **p2, int n2, int *l2, int c2,
                               Constraint_list *CL) {
          if (getpid() != first) _exit(3);
          return get_dp_cost(A, p1, n1, l1, c1, p2, n2, l2, c2, CL);
        };
        r.align();
      },
      testing::ExitedWithCode(1), "progressive alignment: the child process aligning group .* failed");
}

// One child fails with its own error: the run ends with that error, printed
// once; the sibling that the run ends and every process above the failed
// one end quietly (no crash report, no error of their own).
TEST(TreeAlnDeathTest, AChildsOwnErrorIsReportedOnce) {
  const zvt::Rows rows = family(8, 30, 9);
  for (const Forking_mode &m : kForkingModes)
  EXPECT_EXIT(
      {
        // forks on the usable cores, without the warning of a larger count
        setenv("NUMBER_OF_PROCESSORS_4_ZORVAK", std::to_string(std::min(m.nproc, usable_cores())).c_str(), 1);
        Scored_run r(rows, m.dp_mode);
        static pid_t first;
        first = getpid();
        // fails in a child, in the merges of the row of seq0 only
        r.CL->get_dp_cost = [](Alignment *A, int **p1, int n1, int *l1, int c1, int **p2, int n2, int *l2, int c2,
                               Constraint_list *CL) {
          if (getpid() != first)
            for (int k = 0; k < n1; k++)
              if (!strcmp(A->name[l1[k]], "seq0")) printf_exit(1, stderr, "\ninjected failure [FATAL:%s]\n", "T");
          return get_dp_cost(A, p1, n1, l1, c1, p2, n2, l2, c2, CL);
        };
        r.align();
      },
      testing::ExitedWithCode(1), "^\n--ERROR: injected failure \\[FATAL:T\\]\n$");
}

// Master-sequence merges: members keep the columns their own alignment held
// between master residues; all-gap columns go.
TEST(MasterPair, MembersFollowTheirMasters) {
  Alignment *A = zvt::make_aln({{"a", "AC-DE"}, {"b", "ACKDE"}, {"c", "ACDE"}});
  Sequence *S = zvt::make_seq({{"a", "ACDE"}, {"b", "ACKDE"}, {"c", "ACDE"}});
  A->S = S;
  Constraint_list *CL = declare_constraint_list(S, nullptr, nullptr, 0, nullptr, read_matrice("blosum62mt"));
  CL->pw_parameters_set = 1;
  CL->maximise = 1;
  CL->gop = -10;
  CL->gep = -1;
  CL->evaluate_residue_pair = evaluate_matrix_score;
  snprintf(CL->dp_mode, sizeof CL->dp_mode, "gotoh_pair_wise");
  int *ns = (int *)vcalloc(3, sizeof(int));
  int **ls = declare_int(2, 3);
  ns[0] = 2, ns[1] = 1, ns[2] = 1;
  ls[0][0] = 0, ls[0][1] = 1, ls[0][2] = 0;  // master a
  ls[1][0] = 2, ls[1][1] = 2;
  pair_wise(A, ns, ls, CL);
  EXPECT_STREQ(A->seq_al[0], "AC-DE");
  EXPECT_STREQ(A->seq_al[1], "ACKDE");
  EXPECT_STREQ(A->seq_al[2], "AC-DE");
  EXPECT_EQ(A->len_aln, 5);

  // Master marker -1: an ordinary call.
  strcpy(A->seq_al[0], "ACDE");
  strcpy(A->seq_al[2], "ACDE");
  int *plain = (int *)vcalloc(3, sizeof(int));
  plain[0] = plain[1] = 1, plain[2] = -1;
  int **pl = declare_int(2, 2);
  pl[0][0] = 0, pl[1][0] = 2;
  pair_wise(A, plain, pl, CL);
  EXPECT_STREQ(A->seq_al[2], "ACDE");

  // Compaction keeps a column with any residue.
  strcpy(A->seq_al[0], "A--C");
  strcpy(A->seq_al[1], "A-KC");
  strcpy(A->seq_al[2], "A--C");
  A->len_aln = 4;
  mpw_compact_aln(A, ns, ls);
  EXPECT_STREQ(A->seq_al[0], "A-C");
  EXPECT_STREQ(A->seq_al[1], "AKC");
  EXPECT_STREQ(A->seq_al[2], "A-C");
  vfree(ns);
  vfree(plain);
  free_int(ls, -1);
  free_int(pl, -1);
  free_aln(A);
  free_constraint_list(CL);
  free_sequence(S, -1);
}

TEST(MasterPair, ProfileMasterChosenFromScoresAndReset) {
  setenv("MASTER_PROFILE", "1", 1);
  Sequence *S = zvt::make_seq({{"a", "ACDE"}, {"b", "ACKDE"}, {"c", "ACDE"}, {"d", "WWW"}});
  Alignment *A = zvt::make_aln({{"a", "ACDE"}, {"b", "ACKDE"}, {"c", "ACDE"}, {"d", "WWW"}});
  Constraint_list *CL = declare_constraint_list(S, nullptr, nullptr, 0, nullptr, nullptr);
  Distance_matrix *D = (Distance_matrix *)vcalloc(1, sizeof(Distance_matrix));
  D->score_matrix = declare_int(4, 4);
  D->score_matrix[1][3] = D->score_matrix[3][1] = 700;
  D->score_matrix[0][2] = D->score_matrix[2][0] = 700;  // the later equal pair loses
  CL->distance_matrix = D;
  int *ns = (int *)vcalloc(2, sizeof(int));
  int **ls = declare_int(2, 3);
  ns[0] = 2, ns[1] = 2;
  ls[0][0] = 1, ls[0][1] = 0, ls[1][0] = 3, ls[1][1] = 2;
  ns = set_profile_master(A, ns, ls, CL);
  ASSERT_EQ(read_size_int(ns, sizeof(int)), 3);
  EXPECT_EQ(ns[2], 1);
  EXPECT_EQ(ls[0][2], 1);
  EXPECT_EQ(ls[1][2], 3);
  ls[0][2] = ls[1][2] = -5;
  EXPECT_EQ(set_profile_master(A, ns, ls, CL), ns);  // chosen: unchanged
  EXPECT_EQ(ls[0][2], -5);
  unset_profile_master(A, ns);
  EXPECT_EQ(ns[2], 0);
  // No positive score: the first members stand as masters.
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) D->score_matrix[i][j] = 0;
  set_profile_master(A, ns, ls, CL);
  EXPECT_EQ(ls[0][2], 1);
  EXPECT_EQ(ls[1][2], 3);
  unsetenv("MASTER_PROFILE");
  EXPECT_EQ(set_profile_master(A, ns, ls, CL), ns);
  vfree(ns);
  free_int(ls, -1);
  free_aln(A);
  free_constraint_list(CL);
  free_sequence(S, -1);
}

// The outside-aligner walk: the tree order of the progressive merges and,
// with splits asked for, the top nodes of the groups.
TEST(TreeAln, OutsideAlignerWalkGivesOrderAndSplits) {
  const zvt::Rows rows = {{"a", "ACDE"}, {"b", "ACDE"}, {"c", "WWKL"}, {"d", "WWKL"}};
  Sequence *S = zvt::make_seq(rows);
  Alignment *A = zvt::make_aln(rows);
  Constraint_list *CL = declare_constraint_list(S, nullptr, nullptr, 0, nullptr, nullptr);
  std::string file = vtmpnam(nullptr);
  {
    std::ofstream o(file);
    o << "((a,b),(c,d));\n";
  }
  char *names[] = {S->name[0], S->name[1], S->name[2], S->name[3]};
  Tree_node_lists T = read_tree(file.c_str(), nullptr, 4, names);
  tnode *root = T[3][0];
  CL->split = 1;
  CL->split_nseq_thres = 2;
  tnode **split = tree2ao(root->left, root->right, A, 4, CL);
  EXPECT_STREQ(A->tree_order[0], "a");
  EXPECT_STREQ(A->tree_order[3], "d");
  // Groups of two: (a,b) recorded at b, (c,d) at d.
  EXPECT_EQ(split[0], nullptr);
  EXPECT_EQ(split[2], nullptr);
  ASSERT_NE(split[1], nullptr);
  EXPECT_EQ(split[1]->nseq, 2);
  ASSERT_NE(split[3], nullptr);
  EXPECT_EQ(split[3]->nseq, 2);
  EXPECT_EQ(split_condition(3, 0, CL), 0);
  EXPECT_EQ(split_condition(2, 0, CL), 1);
  free_read_tree(T);
  free_aln(A);
  free_constraint_list(CL);
  free_sequence(S, -1);
}

}  // namespace
