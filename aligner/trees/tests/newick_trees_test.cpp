/*
 * Runs Newick text through a guide-tree reader and a general reader, then compares nodes, leaf
 * lists, written text and error messages with expected values. The guide-tree reader, held by
 * Read, takes a list of names and hands back several node lists; the general one hands back a root
 * that the test frees with free_tree. Text goes through write_file or straight in as a string, and
 * printed turns a tree back into text so that a round trip can be compared. Malformed input is
 * tested with EXPECT_EXIT, which runs the reader in a child process because it ends the program
 * with status 1. The later tests follow the leaf list that nodes share through pruning, resizing
 * and recoding.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "trees/newick_trees.h"
#include "trees/tree_edit.h"
#include "base/memory.h"
#include "base/strings.h"
#include "records/sequence.h"
#include "tree_test_util.h"

namespace {
using namespace zvtree;

// The tree is written to a memory stream. Its buffer and size are settled only once the stream is
// flushed or closed, so fclose comes before the string is built. The buffer comes from malloc and
// goes back with free, not vfree.
std::string printed(tnode *T, const char *format = "newick") {
  char *buffer = nullptr;
  size_t size = 0;
  FILE *fp = open_memstream(&buffer, &size);
  print_tree(T, format, fp);
  fclose(fp);
  std::string s(buffer, size);
  free(buffer);
  return s;
}

// Holds one result of the guide-tree reader with the names it was matched against, and frees both
// at the end of the test. As the tests use it, T[0] lists the nodes up to a null entry, T[2] the
// leaves in file order and T[3][0] is the root.
struct Read {
  Tree_node_lists T = nullptr;
  int n_internal = 0;
  char **names = nullptr;
  Read(const std::string &text, const std::vector<std::string> &list) {
    names = names_of(list);
    T = read_tree(write_file(text).c_str(), &n_internal, (int)list.size(), names);
  }
  ~Read() {
    free_read_tree(T);
    free_char(names, -1);
  }
  tnode *root() const { return T[3][0]; }
};

// A top with three children is unrooted, so the reader places a root on a branch, here that of Z.
// With d on Z's side, the mean on the other side is (0.1 + 0.2) / 2 + (0.3 - d); setting it equal
// to d gives d = 0.225 and leaves 0.075 for the left. The total length stays 0.6.
TEST(ReadTree, UnrootedTreeIsRerootedIntoEntryFour) {
  Read r("(X:0.1,Y:0.2,Z:0.3);", {"X", "Y", "Z"});
  tnode *root = r.root();
  EXPECT_EQ(root->parent, nullptr);
  EXPECT_EQ(leaf_set(root), (std::multiset<std::string>{"X", "Y", "Z"}));
  EXPECT_NEAR(total_length(root), 0.6, 1e-6);
  EXPECT_EQ(r.n_internal, 2);
  // The root balances the mean leaf distances of its two sides.
  ASSERT_TRUE(root->right && is_leaf(root->right));
  EXPECT_STREQ(root->right->name, "Z");
  EXPECT_NEAR(root->right->dist, 0.225, 1e-6);
  EXPECT_NEAR(root->left->dist, 0.075, 1e-6);
  // Every node listed is in the tree; leaves carry their list index.
  int listed = 0;
  for (int a = 0; r.T[0][a]; a++, listed++) EXPECT_EQ(tree2root(r.T[0][a]), root);
  // Three leaves, the node joining X and Y, and the added root make five nodes, two of them
  // internal.
  EXPECT_EQ(listed, 5);
  EXPECT_EQ(r.T[2][0]->seq, 0);
  EXPECT_EQ(r.T[2][2]->seq, 2);
  EXPECT_EQ(root->nseq, 3);
  EXPECT_EQ(r.T[2][1]->leaf, 1);
  // The length found in the file is kept apart from dist, which rerooting may change.
  EXPECT_FLOAT_EQ(r.T[2][1]->dist_as_read, 0.2f);
}

// T[2] follows the file while seq follows the name list: C comes first in the file but is entry 2
// of the list, and A comes second but is entry 0.
TEST(ReadTree, LeavesTakeTheirIndexInTheNameList) {
  Read r("((C:1,A:2):1,(B:1,D:1):1);", {"A", "B", "C", "D"});
  EXPECT_EQ(r.T[2][0]->seq, 2);
  EXPECT_EQ(r.T[2][0]->order, 2);
  EXPECT_EQ(r.T[2][1]->seq, 0);
  EXPECT_EQ(r.root()->left->nseq, 2);
  EXPECT_EQ(r.n_internal, 3);
}

// The top has two children here, so the tree keeps its root and the inner node its length of 0.3.
// The writer puts a blank between the closing bracket and the support.
TEST(ReadTree, SupportAndLengthOfAnInnerNodeAreWrittenBack) {
  Read r("((X,Y)95:0.3,Z);", {"X", "Y", "Z"});
  tnode *inner = r.root()->left;
  EXPECT_FLOAT_EQ(inner->bootstrap, 95);
  EXPECT_FLOAT_EQ(inner->dist, 0.3f);
  EXPECT_EQ(printed(r.root()), "((X:0.00000,Y:0.00000) 95:0.30000,Z:0.00000);\n");
}

// Blanks inside an unquoted label are kept and those at its end dropped, a doubled quote stands
// for one quote, and comments vanish. The label of 120 characters is cut to 100 in the node, yet
// the tree is still accepted against the list built from the full name.
TEST(ReadTree, QuotedNamesBlanksCommentsAndLongNames) {
  std::string longname(120, 'q');
  Read r("  \n[a tree] (('My seq':0.5, Other name ),('" + longname + "' [x], 'it''s' :1));",
         {"My seq", "Other name", longname, "it's"});
  EXPECT_STREQ(r.T[2][0]->name, "My seq");
  EXPECT_FLOAT_EQ(r.T[2][0]->dist, 0.5f);
  EXPECT_STREQ(r.T[2][1]->name, "Other name");
  EXPECT_EQ(strlen(r.T[2][2]->name), 100u);
  EXPECT_STREQ(r.T[2][3]->name, "it's");
  EXPECT_FLOAT_EQ(r.T[2][3]->dist, 1);
}

// The text label is dropped without taking the length after it along: support stays 0 and the
// length 2 is read.
TEST(ReadTree, NodeLabelsThatAreNotNumbersAreSkipped) {
  Read r("((A:1,B:1)inner:2,C:1)top;", {"A", "B", "C"});
  EXPECT_FLOAT_EQ(r.root()->left->bootstrap, 0);
  EXPECT_FLOAT_EQ(r.root()->left->dist, 2);
}

// With no list to match, seq is the position in the file, so b gets 0 although a sorts before it.
// The second reader returns only a root, which is why free_tree releases it instead of
// free_read_tree.
TEST(ReadTree, WithoutNamesLeavesAreNumberedInFileOrder) {
  Tree_node_lists T = simple_read_tree(write_file("((b,a),c);").c_str());
  EXPECT_EQ(T[2][0]->seq, 0);
  EXPECT_EQ(T[2][2]->seq, 2);
  free_read_tree(T);
  tnode *root = old_main_read_tree(write_file("(b,(a,c));").c_str());
  EXPECT_EQ(tree2nleaf(root), 3);
  free_tree(root);
}

// Nodes have two children, so the first two of three go under a new left node of length 0 and the
// third becomes the right child. A leaf without a length gets FLT_MIN, which tells it from a
// length of 0 in memory; in the written text both are 0.00000.
TEST(MainReadTree, ThirdChildNestsAndLeavesWithoutLengthGetTheSmallestFloat) {
  std::string file = write_file("(X:0.1,Y:0.2,Z);");
  tnode *T = main_read_tree(file.c_str());
  EXPECT_STREQ(T->file, file.c_str());
  ASSERT_NE(T->left, nullptr);
  EXPECT_STREQ(T->left->left->name, "X");
  EXPECT_STREQ(T->left->right->name, "Y");
  EXPECT_FLOAT_EQ(T->left->dist, 0);
  EXPECT_STREQ(T->right->name, "Z");
  EXPECT_EQ(T->right->dist, FLT_MIN);
  EXPECT_EQ(printed(T), "((X:0.10000,Y:0.20000):0.00000,Z:0.00000);\n");
  free_tree(T);

  // Nesting repeats for each further child: four children become (((W,X),Y),Z), so W sits three
  // steps to the left.
  tnode *W = main_read_tree(write_file("(W,X,Y,Z);").c_str());
  EXPECT_STREQ(W->left->left->left->name, "W");
  EXPECT_STREQ(W->right->name, "Z");
  free_tree(W);
}

// Unlike the guide-tree reader, this one removes blanks inside an unquoted label too, so "A a"
// becomes Aa. Line ends of both kinds go the same way. The numeric label 87 becomes the support of
// its node.
TEST(MainReadTree, BlanksAreRemovedAndLabelsBecomeSupport) {
  tnode *T = main_read_tree(write_file("((A a:1,\n B:2)87:0.5,\r\n C:3);\n").c_str());
  EXPECT_STREQ(T->left->left->name, "Aa");
  EXPECT_FLOAT_EQ(T->left->bootstrap, 87);
  EXPECT_EQ(T->left->left->lseq[0], 0);
  EXPECT_EQ(T->right->lseq[0], 2);
  EXPECT_EQ(printed(T), "((Aa:1.00000,B:2.00000) 87:0.50000,C:3.00000);\n");
  free_tree(T);
}

// The names are copied into strings before the Sequence that holds them is freed.
std::vector<std::string> leaf_names(tnode *T) {
  Sequence *S = tree2seq(T, nullptr);
  std::vector<std::string> names(S->name, S->name + S->nseq);
  free_sequence(S, -1);
  return names;
}

// Quoted labels and bracket comments: the general reader's leaves in walk
// order and the tree written back (which reads back to the same leaves);
// the guide-tree reader's leaves in file order where the names can be
// matched with a set.
TEST(MainReadTree, QuotedLabelsCommentsAndLeavesWithoutLabel) {
  // Cases with a leaf that has no label set guide to false, since such a leaf has no name to match
  // with the list. In the written form a label is quoted where it holds a comma, blank, bracket or
  // quote, and a text label on an inner node is gone.
  const struct {
    std::string text;
    std::vector<std::string> leaves;
    std::string written;
    bool guide;  // the guide-tree reader takes it too
  } cases[] = {
      {"('a b','c,d',e);", {"a b", "c,d", "e"}, "(('a b':0.00000,'c,d':0.00000):0.00000,e:0.00000);\n", true},
      {"(b,c)d:0.1[note];", {"b", "c"}, "(b:0.00000,c:0.00000):0.10000;\n", true},
      {"[&R] ((a[x],b)[y]95:0.2[&&NHX:S=1],'c [d]');",
       {"a", "b", "c [d]"},
       "((a:0.00000,b:0.00000) 95:0.20000,'c [d]':0.00000);\n",
       true},
      {"('it''s':1,'''':2,'(x:y);':3);",
       {"it's", "'", "(x:y);"},
       "(('it''s':1.00000,'''':2.00000):0.00000,'(x:y);':3.00000);\n",
       true},
      {"((a,b)'95':0.5,c);", {"a", "b", "c"}, "((a:0.00000,b:0.00000) 95:0.50000,c:0.00000);\n", true},
      {"(5'end,x);", {"5'end", "x"}, "('5''end':0.00000,x:0.00000);\n", true},  // a quote inside a label
      {"(,,,);", {"", "", "", ""}, "(((:0.00000,:0.00000):0.00000,:0.00000):0.00000,:0.00000);\n", false},
      {"((),a);", {"", "a"}, "(:0.00000,a:0.00000);\n", false},
      {"(:0.5,a);", {"", "a"}, "(:0.50000,a:0.00000);\n", false},
      // a comment holds comments: it ends with its own closing bracket
      {"((a[x[y]z]:0.1,b:0.2)[c]:0.3,c);", {"a", "b", "c"}, "((a:0.10000,b:0.20000):0.30000,c:0.00000);\n", true},
  };
  for (const auto &c : cases) {
    tnode *T = main_read_tree(write_file(c.text).c_str());
    EXPECT_EQ(leaf_names(T), c.leaves) << c.text;
    const std::string written = printed(T);
    EXPECT_EQ(written, c.written) << c.text;
    // Reading the written text must give the same leaves and the same text again, so one pass
    // through the writer already reaches the final form.
    tnode *again = newick_string2tree(written.c_str());
    EXPECT_EQ(leaf_names(again), c.leaves) << written;
    EXPECT_EQ(printed(again), written);
    free_tree(again);
    free_tree(T);
    if (!c.guide) continue;
    Read r(c.text, c.leaves);
    // T[2] keeps the file order even for the cases with three children, which the guide-tree
    // reader reroots.
    for (size_t i = 0; i < c.leaves.size(); i++) EXPECT_EQ(r.T[2][i]->name, c.leaves[i]) << c.text;
  }
}

TEST(MainReadTree, StringsAndTreeLists) {
  EXPECT_EQ(newick_string2tree(nullptr), nullptr);
  tnode *T = newick_string2tree("((A:1,B:1):1,C:2);");
  char *text = tree2string(T);
  EXPECT_STREQ(text, "((A:1.00000,B:1.00000):1.00000,C:2.00000);\n");
  vfree(text);
  free_tree(T);

  std::string file = write_file("(P,Q);");
  Sequence *S = declare_sequence(20, 20, 2);
  vfree(S->name[0]);  // the file's path may be longer than a name field
  S->name[0] = new_string(file);
  // An empty sequence text makes the entry's name a path to read the tree from. The second entry
  // carries the tree itself as its text, and its name ends up in the file field of the root.
  S->seq[0][0] = 0;
  snprintf(S->name[1], 101, "second");
  snprintf(S->seq[1], 21, "(R,(S,T));");
  S->nseq = 2;
  tnode **list = read_tree_list(S);
  EXPECT_EQ(leaf_set(list[0]), (std::multiset<std::string>{"P", "Q"}));
  EXPECT_EQ(tree2nleaf(list[1]), 3);
  EXPECT_STREQ(list[1]->file, "second");
  // The list ends with a null entry. Its trees are freed one by one, and vfree then releases only
  // the array.
  EXPECT_EQ(list[2], nullptr);
  free_tree(list[0]);
  free_tree(list[1]);
  vfree(list);
  free_sequence(S, -1);
}

// The node around A has a single child and is dropped, leaving A with its own length 0.5. Support
// and length of the root are written after the last bracket. A null format gives the same text as
// "newick_tree".
TEST(Writer, RootLengthSingleChildAndOtherForms) {
  tnode *T = main_read_tree(write_file("((A:0.5),B:0.25)90:0.1;").c_str());
  EXPECT_EQ(printed(T), "(A:0.50000,B:0.25000) 90:0.10000;\n");
  std::string file = test_dir() + "/written.nwk";
  print_newick_tree(T, file.c_str());
  EXPECT_EQ(read_file(file), "(A:0.50000,B:0.25000) 90:0.10000;\n");
  // Without a file name the function chooses one and returns it, so the text is read back through
  // the returned name.
  const char *name = tree2file(T, nullptr, "w");
  EXPECT_EQ(read_file(name), "(A:0.50000,B:0.25000) 90:0.10000;\n");
  EXPECT_NE(printed(T, "binary").find(" A"), std::string::npos);
  EXPECT_EQ(printed(T, "newick_tree"), printed(T, nullptr));
  free_tree(T);
}

// The exit happens in the child process, so the tree still exists in this one and is freed here.
TEST(WriterDeathTest, UnknownFormat) {
  tnode *T = newick_string2tree("(A,B);");
  EXPECT_EXIT(printed(T, "nexus_like"), testing::ExitedWithCode(1),
              "nexus_like is an unknown tree format \\[FATAL:ZORVAK\\]");
  free_tree(T);
}

TEST(Leaves, CountingListingAndDuplicates) {
  EXPECT_EQ(tree_file2nseq(write_file("((W,X),(Y,Z));").c_str()), 4);
  EXPECT_EQ(tree_file2nseq(write_file("(X,Y,Z);").c_str()), 3);
  // Commas and brackets inside quotes or comments do not separate leaves: this text has the four
  // leaves 'a,b', c, d and '(e)'.
  EXPECT_EQ(tree_file2nseq(write_file("('a,b',(c,d)[x,y],'(e)');").c_str()), 4);
  tnode *T = newick_string2tree("((A,B),(A,(C,A)));");
  EXPECT_EQ(tree2nseq(T), 5);
  Sequence *S = tree2seq(T, nullptr);
  ASSERT_EQ(S->nseq, 5);
  EXPECT_STREQ(S->name[3], "C");
  free_sequence(S, -1);
  // A occurs three times. The messages give 2 for one occurrence and 1 for the next, the numbers
  // of further occurrences after each; the last has none and prints nothing.
  EXPECT_EQ(tree_contains_duplicates(T), 1);
  testing::internal::CaptureStderr();
  display_tree_duplicates(T);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "\nSequence A is duplicated 2 Times in the tree\nSequence A is duplicated 1 Times in the tree");
  free_tree(T);
  tnode *U = newick_string2tree("(A,B);");
  EXPECT_EQ(tree_contains_duplicates(U), 0);
  free_tree(U);
}

// A caterpillar tree of that many levels: ((..(a,b0),b1)..,b<levels-1>);
std::string caterpillar(int levels) {
  std::string text(levels, '(');
  text += "a";
  for (int i = 0; i < levels; i++) text += ",b" + std::to_string(i) + ")";
  return text + ";";
}

// Gives levels + 1 names in the order in which the leaves stand in the text, as the guide-tree
// reader needs a name for every leaf.
std::vector<std::string> caterpillar_names(int levels) {
  std::vector<std::string> names{"a"};
  for (int i = 0; i < levels; i++) names.push_back("b" + std::to_string(i));
  return names;
}

TEST(ReadTree, LeafListsHoldTheLeavesBelowEachNode) {
  Read r("((D,C),(B,A:0.5):0.2);", {"A", "B", "C", "D"});
  for (int a = 0; r.T[0][a]; a++) {
    tnode *node = r.T[0][a];
    EXPECT_EQ(node->max_nseq, node->nseq);
    EXPECT_EQ(node->lseq2, nullptr);
  }
  EXPECT_EQ(r.root()->nseq, 4);
  EXPECT_EQ(r.root()->right->nseq, 2);
  // the general reader leaves the split lists to recode_tree
  tnode *T = main_read_tree(write_file("((D,C),(B,A:0.5):0.2);").c_str());
  EXPECT_EQ(T->right->nseq, 2);
  EXPECT_EQ(T->right->max_nseq, 2);
  EXPECT_EQ(T->right->lseq2, nullptr);
  Sequence *S = tree2seq(T, nullptr);
  recode_tree(T, S);
  ASSERT_NE(T->right->lseq2, nullptr);
  // S lists the leaves as D, C, B, A, so index 3 is A. It lies below the right node, hence the
  // flag 1, and its 0.5 plus the node's own 0.2 gives 0.7, held as the integer 7000.
  EXPECT_EQ(T->right->lseq2[3], 1);
  EXPECT_EQ(T->right->leaf_blen[3], 7000);
  free_sequence(S, -1);
  free_tree(T);
}

std::vector<int> leaf_list(const tnode *node) { return std::vector<int>(node->lseq, node->lseq + node->nseq); }

// Walk positions of the leaves below each node (left before right), found
// by a walk of its own.
void walk_positions(const tnode *node, int *next, std::map<const tnode *, std::vector<int>> &below) {
  // The counter is shared by the whole walk, so leaves are numbered from left to right. For
  // (A,(B,C)) the root gets 0, 1, 2 and its right child 1, 2. References to std::map entries stay
  // valid while the recursion adds others.
  std::vector<int> &mine = below[node];
  if (node->leaf) {
    mine.push_back((*next)++);
    return;
  }
  for (const tnode *child : {node->left, node->right})
    if (child) {
      walk_positions(child, next, below);
      const std::vector<int> &theirs = below[child];
      below[node].insert(below[node].end(), theirs.begin(), theirs.end());
    }
}

// The general reader's nodes share one list of the leaves in walk order,
// each holding the range of its own leaves; a repeated name is one entry
// per occurrence (leaf p is entry p of the tree's leaf list, tree2seq), so
// repeated names share the list too.
TEST(MainReadTree, LeafListsAreRangesOfOneSharedList) {
  for (const char *text : {
           "((A,B),(C,(D,E)));",
           "(W,X,Y,Z);",              // further children nest
           "(A,B),(C,D);",            // two nodes side by side: the holder is the root
           "((),(A,(B,C)));",         // a leaf without label
           "((A,B),(A,C));",          // a repeated name
           "(((B,A),A),(A,(B,A)));",  // repeated at every level
           "(,,,);",                  // no label at all
       }) {
    tnode *T = newick_string2tree(text);
    Sequence *S = tree2seq(T, nullptr);
    std::map<const tnode *, std::vector<int>> below;
    int leaves = 0;
    walk_positions(T, &leaves, below);
    EXPECT_EQ(leaves, S->nseq) << text;
    // The array ends with a null entry and is released on its own; the nodes in it belong to T and
    // go with free_tree.
    tnode **read = tree2node_list(T, nullptr);
    for (int k = 0; read[k]; k++) {
      EXPECT_EQ(leaf_list(read[k]), below[read[k]]) << text << " node " << k;
      EXPECT_EQ(read[k]->max_nseq, read[k]->nseq) << text;
      if (read[k]->nseq > 0) {
        // Equal pointers show that the node uses the very list of the root, not an equal copy.
        // Nodes without leaves are left out of this check.
        EXPECT_EQ(read[k]->walk, T->walk) << text;
      }
      if (read[k]->leaf) {
        EXPECT_STREQ(S->name[read[k]->lseq[0]], read[k]->name) << text;
      }
    }
    vfree(read);
    free_sequence(S, -1);
    free_tree(T);
  }
}

// The shared list lives as long as a node uses it: pruning frees the old
// top, resizing gives a node a list of its own, recoding replaces them.
TEST(MainReadTree, SharedLeafListsSurvivePruningResizingAndRecoding) {
  tnode *T = newick_string2tree("((A:1,B:1):1,(C:1,D:1):1);");
  Sequence *AB = tree2seq(T->left, nullptr);
  // The pruned tree may have another top, so the returned pointer must replace T. AB is taken from
  // the left subtree beforehand, while T still leads to it.
  T = prune_own_tree(T, AB);
  EXPECT_EQ(leaf_list(T), (std::vector<int>{0, 1}));
  EXPECT_EQ(leaf_list(T->right), (std::vector<int>{1}));
  realloc_tree(T, 6);
  // A null walk marks a node that no longer uses the shared list. Its contents must survive the
  // move, and with room for 6 entries index 5 can be written.
  EXPECT_EQ(T->walk, nullptr);
  EXPECT_EQ(leaf_list(T), (std::vector<int>{0, 1}));
  EXPECT_EQ(leaf_list(T->left), (std::vector<int>{0}));
  T->lseq[5] = 7;  // room of its own
  recode_tree(T, AB);
  EXPECT_EQ(leaf_list(T), (std::vector<int>{0, 1}));
  EXPECT_EQ(T->lseq2[1], 1);
  free_sequence(AB, -1);
  free_tree(T);
}

TEST(ReadTree, TreesAreReadToTheDepthLimit) {
  // A caterpillar of n levels has n + 1 leaves, and a depth equal to the limit is still accepted.
  Read r(caterpillar(TREE_DEPTH_LIMIT), caterpillar_names(TREE_DEPTH_LIMIT));
  EXPECT_EQ(tree2depth(r.root()), TREE_DEPTH_LIMIT);
  EXPECT_EQ(r.root()->nseq, TREE_DEPTH_LIMIT + 1);
}

TEST(ReadTreeDeathTest, TreesDeeperThanTheLimitAreRefused) {
  const std::string text = caterpillar(TREE_DEPTH_LIMIT + 1);
  // The numbers are spelled out, so this text must change together with TREE_DEPTH_LIMIT.
  const std::string expected = "the tree of .*nwk is 10001 levels deep, more than the 10000 levels";
  EXPECT_EXIT(Read(text, caterpillar_names(TREE_DEPTH_LIMIT + 1)), testing::ExitedWithCode(1), expected);
  EXPECT_EXIT(main_read_tree(write_file(text).c_str()), testing::ExitedWithCode(1), expected);
}

// With equal counts, the names missing on either side are reported together. Unequal counts give a
// message of their own, and text without any bracket is a format error.
TEST(ReadTreeDeathTest, NamesAreCheckedBothWays) {
  EXPECT_EXIT(Read("(X,Y);", {"X", "Z"}), testing::ExitedWithCode(1),
              "Sequence Y in the tree .* is not in the alignment.*Sequence Z in the sequences is not in the tree");
  EXPECT_EXIT(Read("(X,Y,Z);", {"X", "Y"}), testing::ExitedWithCode(1),
              "Error: tree not compatible with alignment \\(2 sequences in alignment and 3 in tree");
  EXPECT_EXIT(Read(" X;", {"X"}), testing::ExitedWithCode(1), "Error: Wrong format in tree file .*nwk");
  EXPECT_EXIT(Read("", {"X"}), testing::ExitedWithCode(1), "Error: Wrong format in tree file");
}

// Malformed Newick text: a clear error naming the file, for both readers.
struct Bad {
  const char *text;
  // This is the beginning of a regular expression, so a literal square bracket in it needs
  // escaping.
  const char *message;
};

class BadNewick : public testing::TestWithParam<Bad> {};

TEST_P(BadNewick, GuideTreeReaderNamesTheFile) {
  std::string file = write_file(GetParam().text);
  char **names = names_of({"A", "B", "C"});
  int n = 0;
  // Only the last part of the path is matched, and it has to come after the message text.
  std::string expected = std::string(GetParam().message) + ".*" + file.substr(file.rfind('/') + 1);
  EXPECT_EXIT(read_tree(file.c_str(), &n, 3, names), testing::ExitedWithCode(1), expected);
  free_char(names, -1);
}

// Some of these are faults only for this reader: a repeated name, a name outside A, B, C, a leaf
// without a name and a node with one child are all accepted by the general reader. In the nested
// comment the one closing bracket ends the inner comment and leaves the outer open.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadNewick,
    testing::Values(Bad{"((A,B),C;", "unbalanced brackets"}, Bad{"((A,B),C));", "unbalanced brackets"},
                    Bad{"((A,B),C)", "missing ';'"}, Bad{"((A,B),C)\n\n", "missing ';'"},
                    Bad{"((A:x,B),C);", "non-numeric branch length \\[x\\]"},
                    Bad{"((A:0.1x,B),C);", "non-numeric branch length \\[0.1x\\]"},
                    Bad{"((A,B):-,C);", "non-numeric branch length \\[-\\]"},
                    Bad{"((A,A),B);", "Sequence A is duplicated in the tree"},
                    Bad{"((A,B),Q);", "Sequence Q in the tree"}, Bad{"((A),B,C);", "a node with a single child"},
                    Bad{"((A:1 B,C),D);", "unexpected character 'B'"},
                    Bad{"(('A,B),C);", "unbalanced quote"},
                    Bad{"(('A'x,B),C);", "text after the quoted label 'A'"},
                    Bad{"((A,B)[note,C);", "a comment opened with '\\[' is not closed"},
                    Bad{"((A,B)[a [nested] note,C);", "a comment opened with '\\[' is not closed"},
                    Bad{"((A,B),C);\n(D,E);", "text after the ';' that ends the tree"},
                    Bad{"((A,),C);", "leaf 2 of the tree .* has no name"}));

class BadNewickGeneral : public testing::TestWithParam<Bad> {};

TEST_P(BadNewickGeneral, GeneralReaderNamesTheFile) {
  std::string file = write_file(GetParam().text);
  std::string expected = std::string(GetParam().message) + ".*" + file.substr(file.rfind('/') + 1);
  EXPECT_EXIT(main_read_tree(file.c_str()), testing::ExitedWithCode(1), expected);
}

// In 1e-2q the start is a valid number, but the whole token has to be one. Text that is empty or
// holds just a comment is reported as having no tree.
INSTANTIATE_TEST_SUITE_P(Cases, BadNewickGeneral,
                         testing::Values(Bad{"((A,B),C;", "unbalanced brackets"},
                                         Bad{"((A,B),C));", "unbalanced brackets"},
                                         Bad{"((A,B),C)", "missing ';'"},
                                         Bad{"((A:x,B),C);", "non-numeric branch length \\[x\\]"},
                                         Bad{"((A:1e-2q,B),C);", "non-numeric branch length \\[1e-2q\\]"},
                                         Bad{"(('A,B),C);", "unbalanced quote"},
                                         Bad{"(('A'x,B),C);", "text after the quoted label 'A'"},
                                         Bad{"((A,B)[note,C);", "a comment opened with '\\[' is not closed"},
                                         Bad{"[only a comment]", "no tree"},
                                         Bad{"((A,B)[a [nested] note,C);", "a comment opened with '\\[' is not closed"},
                                         Bad{"((A,B),C);\n(D,E);", "text after the ';' that ends the tree"},
                                         Bad{"", "no tree"}));

// The messages of both readers name the line of the fault, and a control
// byte (a NUL inside a label) is refused naming its line, as every reader
// refuses it.
TEST(BadNewickLines, BothReadersNameTheLine) {
  const struct {
    std::string text;
    const char *message;
  } cases[] = {
      {"((A:0.1,\nB:0.2),\n[note]C:0.3)\n", "missing ';' at the end of the tree in tree file .*nwk line 3"},
      {"((A,B),\nC);\n(D,\nE);", "text after the ';' that ends the tree .* line 3"},
      {"((A,\r\nB:x),C);", "non-numeric branch length \\[x\\] in tree file .*nwk line 2"},
      {"((A,B\n[a\nlong comment]),\nC;\n", "unbalanced brackets .* line 4"},
      {"((A,B),\n[open\nC);", "a comment opened with '\\[' is not closed in tree file .*nwk line 2"},
      {std::string("((A,B") + '\0' + "C),\nD);", "file .*nwk line 1 holds the control character 0x00"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    const std::string file = write_file(c.text);
    char **names = names_of({"A", "B", "C"});
    int n = 0;
    EXPECT_EXIT(read_tree(file.c_str(), &n, 3, names), testing::ExitedWithCode(1), c.message);
    EXPECT_EXIT(main_read_tree(file.c_str()), testing::ExitedWithCode(1), c.message);
    free_char(names, -1);
  }
}

}  // namespace
