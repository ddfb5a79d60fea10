/*
 * Gives the tree tests their input and an independent view of the results. Text and names go in
 * through write_file and names_of, and the trees that come back are measured by recursive walks.
 * The walks follow left, right and bottom, so they also cover nodes with a third link.
 * leaves_below is the base of leaf_set and of the splits, and robinson_foulds compares two trees
 * through their split sets, without regard to root, order of children or lengths.
 */
#pragma once
// Helpers of the tree tests: files with a given text, leaf names, splits
// (for Robinson-Foulds distances) and total branch lengths of a tree.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "trees/newick_trees.h"
#include "trees/tree_nodes.h"
#include "base/arrays.h"
#include "base/memory.h"
#include "records/tests/test_util.h"

namespace zvtree {

inline std::string test_dir() {
  const char *d = getenv("ZV_TEST_PRIVATE_DIR");
  return d ? d : "/tmp";
}

// A new file in the test folder holding text; returns its name.
inline std::string write_file(const std::string &text) {
  // The counter separates the files of one process and the process id those of parallel runs.
  static int counter = 0;
  std::string name = test_dir() + "/t" + std::to_string(getpid()) + "_" + std::to_string(counter++) + ".nwk";
  std::ofstream(name) << text;
  return name;
}

inline std::string read_file(const std::string &name) { return zvt::slurp(name); }

// Name lists as accounted char tables (free_char).
inline char **names_of(const std::vector<std::string> &names) {
  // Keeps at least one row so that an empty list still gives a table. A row takes 100 characters
  // and the closing null; longer names are cut.
  char **list = declare_char((int)std::max<size_t>(names.size(), 1), 101);
  for (size_t a = 0; a < names.size(); a++) snprintf(list[a], 101, "%s", names[a].c_str());
  return list;
}

inline bool is_leaf(const tnode *n) { return !n->left && !n->right && !n->bottom; }

inline void leaves_below(const tnode *n, std::vector<std::string> &out) {
  if (!n) return;
  if (is_leaf(n)) {
    out.push_back(n->name);
    return;
  }
  leaves_below(n->left, out);
  leaves_below(n->right, out);
  leaves_below(n->bottom, out);
}

inline std::multiset<std::string> leaf_set(const tnode *root) {
  std::vector<std::string> v;
  leaves_below(root, v);
  return std::multiset<std::string>(v.begin(), v.end());
}

// with_root concerns the starting node alone: the recursive calls use the default, so every branch
// below is counted.
inline double total_length(const tnode *n, bool with_root = true) {
  if (!n) return 0;
  double s = with_root ? n->dist : 0;
  return s + total_length(n->left) + total_length(n->right) + total_length(n->bottom);
}

// Unrooted splits: every inner branch as the side without the first name.
inline void collect_splits(const tnode *n, const std::string &anchor, size_t nleaf,
                           std::set<std::set<std::string>> &out) {
  if (!n || is_leaf(n)) return;
  for (const tnode *c : {n->left, n->right, n->bottom}) collect_splits(c, anchor, nleaf, out);
  std::vector<std::string> below;
  leaves_below(n, below);
  std::set<std::string> side(below.begin(), below.end());
  // Both children of a root describe the same branch. In ((A,B),(C,D)) with anchor A, the node
  // (A,B) is turned into {C,D}, the set its sister gives, and the outer set keeps one copy. The
  // climb to the top relies on correct parent links.
  if (side.count(anchor)) {
    std::vector<std::string> all;
    const tnode *r = n;
    while (r->parent) r = r->parent;
    leaves_below(r, all);
    std::set<std::string> other;
    for (auto &x : all)
      if (!side.count(x)) other.insert(x);
    side = other;
  }
  // Each side needs two leaves, because a single leaf is cut off in any tree over the same names.
  // Of four leaves a side of 2 counts and a side of 3 does not.
  if (side.size() >= 2 && side.size() + 2 <= nleaf) out.insert(side);
}

inline std::set<std::set<std::string>> splits(const tnode *root) {
  std::vector<std::string> all;
  leaves_below(root, all);
  std::sort(all.begin(), all.end());
  std::set<std::set<std::string>> out;
  // The smallest name is the anchor, so two trees over the same leaves turn their splits the same
  // way and can be compared as sets.
  if (!all.empty()) collect_splits(root, all[0], all.size(), out);
  return out;
}

// Counts the splits found in one tree but not in the other, in both directions. Two four-leaf
// trees with different inner splits are therefore 2 apart.
inline size_t robinson_foulds(const tnode *a, const tnode *b) {
  auto sa = splits(a), sb = splits(b);
  size_t d = 0;
  for (auto &s : sa) d += !sb.count(s);
  for (auto &s : sb) d += !sa.count(s);
  return d;
}

}  // namespace zvtree
