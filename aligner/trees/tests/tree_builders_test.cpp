// Tree-list writers, trees from alignments and the tree scan files.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "trees/newick_trees.h"
#include "trees/node_support.h"
#include "trees/tree_builders.h"
#include "trees/tree_lists.h"
#include "trees/tree_scan.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/memory.h"
#include "tree_test_util.h"

namespace {
using namespace zvtree;

// Builds an alignment from pairs of name and residues. At least one pair is needed, because the
// alignment length is read from the first row, and the rows are expected to be equally long.
Alignment *rows(const std::vector<std::pair<std::string, std::string>> &r) {
  size_t width = 1;
  // The extra place holds the closing null: rows of 10 residues give a width of 11, which is also
  // the limit snprintf gets below.
  for (const auto &x : r) width = std::max(width, x.second.size() + 1);
  Alignment *A = declare_aln2((int)r.size(), (int)width);
  A->nseq = (int)r.size();
  for (size_t i = 0; i < r.size(); i++) {
    snprintf(A->name[i], 101, "%s", r[i].first.c_str());
    snprintf(A->seq_al[i], width, "%s", r[i].second.c_str());
    A->len[i] = (int)r[i].second.size();
  }
  A->len_aln = (int)r[0].second.size();
  return A;
}

// A holds a row of its own and a chained list. The outputs contain just the chained trees t1 and
// t2, each on one line whether or not its text had breaks inside or at the end. In the FASTA form
// a tree without a comment still gets the blank after its name.
TEST(TreeListWriters, OnlyTheLastListOfTheChainWithoutLineBreaks) {
  Alignment *A = rows({{"first", "(A,B);"}});
  A->tree_list = rows({{"t1", "((A,B),\n(C,D));\n"}, {"t2", "(A,B,C);"}});
  set_text_row(A->tree_list->seq_comment, 0, "note");
  const std::string list = test_dir() + "/chain.treelist", fasta = test_dir() + "/chain.fasta_tree";
  output_treelist(list.c_str(), A);
  output_fasta_tree(fasta.c_str(), A);
  EXPECT_EQ(read_file(list), "((A,B),(C,D));\n(A,B,C);\n");
  EXPECT_EQ(read_file(fasta), ">t1 note\n((A,B),(C,D));\n>t2 \n(A,B,C);\n");
  // an empty list on the way: nothing written
  const std::string none = test_dir() + "/none.treelist";
  A->tree_list->nseq = 0;
  output_treelist(none.c_str(), A);
  output_treelist(none.c_str(), nullptr);
  EXPECT_NE(access(none.c_str(), F_OK), 0);
  free_aln(A);
}

// Identity distances: A-B 10, C-D 20, the pairs across 50 to 60.
Alignment *four_rows() {
  // A and B differ in column 10, C and D in columns 9 and 10. Pairs across share at most 6 of 10
  // columns (B with C), so both groupings below are clear.
  return rows({{"A", "AAAAAAAAAA"}, {"B", "AAAAAAAAAC"}, {"C", "AAAAACCCCC"}, {"D", "AAAAACCCGG"}});
}

TEST(StandardTree, NeighbourJoiningAndUpgmaOfTheSameDistances) {
  Alignment *A = four_rows();
  tnode *nj = compute_std_tree_2(A, nullptr, "");
  tnode *up = compute_std_tree_2(A, nullptr, "_TMODE_upgma__");
  tnode *want = newick_string2tree("((A,B),(C,D));");
  // Topologies are compared without root or lengths, so one expected tree serves both methods.
  // With four leaves its single inner split is {C,D} against {A,B}.
  EXPECT_EQ(robinson_foulds(nj, want), 0u);
  EXPECT_EQ(robinson_foulds(up, want), 0u);
  // UPGMA: the first merge (A, B at distance 10) gives both children 0.10
  tnode *ab = tree2node("A", up)->parent;
  EXPECT_FLOAT_EQ(ab->left->dist, 0.10f);
  EXPECT_FLOAT_EQ(ab->right->dist, 0.10f);
  // NJ: the path from A to B is their distance
  EXPECT_NEAR(tree2node("A", nj)->dist + tree2node("B", nj)->dist, 0.10, 1e-4);
  for (tnode *t : {nj, up, want}) free_tree(t);
  for (const char *bad : {"_TMODE_kmeans__", "_COMPARE_align__", "_SCORE_other__"})
    EXPECT_EQ(compute_std_tree_2(A, nullptr, bad), nullptr) << bad;
  free_aln(A);
}

TEST(StandardTree, WindowOfColumns) {
  Alignment *A = four_rows();
  // columns 6..10 alone: A-B 20, C-D 40, across 80 to 100
  tnode *T = aln2std_tree(A, 6, 10, "window");
  // Columns count from 1 and both ends belong to the window. A and B differ in one of its five
  // columns, hence 0.20.
  EXPECT_NEAR(tree2node("A", T)->dist + tree2node("B", T)->dist, 0.20, 1e-4);
  free_tree(T);
  free_aln(A);
}

// The members of each group of a group file, groups in sorted order.
std::vector<std::string> group_members(const std::string &text) {
  std::vector<std::string> groups;
  std::istringstream lines(text);
  // Cuts the group's own name, since names and order are not under test. In a line without a
  // blank, find gives npos, npos + 1 wraps to 0 and the whole line stays.
  for (std::string line; std::getline(lines, line);) groups.push_back(line.substr(line.find(' ') + 1));
  std::sort(groups.begin(), groups.end());
  return groups;
}

// The sign of n selects the rule. With -85 a group needs 85 percent identity, so A and B (90) join
// while C and D (80) stay apart. A positive n asks for that many groups; 9 is more than the four
// rows, so each row stands alone. With 0 the result is null.
TEST(TreeGroups, ByMinimumIdentityAndByNumberOfGroups) {
  Alignment *A = four_rows();  // identities A-B 90, C-D 80, across 40 to 50
  const std::string file = test_dir() + "/groups";
  struct Case {
    int n;
    std::vector<std::string> groups;
  } cases[] = {{-85, {"A B ", "C ", "D "}}, {3, {"A B ", "C ", "D "}}, {9, {"A ", "B ", "C ", "D "}}};
  for (const Case &c : cases) {
    EXPECT_EQ(tree2Ngroup(A, nullptr, c.n, file.c_str(), "idmat"), file);
    EXPECT_EQ(group_members(read_file(file)), c.groups) << c.n << ": " << read_file(file);
  }
  EXPECT_EQ(tree2Ngroup(A, nullptr, 0, file.c_str(), "idmat"), nullptr);
  free_aln(A);
}

// tree_scan ends the process, so each call runs in a child of EXPECT_EXIT. A and ref stay
// unchanged here, while the files the child wrote can be read afterwards. The limit message counts
// 10 positions with two sides each, which gives 5 to the power 20 trees.
TEST(TreeScanDeathTest, ScanFileAndColourPage) {
  Alignment *A = rows({{"A", "ACDEFGHIKL"}, {"B", "ACDEFGHIKW"}, {"C", "ACDQFGHIKA"}, {"D", "MCDQFGHLKA"},
                       {"E", "MCDQFGHLKA"}});
  const std::string base = test_dir() + "/scan";
  // The output names are formed from this file name with its ending replaced: scan.fa leads to
  // scan.score_csv and scan.ts_html.
  set_text_row(A->file, 0, (base + ".fa").c_str());
  tnode *ref = newick_string2tree("((A:1,B:1):1,(C:1,(D:1,E:1):1):1);");
  EXPECT_EXIT(tree_scan(A, ref, "_MODE_scan__W_2__MINW_2_", ""), testing::ExitedWithCode(0), "");
  const std::string csv = read_file(base + ".score_csv");
  // closer than _MINW_ to an end: the window is the position alone
  EXPECT_EQ(csv.substr(0, csv.find('\n', csv.find('\n') + 1) + 1),
            "Position,Win_Beg,Win_End,Similarity,Win_Len\n 1, 1, 1,  0.00, 1\n");
  // Position 10 is the last of ten columns, so it gets a window of one just as position 1 does.
  EXPECT_NE(csv.find("\n10,10,10,  0.00, 1\n"), std::string::npos) << csv;
  EXPECT_NE(read_file(base + ".ts_html").find("<html>"), std::string::npos);
  // single: no scores, every residue coloured 0
  EXPECT_EXIT(tree_scan(A, ref, "_MODE_single__W_1_", ""), testing::ExitedWithCode(0), "");
  // multiplescan tries every combination of windows: bounded
  EXPECT_EXIT(tree_scan(A, ref, "_MODE_multiplescan__W_5__MINW_1_", ""), testing::ExitedWithCode(1),
              "multiplescan over 10 positions with 5 window sizes each side would compare 5\\^20 trees, more than "
              "its limit of 1000000");
  const std::string page = read_file(base + ".ts_html");
  EXPECT_NE(page.find("value0"), std::string::npos);
  for (int v = 1; v <= 9; v++)
    EXPECT_EQ(page.find("class=value" + std::to_string(v)), std::string::npos) << v;
  free_tree(ref);
  free_aln(A);
}

}  // namespace
