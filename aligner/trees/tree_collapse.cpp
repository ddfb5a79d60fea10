// Collapsing subtrees and ordering leaves by tree distance.
#include "trees/tree_collapse.h"

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <vector>

#include "formats/list_files.h"
#include "trees/newick_trees.h"
#include "trees/tree_edit.h"
#include "trees/tree_walks.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "system/file_access.h"
#include "base/memory.h"
#include "base/program_info.h"
#include "records/sequence.h"
#include "base/strings.h"

namespace {

// The name ends with the pattern and holds it only there.
bool ends_with_only(const char *name, const char *pattern) {
  // strstr returns the first hit, so the rest is as long as the pattern only when that hit is at
  // the very end: with _HUM, A_HUM passes but A_HUM_HUM fails, since 8 characters remain instead
  // of 4. An empty pattern matches nothing.
  const char *p = strstr(name, pattern);
  return p && pattern[0] && strlen(p) == strlen(pattern);
}

// Turns the node itself into a leaf instead of replacing it, so the parent's link stays valid.
// lseq and lseq2 keep their old content.
void make_leaf(tnode *t, const char *name) {
  free_tree(t->left);
  free_tree(t->right);
  free_tree(t->bottom);
  t->left = t->right = t->bottom = nullptr;
  t->leaf = t->nleaf = 1;
  t->nseq = 1;
  snprintf(t->name, 101, "%s", name);
}

// Goes top down, so the largest subtree whose names all qualify becomes one leaf and nothing below
// it is visited. Each lseq entry indexes S->name, so the tree must already be coded on this same
// S.
void collapse_walk(tnode *t, Sequence *S, const char *pattern) {
  if (!t) return;
  bool all = t->nseq > 0;
  for (int i = 0; i < t->nseq && all; i++) all = ends_with_only(S->name[t->lseq[i]], pattern);
  if (all) {
    make_leaf(t, pattern);
    return;
  }
  collapse_walk(t->left, S, pattern);
  collapse_walk(t->right, S, pattern);
}

void free_groups(char ***groups) {
  for (int g = 0; groups && groups[g]; g++) free_char(groups[g], -1);
  vfree(groups);
}

// Frees the nodes that collapse_sub_tree cut off (it only unlinks them).
void collapse_and_free(tnode *t, int n, int *mark, const char *name) {
  if (!t) return;
  if (memcmp(t->lseq2, mark, sizeof(int) * (size_t)n) == 0) {
    make_leaf(t, name);
    return;
  }
  collapse_and_free(t->right, n, mark, name);
  collapse_and_free(t->left, n, mark, name);
}

}  // namespace

tnode *collapse_tree(tnode *t, Sequence *S, const char *pattern) {
  if (!t) return t;
  Sequence *own = nullptr;
  if (!S) {
    S = own = tree2seq(t, nullptr);
    recode_tree(t, S);
  }
  collapse_walk(t, S, pattern);
  free_sequence(own, -1);
  return t;
}

tnode *tree2collapsed_tree(tnode *t, int n, char **words) {
  Sequence *S = tree2seq(t, nullptr);
  recode_tree(t, S);
  if (n == 0) {
    free_sequence(S, -1);
    return t;
  }
  char ***groups = nullptr;
  if (n == 1) {
    if (!check_file_exists(words[0])) {
      free_sequence(S, -1);
      printf_exit(1, stderr, "\nERROR: file <%s> does not exist [FATAL:%s]\n", words[0], PROGRAM);
    }
    groups = read_group(words[0]);
  } else {
    groups = (char ***)vcalloc(2, sizeof(char **));
    groups[0] = declare_char(n + 2, 101);
    // Lays the words out as the loop below reads a group: entry count, group name, then members.
    // The three words G a b give "4", G, a, b, and members are taken from entries 2 and 3.
    snprintf(groups[0][0], 101, "%d", n + 1);
    for (int i = 0; i < n; i++) snprintf(groups[0][i + 1], 101, "%s", words[i]);
  }
  std::vector<int> mark((size_t)S->nseq);
  for (int g = 0; groups[g]; g++) {
    const int nw = atoi(groups[g][0]);
    if (nw < 2) continue;
    std::fill(mark.begin(), mark.end(), 0);
    for (int w = 2; w < nw; w++) {
      const int i = name_is_in_list(groups[g][w], S->name, S->nseq, 100);
      if (i >= 0) mark[(size_t)i] = 1;
    }
    // Collapsing leaves lseq2 as it was, so a later group that encloses an earlier one still finds
    // its node. A match at the top turns the whole tree into one leaf, so the remaining groups are
    // skipped.
    if (t->lseq2 && memcmp(t->lseq2, mark.data(), sizeof(int) * mark.size()) == 0) {
      make_leaf(t, groups[g][1]);
      break;
    }
    collapse_and_free(t->right, S->nseq, mark.data(), groups[g][1]);
    collapse_and_free(t->left, S->nseq, mark.data(), groups[g][1]);
  }
  free_groups(groups);
  free_sequence(S, -1);
  return t;
}

void node_sort(const char *name, tnode *t) {
  t = tree2root(t);
  tnode *start = nullptr;
  // The searches below start at the two children, so a tree that is a single leaf has to be tested
  // here.
  if (t->leaf && strcmp(t->name, name) == 0) start = t;
  if (!start) start = tree2node(name, t->right);
  if (!start) start = tree2node(name, t->left);
  if (!start) printf_exit(1, stderr, "ERROR: %s is not in the tree [FATAL:%s]\n", name, PROGRAM);
  Sequence *S = tree2seq(t, nullptr);
  recode_tree(t, S);
  clear_tree(t);
  int **table = declare_int(S->nseq, 3);
  display_tree_from_node(start, 0, 0, table);
  std::vector<int *> rows(table, table + S->nseq);  // the table keeps its own row order
  qsort(rows.data(), rows.size(), sizeof(int *), cmp_tree_array);
  for (int *r : rows) fprintf(stdout, ">%s %d %d\n", S->name[r[0]], r[1], r[2]);
  free_int(table, -1);
  free_sequence(S, -1);
  myexit(0);
}
