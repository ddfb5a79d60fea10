#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "trees/newick_trees.h"
#include "trees/rooting.h"
#include "base/arrays.h"
#include "tree_test_util.h"

namespace {
using namespace zvtree;

struct Rooted {
  Tree_node_lists T;
  char **names;
  explicit Rooted(const std::string &text) {
    std::vector<std::string> leaves;
    tnode *probe = newick_string2tree(text.c_str());
    leaves_below(probe, leaves);
    free_tree(probe);
    names = names_of(leaves);
    int n = 0;
    T = read_tree(write_file(text).c_str(), &n, (int)leaves.size(), names);
  }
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
  free_tree_node(T);
  free_tree(R);
}

// Unrooting from any node of the tree gives the tree that unroot_tree gives
// from its root, and leaves no visit mark.
TEST(NewRerootTree, UnrootsTheTreeThatHoldsTheNode) {
  const char *text = "((A:1,B:2):0.5,((C:3,D:4):0.25,E:1):1);";
  tnode *expected = unroot_tree(newick_string2tree(text));
  char *want = tree2string(expected);
  free_tree(expected);
  for (const char *start : {"A", "D", "E"}) {
    tnode *T = newick_string2tree(text);
    tnode *h = new_reroot_tree(tree2node(start, T));
    char *got = tree2string(h);
    EXPECT_STREQ(got, want) << start;
    std::function<void(tnode *, tnode *)> no_marks = [&](tnode *n, tnode *from) {
      if (!n) return;
      EXPECT_EQ(n->visited, 0) << (n->name ? n->name : "");
      for (tnode *c : {n->left, n->right, n->bottom})
        if (c != from) no_marks(c, n);
    };
    no_marks(h, nullptr);
    no_marks(unrooted_partner(h), h);
    vfree(got);
    free_tree(h);
  }
  vfree(want);
}

// Re-rooting above a node: the node keeps half its branch, the far side is
// turned so that lengths stay with their branches, and the leaves and the
// total length do not change.
TEST(RerootTree, HangsTheTreeAboveTheNode) {
  struct Case {
    const char *tree, *node, *expected;
  } cases[] = {
      {"((A:1,B:2):0.5,(C:3,D:4):0.25);", "C", "(((A:1.00000,B:2.00000):0.75000,D:4.00000):1.50000,C:1.50000);\n"},
      {"((A:1,B:2):0.5,(C:3,D:4):0.25);", "A", "(((C:3.00000,D:4.00000):0.75000,B:2.00000):0.50000,A:0.50000);\n"},
      // a child of the root: the other side of the central branch keeps its children
      {"((A:1,B:2):0.5,(C:3,D:4):0.25);", "B", "((A:1.00000,(C:3.00000,D:4.00000):0.75000):1.00000,B:1.00000);\n"},
      {"(A:1,(B:2,(C:3,D:4):1):0.5);", "D", "((C:3.00000,(B:2.00000,A:1.50000):1.00000):2.00000,D:2.00000);\n"},
      // a top with three children
      {"(A:1,B:2,C:4);", "C", "((A:1.00000,B:2.00000):2.00000,C:2.00000);\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.tree) + " above " + c.node);
    tnode *T = newick_string2tree(c.tree);
    const float length = total_length(T);
    tnode *R = reroot_tree(T, tree2node(c.node, T));
    char *text = tree2string(R);
    EXPECT_STREQ(text, c.expected);
    EXPECT_NEAR(total_length(R), length, 1e-5);
    EXPECT_EQ(R->parent, nullptr);
    std::function<void(tnode *)> links = [&](tnode *n) {
      EXPECT_EQ(n->bottom, nullptr);
      for (tnode *ch : {n->left, n->right})
        if (ch) {
          EXPECT_EQ(ch->parent, n);
          links(ch);
        }
    };
    links(R);
    vfree(text);
    free_tree(R);
  }
}

}  // namespace
