// The DPA guide tree of a sequence set from k-tuple similarities.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "alnutil/seq_sets.h"
#include "trees/tree_nodes.h"
#include "trees/tree_values.h"
#include "records/sequence.h"

namespace {

std::string mutate(std::string s, std::mt19937 &rng, int n) {
  for (int k = 0; k < n; k++) s[rng() % s.size()] = "ACDEFGHIKLMNPQRSTVWY"[rng() % 20];
  return s;
}

void collect_leaves(tnode *t, std::vector<tnode *> &leaves) {
  if (!t) return;
  if (t->nleaf == 1) leaves.push_back(t);
  else {
    collect_leaves(t->left, leaves);
    collect_leaves(t->right, leaves);
  }
}

TEST(DpaSeqTree, TwoFamiliesJoinAtTheirLowestSimilarity) {
  std::mt19937 rng(3);
  std::string a, c;
  for (int k = 0; k < 80; k++) a += "ACDEFGHIKLMNPQRSTVWY"[rng() % 20];
  for (int k = 0; k < 80; k++) c += "ACDEFGHIKLMNPQRSTVWY"[rng() % 20];
  std::vector<std::string> seqs = {a, mutate(a, rng, 3), c, mutate(c, rng, 3)};
  std::vector<std::string> names = {"a1", "a2", "c1", "c2"};
  std::vector<char *> ps, pn;
  for (auto &s : seqs) ps.push_back(&s[0]);
  for (auto &n : names) pn.push_back(&n[0]);
  Sequence *S = fill_sequence_struc(4, ps.data(), pn.data(), nullptr);
  snprintf(S->type, 30, "PROTEIN");

  tnode *t = seq2dpa_tree(S, nullptr);
  ASSERT_NE(t, nullptr);
  std::vector<tnode *> leaves;
  collect_leaves(t, leaves);
  ASSERT_EQ(leaves.size(), 4u);
  for (tnode *l : leaves) EXPECT_FLOAT_EQ(l->dist, 100);
  // Every internal node holds the lowest similarity across its two sides:
  // the node joining a family is far above the one joining both.
  // (k-tuple similarities: 70 for no shared word, 100 for the same words)
  EXPECT_LT(t->dist, 75);
  bool family_found = false;
  for (tnode *side : {t->left, t->right})
    if (side && side->nleaf == 2) {
      family_found = true;
      EXPECT_GT(side->dist, 85);
      EXPECT_LE(side->dist, 100);
    }
  EXPECT_TRUE(family_found);
  free_tree(t);
  free_sequence(S, -1);
}

}  // namespace
