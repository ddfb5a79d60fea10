/*
 * Tests neighbour joining on small distance tables and the guide tree driver on small sequence
 * sets. The joining tests send a table through guide_tree_by_engine or dist2nj_tree and check the
 * exact Newick text, or the topology by a Robinson-Foulds distance of 0 to another tree. The
 * driver tests build a Tree_run, set modes on its constraint list and call make_tree, reading
 * messages back from an in-memory log. Before a tree of three or more sequences is built there, a
 * distance record must be cached or the distance mode set to "no", since mode ktup ends the run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "library/distance_matrix.h"
#include "trees/guide_tree.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "library/constraint_list.h"
#include "system/environment.h"
#include "records/sequence.h"
#include "records/small_records.h"
#include "tree_test_util.h"

namespace {
using namespace zvtree;

// The names s0, s1 and so on are also the leaf names random_tree writes, so computed and true
// trees can be compared by name.
std::vector<std::string> numbered(int n) {
  std::vector<std::string> v;
  for (int a = 0; a < n; a++) v.push_back("s" + std::to_string(a));
  return v;
}

// A 1-based table of fractions from a 0-based table.
double **one_based(const std::vector<std::vector<double>> &d) {
  // Row 0 and column 0 stay unused. The diagonal is set to 0 whatever the input holds, and the
  // caller frees the table with free_double.
  int n = (int)d.size();
  double **t = declare_double(n + 1, n + 1);
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) t[i + 1][j + 1] = i == j ? 0 : d[i][j];
  return t;
}

// The Newick text of one engine (1 slow, 2 fast) on a table of fractions.
std::string engine_text(const std::vector<std::vector<double>> &d, int engine) {
  int n = (int)d.size();
  double **t = one_based(d);
  char **names = names_of(numbered(n));
  // The engine writes its tree to a file rather than returning it, so an empty temporary file is
  // made first and read back at the end.
  std::string file = write_file("");
  guide_tree_by_engine(file.c_str(), t, names, n, engine);
  free_double(t, -1);
  free_char(names, -1);
  return read_file(file);
}

// The table is symmetric with a zero diagonal. Continuous random values make ties practically
// absent, which the comparison of the two engines needs, as a tie could be broken differently by
// each. The same seed gives the same table.
std::vector<std::vector<double>> random_table(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0.05, 0.95);
  std::vector<std::vector<double>> d((size_t)n, std::vector<double>((size_t)n));
  for (int i = 0; i < n; i++)
    for (int j = i + 1; j < n; j++) d[i][j] = d[j][i] = u(rng);
  return d;
}

// A random rooted binary tree with lengths in [0.02, 1] and its leaf distances.
struct Random_tree {
  std::string newick;
  // dist[i][j] is the path length between leaves "s<i>" and "s<j>", at full precision, while the
  // lengths in newick are rounded to six decimals.
  std::vector<std::vector<double>> dist;
};

// Starts with one part per leaf and joins two random parts under a new node until one is left.
// Each part carries its Newick text and the depth of its leaves below its top, so the leaf
// distances can be filled in during the joins without walking the finished tree.
Random_tree random_tree(int n, std::mt19937 &rng) {
  std::uniform_real_distribution<double> len(0.02, 1.0);
  struct Part {
    std::string text;
    std::vector<std::pair<int, double>> depth;  // leaf, distance to the part's top
  };
  std::vector<Part> parts;
  for (int a = 0; a < n; a++) parts.push_back({"s" + std::to_string(a), {{a, 0.0}}});
  Random_tree out;
  out.dist.assign((size_t)n, std::vector<double>((size_t)n, 0));
  while (parts.size() > 1) {
    std::uniform_int_distribution<size_t> pick(0, parts.size() - 1);
    // Drawing again until the indices differ ends because the loop runs with at least two parts.
    size_t i = pick(rng), j = pick(rng);
    while (j == i) j = pick(rng);
    double li = len(rng), lj = len(rng);
    Part m;
    char buf[64];
    snprintf(buf, sizeof buf, ":%.6f", li);
    m.text = "(" + parts[i].text + buf;
    snprintf(buf, sizeof buf, ":%.6f", lj);
    m.text += "," + parts[j].text + buf + ")";
    // Two leaves first share a part at this join, so their distance is settled here and not
    // touched again. With depths 0.3 and 0.4 and new branches 0.2 and 0.1 it is 0.3 + 0.2 + 0.4 +
    // 0.1 = 1.0.
    for (auto &x : parts[i].depth)
      for (auto &y : parts[j].depth)
        out.dist[x.first][y.first] = out.dist[y.first][x.first] = x.second + li + y.second + lj;
    // Depths are measured to the new top, so each side grows by its own new branch.
    for (auto &x : parts[i].depth) m.depth.push_back({x.first, x.second + li});
    for (auto &y : parts[j].depth) m.depth.push_back({y.first, y.second + lj});
    // The larger index is erased first; erasing the smaller one first would shift the other part
    // down by one. For i = 1 and j = 3 the swap makes the order 3, then 1.
    if (i < j) std::swap(i, j);
    parts.erase(parts.begin() + (long)i);
    parts.erase(parts.begin() + (long)j);
    parts.push_back(m);
  }
  out.newick = parts[0].text + ";";
  return out;
}

TEST(NeighbourJoining, ThreeSequencesGiveOnlyTheTrichotomy) {
  std::string text = engine_text({{0, 0.3, 0.4}, {0.3, 0, 0.5}, {0.4, 0.5, 0}}, 1);
  // Three distances fix the three branches: s0 gets (0.3 + 0.4 - 0.5) / 2 = 0.1, s1 then 0.3 - 0.1
  // = 0.2 and s2 0.4 - 0.1 = 0.3.
  EXPECT_EQ(text, "(\ns0:0.10000,\ns1:0.20000,\ns2:0.30000);\n");
}

TEST(NeighbourJoining, MergedGroupsAreWrittenAsNestedSubtrees) {
  // s0 and s1 hang together on a star of s2, s3 and s4; all values are dyadic,
  // so the four-node tie of the last merge keeps the first pair scanned.
  double a = 0.25, b = 0.875, c = 0.5;
  // The expected lengths follow from the table: s0 and s1 take 0.25 / 2 = 0.125 each, s2 to s4
  // take 0.5 / 2 = 0.25, and the branch above the pair is 0.875 - 0.125 - 0.25 = 0.5. The star has
  // no further inner branch, so the extra join shows a length of 0.
  std::vector<std::vector<double>> d = {
      {0, a, b, b, b}, {a, 0, b, b, b}, {b, b, 0, c, c}, {b, b, c, 0, c}, {b, b, c, c, 0}};
  for (int engine : {1, 2})
    EXPECT_EQ(engine_text(d, engine),
              "(\n(\n(\ns0:0.12500,\ns1:0.12500)\n:0.50000,\ns2:0.25000)\n:0.00000,\ns3:0.25000,\ns4:0.25000);\n")
        << engine;
}

TEST(NeighbourJoining, LengthsBelowATenThousandthAreZero) {
  // The branch of s0 comes to (0.30004 + 0.40004 - 0.7) / 2 = 0.00004, which is under the limit
  // and printed as zero.
  EXPECT_EQ(engine_text({{0, 0.30004, 0.40004}, {0.30004, 0, 0.7}, {0.40004, 0.7, 0}}, 1),
            "(\ns0:0.00000,\ns1:0.30000,\ns2:0.40000);\n");
}

TEST(NeighbourJoining, AZeroDistanceKeepsBothLeavesOfThePair) {
  std::vector<std::vector<double>> d(5, std::vector<double>(5, 50));
  // One pair at distance 0 with all other distances at 50 must still give five leaves, with s0 and
  // s1 side by side.
  d[0][1] = d[1][0] = 0;
  double **t = declare_double(5, 5);
  for (int i = 0; i < 5; i++)
    for (int j = 0; j < 5; j++) t[i][j] = d[i][j];
  char **names = names_of(numbered(5));
  // Unlike the engines, dist2nj_tree takes a 0-based table. It returns node lists whose entry
  // T[3][0] is read as the root, and free_read_tree releases them.
  Tree_node_lists T = dist2nj_tree(t, names, 5, nullptr);
  EXPECT_EQ(leaf_set(T[3][0]).size(), 5u);
  tnode *truth = newick_string2tree("((s0,s1),s2,s3,s4);");
  EXPECT_EQ(robinson_foulds(truth, T[3][0]), 0u);
  free_tree(truth);
  free_read_tree(T);
  free_char(names, -1);
  free_double(t, -1);
}

TEST(NeighbourJoining, NegativeLengthsArePrintedAsTheyAre) {
  // d(s0,s1) larger than the detour through s2 makes s2's branch negative.
  std::string text = engine_text({{0, 1.0, 0.2}, {1.0, 0, 0.2}, {0.2, 0.2, 0}}, 1);
  // s0 and s1 get (1.0 + 0.2 - 0.2) / 2 = 0.5 each, which leaves 0.2 - 0.5 = -0.3 for s2.
  EXPECT_EQ(text, "(\ns0:0.50000,\ns1:0.50000,\ns2:-0.30000);\n");
}

TEST(NeighbourJoining, SlowAndFastAgreeOnTieFreeData) {
  for (int n : {99, 100}) {
    auto d = random_table(n, 1234u + (unsigned)n);
    tnode *slow = newick_string2tree(engine_text(d, 1).c_str());
    tnode *fast = newick_string2tree(engine_text(d, 2).c_str());
    EXPECT_EQ(robinson_foulds(slow, fast), 0u) << n;
    // The leaf count is checked as well, since two trees that had lost the same leaves could still
    // agree with each other.
    EXPECT_EQ(leaf_set(slow).size(), (size_t)n);
    free_tree(slow);
    free_tree(fast);
  }
}

// Neighbour joining is known to return the true tree when the distances are exact path lengths on
// it. Twenty random trees of 5 to 60 leaves check this for dist2nj_tree and for the fast engine;
// the fixed seed makes a failure repeatable, and the first check prints the tree concerned.
TEST(NeighbourJoining, RecoversTheTopologyOfAdditiveDistances) {
  std::mt19937 rng(20240607);
  std::uniform_int_distribution<int> size(5, 60);
  for (int t = 0; t < 20; t++) {
    int n = size(rng);
    Random_tree rt = random_tree(n, rng);
    tnode *truth = newick_string2tree(rt.newick.c_str());
    double **d = declare_double(n, n);
    for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++) d[i][j] = 100 * rt.dist[i][j];
    char **names = names_of(numbered(n));
    Tree_node_lists T = dist2nj_tree(d, names, n, write_file("").c_str());
    EXPECT_EQ(robinson_foulds(truth, T[3][0]), 0u) << rt.newick;
    tnode *fast = newick_string2tree(engine_text(rt.dist, 2).c_str());
    EXPECT_EQ(robinson_foulds(truth, fast), 0u);
    free_tree(fast);
    free_read_tree(T);
    free_char(names, -1);
    free_double(d, -1);
    free_tree(truth);
  }
}

// Holds what make_tree needs for one run. All sequences have the same five residues, so a test
// controls the outcome through the names, the modes and the cached distances rather than through
// the residues.
struct Tree_run {
  Sequence *S;
  Constraint_list *CL;
  Alignment *A;
  char *log = nullptr;
  size_t log_size = 0;
  explicit Tree_run(const std::vector<std::string> &names) {
    S = declare_sequence(5, 5, (int)names.size());
    for (size_t a = 0; a < names.size(); a++) {
      snprintf(S->name[a], 101, "%s", names[a].c_str());
      snprintf(S->seq[a], 6, "ACDEF");
      S->len[a] = 5;
    }
    S->nseq = (int)names.size();
    CL = declare_constraint_list_simple(S);
    snprintf(CL->tree_mode, sizeof CL->tree_mode, "nj");
    snprintf(CL->distance_matrix_mode, sizeof CL->distance_matrix_mode, "ktup");
    snprintf(CL->distance_matrix_sim_mode, sizeof CL->distance_matrix_sim_mode, "idmat_sim1");
    // The stream writes to a growing memory buffer. log and log_size are up to date only after a
    // flush or a close, so they are read through log_text.
    CL->log_stream = open_memstream(&log, &log_size);
    A = declare_aln(S);
    A->nseq = S->nseq;
  }
  // A cached record whose scores are 1000 minus ten times the distance.
  void cache(const std::vector<std::vector<int>> &percent) {
    // A distance of 40 is stored as the score 1000 - 400 = 600. The two mode names repeat those
    // the constructor gave to CL, so the record matches the modes asked for.
    int n = S->nseq;
    Distance_matrix *D = (Distance_matrix *)vcalloc(1, sizeof(Distance_matrix));
    snprintf(D->mode, sizeof D->mode, "ktup");
    snprintf(D->sim_mode, sizeof D->sim_mode, "idmat_sim1");
    D->similarity_matrix = declare_int(n, n);
    D->score_matrix = declare_int(n, n);
    D->distance_matrix = declare_int(n, n);
    for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++) D->score_matrix[i][j] = 1000 - 10 * percent[i][j];
    CL->distance_matrix = D;
  }
  std::string log_text() {
    fflush(CL->log_stream);
    return std::string(log, log_size);
  }
  ~Tree_run() {
    // The stream is closed before its buffer is freed, as closing may still write to it. S goes
    // last because A and CL were built on it.
    fclose(CL->log_stream);
    free(log);
    free_aln(A);
    free_constraint_list(CL);
    free_sequence(S, -1);
  }
};

TEST(MakeTree, TwoSequencesGiveTheFixedPairTree) {
  Tree_run r({"A", "B"});
  std::string before;
  // make_tree gets no file name below, so its output is found by comparing the temporary folder
  // before and after. The newline after each path keeps it from matching as the beginning of a
  // longer one.
  for (auto &f : std::filesystem::directory_iterator(get_tmp_4_zorvak())) before += f.path().string() + "\n";
  Tree_node_lists T = make_tree(r.A, r.CL, -10, -1, r.S, nullptr);
  ASSERT_NE(T, nullptr);
  int written = 0;
  for (auto &f : std::filesystem::directory_iterator(get_tmp_4_zorvak()))
    if (before.find(f.path().string() + "\n") == std::string::npos)
      written += read_file(f.path().string()) == "(A:0.1, B:0.1):0.1;\n";
  // Exactly one new file holds the fixed pair tree; other new files count as 0.
  EXPECT_EQ(written, 1);
  tnode *root = T[3][0];
  EXPECT_FLOAT_EQ(root->dist, 0.1f);
  EXPECT_FLOAT_EQ(root->left->dist, 0.1f);
  EXPECT_STREQ(root->right->name, "B");
  EXPECT_EQ(r.log_text(), "\nMAKE GUIDE TREE \n\t[MODE=nj][---Two Sequences Only: Make Dummy Pair-Tree ---]");
  free_read_tree(T);
}

TEST(MakeTree, NeighbourJoiningOnTheLibraryDistances) {
  Tree_run r({"A", "B", "C", "D"});
  // The distances put A with B at 10 and C with D at 20, against 40 or 50 across the pairs. With
  // this record present, mode ktup needs no computation, which would end the run in this build.
  r.cache({{0, 10, 40, 50}, {10, 0, 40, 50}, {40, 40, 0, 20}, {50, 50, 20, 0}});
  std::string file = write_file("");
  Tree_node_lists T = make_tree(r.A, r.CL, -10, -1, r.S, file.c_str());
  ASSERT_NE(T, nullptr);
  tnode *truth = newick_string2tree("((A,B),(C,D));");
  EXPECT_EQ(robinson_foulds(truth, T[3][0]), 0u);
  EXPECT_EQ(read_file(file).substr(0, 2), "(\n");
  EXPECT_EQ(r.log_text(), "\nMAKE GUIDE TREE \n\t[MODE=nj][DONE]\n");
  free_tree(truth);
  free_read_tree(T);

  // A subset in another order is looked up by name.
  Sequence *sub = declare_sequence(5, 5, 3);
  // The order D, A, C differs from the A, B, C, D of the cached record, so taking rows by position
  // would use the wrong distances.
  for (int a = 0; a < 3; a++) snprintf(sub->name[a], 101, "%s", (const char *[]){"D", "A", "C"}[a]);
  sub->nseq = 3;
  Alignment *B = declare_aln(sub);
  B->nseq = 3;
  // make_root_tree returns the root itself rather than node lists, so the result is released with
  // free_tree.
  tnode *root = make_root_tree(B, r.CL, -10, -1, sub, nullptr);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->nseq, 3);
  EXPECT_EQ(leaf_set(root), (std::multiset<std::string>{"A", "C", "D"}));
  free_tree(root);
  free_aln(B);
  free_sequence(sub, -1);
}

TEST(MakeTree, ModeNoGivesAllDistancesZero) {
  Tree_run r({"A", "B", "C"});
  snprintf(r.CL->distance_matrix_mode, sizeof r.CL->distance_matrix_mode, "no");
  Tree_node_lists T = make_tree(r.A, r.CL, -10, -1, r.S, nullptr);
  ASSERT_NE(T, nullptr);
  ASSERT_NE(r.CL->distance_matrix, nullptr);
  EXPECT_EQ(r.CL->distance_matrix->distance_matrix[0][1], 0);
  EXPECT_NEAR(total_length(T[3][0]), 0, 1e-6);
  // make_tree has left its record on the constraint list, and a second request returns the same
  // pointer instead of building another.
  EXPECT_EQ(cl2distance_matrix(r.CL, nullptr, nullptr, nullptr, 0), r.CL->distance_matrix);
  free_read_tree(T);
}

TEST(MakeTree, MoreThan127SequencesKeepTheirCount) {
  std::vector<std::string> names;
  // 200 does not fit a signed 8-bit count, where it would turn into 200 - 256 = -56.
  for (int i = 0; i < 200; i++) names.push_back("s" + std::to_string(i));
  Tree_run r(names);
  snprintf(r.CL->distance_matrix_mode, sizeof r.CL->distance_matrix_mode, "no");
  Tree_node_lists T = make_tree(r.A, r.CL, -10, -1, r.S, nullptr);
  ASSERT_NE(T, nullptr);
  ASSERT_NE(r.CL->distance_matrix, nullptr);
  EXPECT_EQ(r.CL->distance_matrix->nseq, 200);
  EXPECT_EQ(T[3][0]->nseq, 200);
  free_read_tree(T);
}

TEST(MakeTree, OtherModesBuildNoTree) {
  Tree_run r({"A", "B", "C"});
  snprintf(r.CL->tree_mode, sizeof r.CL->tree_mode, "something");
  // An unknown tree mode is not an error: the result is null, and the log still closes with DONE.
  // No distances are asked for either, as mode ktup without a cached record would have ended the
  // run.
  EXPECT_EQ(make_tree(r.A, r.CL, -10, -1, r.S, nullptr), nullptr);
  EXPECT_EQ(r.log_text(), "\nMAKE GUIDE TREE \n\t[MODE=something][DONE]\n");
}

TEST(MakeTree, IdentityDistancesWhenOnlyAnAlignmentIsGiven) {
  Tree_run r({"A", "B", "C", "D"});
  // A and B agree in 9 of 10 columns, as do C and D, while pairs across the two groups agree in at
  // most 1, so identity alone settles the tree.
  const char *rows[] = {"AAAAAAAAAA", "AAAAAAAAAC", "CCCCCCCCCA", "CCCCCCCCCC"};
  // Eleven places hold the 10 columns and the closing null character.
  Alignment *A = declare_aln2(4, 11);
  for (int a = 0; a < 4; a++) {
    snprintf(A->name[a], 101, "%c", 'A' + a);
    snprintf(A->seq_al[a], 11, "%s", rows[a]);
  }
  A->nseq = 4;
  A->len_aln = 10;
  Tree_node_lists T = make_nj_tree(A, nullptr, 0, 0, nullptr, r.S->name, 4, nullptr);
  tnode *truth = newick_string2tree("((A,B),(C,D));");
  EXPECT_EQ(robinson_foulds(truth, T[3][0]), 0u);
  free_tree(truth);
  free_read_tree(T);
  free_aln(A);
}

TEST(MakeTreeDeathTest, ModesOfLaterBuildsAndMissingInputs) {
  Tree_run r({"A", "B", "C"});
  // Each EXPECT_EXIT runs its statement in a child process, so r outlives the exits and is used
  // again with other modes.
  EXPECT_EXIT(make_tree(r.A, nullptr, 0, 0, r.S, nullptr), testing::ExitedWithCode(1),
              "No CL->tree_mode specified \\(make_tree::util_dp_drivers \\[FATAL:ZORVAK\\]");
  EXPECT_EXIT(make_nj_tree(nullptr, nullptr, 0, 0, nullptr, r.S->name, 3, nullptr), testing::ExitedWithCode(1),
              "Error: make_nj_tree, must provide an alignment or a distance matrix \\[FATAL:ZORVAK\\]");
  // No record was cached for r, so make_tree has to compute the ktup distances and stops there.
  EXPECT_EXIT(make_tree(r.A, r.CL, 0, 0, r.S, nullptr), testing::ExitedWithCode(1),
              "distance_matrix_mode ktup is not available in this build");
  snprintf(r.CL->distance_matrix_mode, sizeof r.CL->distance_matrix_mode, "nonsense");
  EXPECT_EXIT(make_tree(r.A, r.CL, 0, 0, r.S, nullptr), testing::ExitedWithCode(1),
              "nonsense is an unknown distance_matrix_mode \\[FATAL:ZORVAK\\]");
  // Mode "no" gets past the distance computation, so the exit comes from looking up Q, which the
  // constraint list does not know.
  snprintf(r.CL->distance_matrix_mode, sizeof r.CL->distance_matrix_mode, "no");
  Sequence *other = declare_sequence(5, 5, 3);
  for (int a = 0; a < 3; a++) snprintf(other->name[a], 101, "%s", (const char *[]){"A", "B", "Q"}[a]);
  other->nseq = 3;
  EXPECT_EXIT(make_tree(r.A, r.CL, 0, 0, other, nullptr), testing::ExitedWithCode(1),
              "Sequence Q is not in the library");
  free_sequence(other, -1);
  char **two = names_of({"A", "B"});
  int **d = declare_int(2, 2);
  // Called directly, neighbour joining refuses two sequences; make_tree answers that case earlier
  // with its fixed pair tree.
  EXPECT_EXIT(int_dist2nj_tree(d, two, 2, nullptr), testing::ExitedWithCode(1),
              "neighbour joining needs at least three sequences");
  free_int(d, -1);
  free_char(two, -1);
}

}  // namespace
