// Consensus trees through consense and msa2bootstrap.pl, with and without
// PHYLIP on the search path.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "structure/tree_consensus_tools.h"
#include "trees/newick_trees.h"
#include "trees/tree_nodes.h"
#include "structure_env.h"

namespace {

// A and B are together in all three trees, D and E in the first and third only, C and E in the
// second.
const char kTrees[] =
    "((A:1,B:1):1,(C:1,(D:1,E:1):1):1);\n"
    "((A:1,B:1):1,(D:1,(C:1,E:1):1):1);\n"
    "((A:1,B:1):1,(C:1,(D:1,E:1):1):1);\n";

// The new PATH is set inside the death test's child process, so the other tests keep theirs. Exit
// code 3 means that the call returned 0 and left no outfile; any other result ends in 4.
TEST(ConsensusDeathTest, WithoutConsenseNothingIsRun) {
  const std::string trees = write_file("no_consense.trees", kTrees);
  const std::string out = run_folder() + "no_consense.outfile";
  EXPECT_EXIT(
      {
        const std::string empty = run_folder() + "empty_path";
        mkdir(empty.c_str(), 0700);
        setenv("PATH", empty.c_str(), 1);
        exit(treelist_file2consense(trees.c_str(), nullptr, out.c_str()) == 0 && access(out.c_str(), F_OK) != 0
                 ? 3
                 : 4);
      },
      testing::ExitedWithCode(3), "");
}

TEST(Consensus, ConsenseOutputsMovedToTheirNames) {
  if (access("/usr/bin/phylip", X_OK) != 0 && access("/usr/bin/consense", X_OK) != 0)
    GTEST_SKIP() << "PHYLIP is not installed";
  const std::string trees = write_file("three.trees", kTrees);
  const std::string outtree = run_folder() + "three.outtree", outfile = run_folder() + "three.outfile";
  ASSERT_EQ(treelist_file2consense(trees.c_str(), outtree.c_str(), outfile.c_str()), 1);
  tnode *T = main_read_tree(outtree.c_str());
  tnode *D = tree2node("D", T);
  ASSERT_NE(D, nullptr);
  // The sibling may be either child of the parent, so the test takes whichever one is not D.
  EXPECT_STREQ((D->parent->left == D ? D->parent->right : D->parent->left)->name, "E");
  // The consensus tree carries counts of trees as branch lengths, so dist is the support of the D
  // and E group, not a distance.
  EXPECT_FLOAT_EQ(D->parent->dist, 2);  // held by two trees of three
  free_tree(T);
  EXPECT_NE(read_file(outfile).find("Sets included in the consensus tree"), std::string::npos);
}

TEST(Consensus, BootstrapSupportOfAnArrayOfTrees) {
  if (access("/usr/bin/phylip", X_OK) != 0 && access("/usr/bin/consense", X_OK) != 0)
    GTEST_SKIP() << "PHYLIP is not installed";
  // The array is passed without a count, so the closing null marks its end.
  tnode *trees[] = {newick_string2tree("((A:1,B:1):1,(C:1,(D:1,E:1):1):1);"),
                    newick_string2tree("((A:1,B:1):1,(D:1,(C:1,E:1):1):1);"), nullptr};
  // Starts below zero so that the check further down shows the call has stored a value here.
  float root = -1;
  tnode *T = treelist2bootstrap(trees, nullptr, &root);
  ASSERT_NE(T, nullptr);
  tnode *A = tree2node("A", T);
  EXPECT_FLOAT_EQ(A->bootstrap, 100);  // every leaf branch: both trees
  EXPECT_GE(root, 0);
  free_tree(T);
  // The input trees still belong to the caller after the call and are freed apart from the result.
  for (tnode *t : trees) free_tree(t);
}

}  // namespace
