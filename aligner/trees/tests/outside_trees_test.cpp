// Trees written by outside programs (clustalw, clustalo, PHYLIP neighbor)
// are read by both readers with every leaf and every branch length.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "trees/newick_trees.h"
#include "tree_test_util.h"

namespace {
using namespace zvtree;

// The readers are told to expect this many leaves, and a binary tree over them has N - 1 = 13
// inner nodes.
const int N = 14;

// Gives seq10 to seq23. Every name has five characters, so none is the start of another and each
// fits PHYLIP's ten-character name field.
std::vector<std::string> seq_names() {
  std::vector<std::string> v;
  for (int a = 0; a < N; a++) v.push_back("seq" + std::to_string(10 + a));
  return v;
}

// A fresh folder with related protein sequences in in.fa.
std::string fasta_dir(const std::string &tag) {
  std::string dir = test_dir() + "/" + tag + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  const std::string aa = "ACDEFGHIKLMNPQRSTVWY";
  std::mt19937 rng(77);
  std::string root;
  for (int a = 0; a < 80; a++) root += aa[rng() % 20];
  std::string text;
  for (int a = 0; a < N; a++) {
    std::string s = root;
    // Row a takes 4 + 3 * (a % 5) draws, so 4, 7, 10, 13 or 16. A draw may hit an earlier position
    // or the same residue, so the real number of differences can be smaller.
    for (int m = 0; m < 4 + 3 * (a % 5); m++) s[rng() % s.size()] = aa[rng() % 20];
    text += ">" + seq_names()[a] + "\n" + s + "\n";
  }
  // The temporary stream closes at the end of this statement, so the file is complete before an
  // outside program opens it.
  std::ofstream(dir + "/in.fa") << text;
  return dir;
}

double sum_of_lengths(const std::string &text) {
  // The leading colon keeps digits in names out of the sum. An exponent as in 1e-05 is taken
  // along.
  std::regex number(":\\s*(-?[0-9.]+(e-?[0-9]+)?)");
  double s = 0;
  for (std::sregex_iterator it(text.begin(), text.end(), number), end; it != end; ++it) s += std::stod((*it)[1]);
  return s;
}

void check_tree_file(const std::string &file) {
  std::string text = read_file(file);
  ASSERT_FALSE(text.empty()) << file;
  std::vector<std::string> names = seq_names();
  char **list = names_of(names);
  int n_internal = 0;
  Tree_node_lists T = read_tree(file.c_str(), &n_internal, N, list);
  tnode *root = T[3][0];
  EXPECT_EQ(leaf_set(root), std::multiset<std::string>(names.begin(), names.end())) << text;
  // Sum and leaf set are compared rather than the text, because read_tree may place the root
  // elsewhere. Splitting a branch keeps the sum, and robinson_foulds below ignores the root.
  EXPECT_NEAR(total_length(root), sum_of_lengths(text), 1e-4) << text;
  EXPECT_EQ(n_internal, N - 1);
  tnode *general = main_read_tree(file.c_str());
  EXPECT_EQ(robinson_foulds(root, general), 0u) << text;
  EXPECT_NEAR(total_length(general), sum_of_lengths(text), 1e-4);
  // Written back and read again: the same tree.
  char *again = tree2string(general);
  tnode *reread = newick_string2tree(again);
  EXPECT_EQ(robinson_foulds(general, reread), 0u) << again;
  free_tree(reread);
  vfree(again);
  free_tree(general);
  free_read_tree(T);
  free_char(list, -1);
}

int run_in(const std::string &dir, const std::string &command) {
  // The && passes a failed cd on as a nonzero status, so the callers' comparison with 0 covers
  // both steps. The output files land in dir.
  return std::system(("cd '" + dir + "' && " + command + " >/dev/null 2>&1").c_str());
}

TEST(OutsideTrees, Clustalw) {
  if (access("/usr/bin/clustalw", X_OK) != 0) GTEST_SKIP() << "clustalw is not installed";
  std::string dir = fasta_dir("clustalw");
  ASSERT_EQ(run_in(dir, "/usr/bin/clustalw -infile=in.fa -newtree=guide.dnd"), 0);
  check_tree_file(dir + "/guide.dnd");
  ASSERT_EQ(run_in(dir, "/usr/bin/clustalw -infile=in.fa -tree -outputtree=phylip"), 0);
  check_tree_file(dir + "/in.ph");
}

TEST(OutsideTrees, Clustalo) {
  if (access("/usr/bin/clustalo", X_OK) != 0) GTEST_SKIP() << "clustalo is not installed";
  std::string dir = fasta_dir("clustalo");
  ASSERT_EQ(run_in(dir, "/usr/bin/clustalo --threads=1 -i in.fa --guidetree-out=guide.dnd --force -o out.aln"), 0);
  check_tree_file(dir + "/guide.dnd");
}

TEST(OutsideTrees, PhylipNeighbor) {
  if (access("/usr/bin/phylip", X_OK) != 0) GTEST_SKIP() << "phylip is not installed";
  std::string dir = fasta_dir("neighbor");
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(0.05, 0.9);
  std::vector<std::vector<double>> d(N, std::vector<double>(N, 0));
  // Both halves get the same draw and the diagonal stays 0, as a distance matrix needs.
  for (int i = 0; i < N; i++)
    for (int j = i + 1; j < N; j++) d[i][j] = d[j][i] = u(rng);
  std::string infile = "   " + std::to_string(N) + "\n";
  for (int i = 0; i < N; i++) {
    char name[16];
    // PHYLIP reads exactly ten characters as the name, so seq10 is padded with five blanks.
    snprintf(name, sizeof name, "%-10s", seq_names()[i].c_str());
    infile += name;
    for (int j = 0; j < N; j++) infile += " " + std::to_string(d[i][j]);
    infile += "\n";
  }
  std::ofstream(dir + "/infile") << infile;
  // neighbor asks through a menu on standard input, and Y accepts its settings. It reads infile
  // and writes outtree in the current folder, which run_in has set.
  std::ofstream(dir + "/answers") << "Y\n";
  ASSERT_EQ(run_in(dir, "/usr/bin/phylip neighbor < answers"), 0);
  check_tree_file(dir + "/outtree");
}

}  // namespace
