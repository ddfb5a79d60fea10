// Split counting over tree lists and node support over replicate trees.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "alnutil/seq_sets.h"
#include "trees/newick_trees.h"
#include "trees/node_support.h"
#include "trees/split_counts.h"
#include "records/alignment.h"
#include "base/memory.h"
#include "records/sequence.h"
#include "base/tests/stream_text.h"
#include "tree_test_util.h"

namespace {
using namespace zvtree;

// The pointers lead into the strings of v, so v has to outlive the call.
Sequence *names(const std::vector<std::string> &v) {
  std::vector<char *> p;
  for (const std::string &s : v) p.push_back(const_cast<char *>(s.c_str()));
  return fill_sequence_struc((int)p.size(), nullptr, p.data(), nullptr);
}

// Puts each tree text in a row of its own, named r0, r1 and so on. A row has room for 199
// characters and the closing NUL; longer text would be cut.
Alignment *rows(const std::vector<std::string> &trees) {
  Alignment *A = declare_aln2((int)trees.size(), 200);
  A->nseq = (int)trees.size();
  for (size_t i = 0; i < trees.size(); i++) {
    snprintf(A->name[i], 101, "r%zu", i);
    snprintf(A->seq_al[i], 200, "%s", trees[i].c_str());
  }
  return A;
}

TEST(NodeSupport, RowsOfAnAlignment) {
  Alignment *A = rows({"((A:1,B:1):1,(C:1,D:1):1);", "((A:1,B:1):1,(C:1,D:1):1);", "((A:1,C:1):1,(B:1,D:1):1);"});
  treelist2node_support(A);
  EXPECT_EQ(A->nseq, 1);
  EXPECT_STREQ(A->name[0], "OriginalDistanceTree");
  // each replicate: 7 nodes; the first two hold all, the third 5 of 7
  EXPECT_STREQ(A->seq_comment[0], "Replicates: 3 AverageNodeSupport: 135.71 % Source: seq_reformat");
  // The result replaces the rows with the first tree, its support given as a count of trees. The
  // split of A, B from C, D occurs in r0 and r1 but not in r2, hence 2.
  EXPECT_EQ(std::string(A->seq_al[0]), "((A:1.00000,B:1.00000) 2:1.00000,(C:1.00000,D:1.00000) 2:1.00000);");
  free_aln(A);
  // Both rows hold the same tree, so the outcome does not depend on which one is chosen.
  Alignment *B = rows({"((A:1,B:1):1,(C:1,D:1):1);", "((A:1,B:1):1,(C:1,D:1):1);"});
  treelist2node_support_best(B);
  EXPECT_EQ(std::string(B->seq_al[0]).substr(0, 9), "((A:1.000");
  EXPECT_EQ(B->nseq, 1);
  free_aln(B);
}

TEST(NodeSupport, CladeShareOfAGroup) {
  const char *tree = "(((A:1,B:1):1,C:1):1,(D:1,E:1):1);";
  // The share is the group's size over that of the smallest clade or complement holding it. A and
  // C need the clade A, B, C, giving 2/3.
  struct Case {
    std::vector<std::string> group;
    float share;
  } cases[] = {{{"A", "B"}, 1}, {{"D"}, 1}, {{"A", "C"}, 2.0f / 3}, {{"A", "D"}, 2.0f / 4}};  // complements count: all but C
  for (const Case &c : cases) {
    Sequence *G = names(c.group);
    EXPECT_FLOAT_EQ(group2tree_score(G, tree), c.share) << c.group.size();
    free_sequence(G, -1);
  }
  // A null group gives -1, which no real share can be.
  EXPECT_FLOAT_EQ(group2tree_score(nullptr, ""), -1);
}

}  // namespace
