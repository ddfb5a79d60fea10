/*
 * Checks how a tree gets, loses and changes its root, on small Newick strings whose branch lengths
 * can be added by hand. The rerooting cases read a tree through a file and examine the root that
 * comes back, while the unrooting and insertion cases parse a string and call the operation
 * directly. Total branch length and the set of leaves serve as invariants, since moving a root may
 * split or join branches but must lose neither.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "msa/tree/newick_trees.h"
#include "msa/tree/rooting.h"
#include "runtime/arrays.h"
#include "tree_test_util.h"

namespace {
using namespace zvtree;

struct Rooted {
  Tree_node_lists T;
  char **names;
  explicit Rooted(const std::string &text) {
    std::vector<std::string> leaves;
    // A first parse only collects the leaf names, because read_tree needs their count and the name
    // array before it reads the same text.
    tnode *probe = newick_string2tree(text.c_str());
    leaves_below(probe, leaves);
    free_tree(probe);
    names = names_of(leaves);
    int n = 0;
    T = read_tree(write_file(text).c_str(), &n, (int)leaves.size(), names);
  }
  // The tree and the name array both belong to this object, so a copy would free them twice.
  ~Rooted() {
    free_read_tree(T);
    free_char(names, -1);
  }
  tnode *root() { return T[3][0]; }
};

// Mean leaf distance below a node.
double mean_depth(const tnode *n, double d = 0) {
  std::vector<double> v;
  std::function<void(const tnode *, double)> walk = [&](const tnode *x, double acc) {
    if (is_leaf(x)) {
      v.push_back(acc);
      return;
    }
    for (const tnode *c : {x->left, x->right})
      if (c) walk(c, acc + c->dist);
  };
  walk(n, d);
  double s = 0;
  for (double x : v) s += x;
  return s / (double)v.size();
}

TEST(Reroot, RootBalancesTheMeanDistancesOfItsSides) {
  Rooted r("(X:1,Y:1,Z:2);");
  tnode *root = r.root();
  EXPECT_EQ(leaf_set(root), (std::multiset<std::string>{"X", "Y", "Z"}));
  EXPECT_NEAR(total_length(root), 4, 1e-6);
  // X and Y average 1 and Z lies at 2, so a root 0.5 along Z's branch gives 1.5 on both sides.
  EXPECT_NEAR(mean_depth(root->left, root->left->dist), mean_depth(root->right, root->right->dist), 1e-6);
}

TEST(Reroot, OldTopLeavesAndItsChildHangsUnderTheNewRoot) {
  // Z is chosen; its parent is the old top, whose other child (X,Y) moves up.
  Rooted r("(X:0.1,Y:0.2,Z:0.3);");
  tnode *root = r.root();
  ASSERT_FALSE(is_leaf(root->left));
  EXPECT_EQ(root->left->parent, root);
  EXPECT_NEAR(root->left->dist, 0.075, 1e-6);  // 0 plus the 0.075 the old top took
  EXPECT_EQ(leaf_set(root->left), (std::multiset<std::string>{"X", "Y"}));
}

TEST(Reroot, DeepNodeReversesThePathToTheTop) {
  Rooted r("((A:1,B:1):1,C:1,(X:1,(Y:1,Z:9):1):1);");
  tnode *root = r.root();
  EXPECT_EQ(leaf_set(root).size(), 6u);
  // The nine branch lengths add up to 17, and reversing the path must keep that sum.
  EXPECT_NEAR(total_length(root), 17, 1e-5);
  EXPECT_NEAR(mean_depth(root->left, root->left->dist), mean_depth(root->right, root->right->dist), 1e-5);
  // Parent links agree with child links everywhere.
  std::function<void(tnode *)> check = [&](tnode *n) {
    for (tnode *c : {n->left, n->right})
      if (c) {
        EXPECT_EQ(c->parent, n);
        check(c);
      }
  };
  check(root);
  EXPECT_EQ(root->parent, nullptr);
}

TEST(Reroot, WithoutCandidateTheRootGoesAboveTheTopsRightChild) {
  Rooted r("(A:1,B:1,C:-5);");
  tnode *root = r.root();
  EXPECT_STREQ(root->right->name, "C");
  // C keeps its whole branch, so the other side gets length 0 and the sum stays 1 + 1 - 5 = -3.
  EXPECT_FLOAT_EQ(root->right->dist, -5);
  EXPECT_NEAR(total_length(root), -3, 1e-6);
}

TEST(Unroot, ChildrenBecomeEachOthersParent) {
  tnode *T = newick_string2tree("(X:0.1,Y:0.2);");
  tnode *Y = T->right;
  tnode *h = unroot_tree(T);
  EXPECT_STREQ(h->name, "X");
  EXPECT_EQ(h->parent, Y);
  EXPECT_EQ(Y->parent, h);
  // Both ends store the full joined branch, 0.1 + 0.2, so a sum over both would count it twice.
  EXPECT_FLOAT_EQ(h->dist, 0.3f);
  EXPECT_FLOAT_EQ(Y->dist, 0.3f);
  free_tree_node(Y);
  free_tree_node(h);
}

TEST(Unroot, TheWriterAndFreeTakeBothSides) {
  struct Case {
    const char *rooted, *unrooted;
  } cases[] = {
      {"((A:1,B:2):0.5,(C:3,D:4):0.25);",
       "(A:1.00000,B:2.00000,(C:3.00000,D:4.00000):0.75000);\n"},
      {"(A:1,(B:2,C:3):0.5);", "(B:2.00000,C:3.00000,A:1.50000);\n"},
      {"(X:0.1,Y:0.2);", "(X:0.00000,Y:0.30000);\n"},
  };
  for (const Case &c : cases) {
    tnode *h = unroot_tree(newick_string2tree(c.rooted));
    char *text = tree2string(h);
    EXPECT_STREQ(text, c.unrooted) << c.rooted;
    vfree(text);
    // A two-leaf tree gives a leaf as h, so the climb then starts at h itself.
    EXPECT_NE(tree2root(h->left ? h->left : h), nullptr);  // stops at the central branch
    free_tree(h);  // both ends: the sanitizer build reports a leak otherwise
  }
}

TEST(InsertRoot, SplitsTheBranchAboveTheNode) {
  tnode *T = newick_string2tree("((A:1,B:3):2,C:4);");
  tnode *B = T->left->right;
  tnode *R = insert_root(B, 1);  // B keeps 0.5, its parent takes 2.5
  EXPECT_EQ(R->right, B);
  EXPECT_FLOAT_EQ(B->dist, 0.5f);
  EXPECT_FLOAT_EQ(R->left->dist, 2.5f);
  EXPECT_NEAR(total_length(R), 10, 1e-6);
  EXPECT_EQ(T->left, nullptr);  // the old top left the tree
  // T is no longer reachable from R, so freeing R would not release it.
  free_tree_node(T);
  free_tree(R);
}

}  // namespace
