// Splits and tree comparison.
#include "trees/tree_splits.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/arrays.h"
#include "system/file_access.h"
#include "base/memory.h"
#include "records/sequence.h"

namespace {

int count_ones(const int *a, int n) {
  int s = 0;
  for (int i = 0; i < n; i++) s += a[i] != 0;
  return s;
}

// Works from the leaves up, right subtree first, and starts a new line for each node before its
// code. The top gets an empty line. Its two children hold complementary splits, so the code of the
// first one met, normally the right, is written and the other leaves an empty line.
void code_walk(tnode *t, tnode *root, int n, FILE *fp, bool *root_child_done) {
  if (!t) return;
  code_walk(t->right, root, n, fp, root_child_done);
  code_walk(t->left, root, n, fp, root_child_done);
  fprintf(fp, "\n");
  if (!t->parent) return;
  if (t->parent == root) {
    if (*root_child_done) return;
    *root_child_done = true;
  }
  // Writes the smaller side as ones: with n = 5, three ones exceed 5 / 2 = 2 and 11100 comes out
  // as 00011. An exact half, such as two of four, is written as it stands.
  const bool complement = count_ones(t->lseq2, n) > n / 2;
  for (int i = 0; i < n; i++) fprintf(fp, "%d", complement ? 1 - (t->lseq2[i] != 0) : (t->lseq2[i] != 0));
}

// The first node of t (t, right, left) with exactly the split of node.
tnode *search_same_side(tnode *node, tnode *t, int n) {
  if (!t) return nullptr;
  // The comparison is bytewise over n ints, so both lists must use the same value, 1, for members;
  // another non-zero value would not match.
  if (memcmp(node->lseq2, t->lseq2, sizeof(int) * (size_t)n) == 0) return t;
  if (tnode *r = search_same_side(node, t->right, n)) return r;
  return search_same_side(node, t->left, n);
}

}  // namespace

// Both readings are tested in one pass that stops once neither can hold. 1100 against 0011 ends
// with complement still true; 1100 against 1000 loses complement at index 0 and equal at index 1,
// giving 0.
int new_compare_split(const int *a, const int *b, int n) {
  if (n <= 0) return 1;
  bool equal = true, complement = true;
  for (int i = 0; i < n && (equal || complement); i++) {
    equal = equal && a[i] == b[i];
    complement = complement && a[i] != b[i];
  }
  return equal || complement;
}

// Tests t before its right and then its left subtree, and returns the first node with the same
// split in either orientation. The node returned belongs to t and may hold the opposite side.
tnode *new_search_split(tnode *node, tnode *t, int n) {
  if (!t) return nullptr;
  if (new_compare_split(node->lseq2, t->lseq2, n)) return t;
  if (tnode *r = new_search_split(node, t->right, n)) return r;
  return new_search_split(node, t->left, n);
}

// Visits t1 from the leaves up while t2 stays at its top, so each t1 node is looked up in the
// whole of t2. Totals are added to sim, and the return value is the number of t1 nodes counted.
// Both trees need lseq2 coded on the same n sequences.
int new_compare_trees(tnode *t1, tnode *t2, int n, treesim *sim) {
  if (!t1 || !t2) return 0;
  int count = new_compare_trees(t1->left, t2, n, sim);
  count += new_compare_trees(t1->right, t2, n, sim);
  // A top node without a length stands for no branch, so it enters neither the totals nor the
  // count.
  if (!t1->parent && t1->dist == 0) return count;
  // The two top branches of a rooted tree hold complementary splits: the
  // node with the same side is taken before a complement, so that a tree
  // compared with itself matches every node with itself.
  tnode *match = n == 0 ? t2 : search_same_side(t1, t2, n);
  if (!match) match = new_compare_split(t1->lseq2, t2->lseq2, n) ? t2 : new_search_split(t1, t2->right, n);
  if (!match) match = new_search_split(t1, t2->left, n);
  // Lengths are compared by magnitude. Matched branches of 0.3 and -0.2 add 0.3 to len_max and 0.2
  // to len_sim; an unmatched branch of 0.3 adds 0.3 to len_max and nothing to len_sim.
  const float d1 = fabsf(t1->dist), d2 = match ? fabsf(match->dist) : 0;
  sim->len_max += d1 > d2 ? d1 : d2;
  if (!match) sim->n_missing++;
  if (t1->nseq < 2) {
    sim->len_sim += d1 < d2 ? d1 : d2;
  } else {
    // A split weighs as much as its smaller side: a node over 7 of 10 sequences counts 3, the same
    // as its complement.
    const int m = t1->nseq < n - t1->nseq ? t1->nseq : n - t1->nseq;
    sim->n_internal += 1;
    sim->w_total += (float)m;
    if (match) {
      sim->n_found += 1;
      sim->w_found += (float)m;
      sim->len_sim += d1 < d2 ? d1 : d2;
      // Support builds up in t1 alone, so comparing it with several trees in turn counts how many
      // hold the node. Reset it first if an earlier count must not be included.
      t1->bootstrap += 1;
    }
  }
  return count + 1;
}

// The two directions are pooled before dividing, not averaged: 3 of 4 nodes found one way and 3 of
// 6 the other give 600 / 10 = 60. Both trees are changed, through their recoding and through the
// support added to matched internal nodes.
float simple_tree_cmp(tnode *t1, tnode *t2, Sequence *S, int mode) {
  recode_tree(t1, S);
  recode_tree(t2, S);
  treesim a = treesim(), b = treesim();
  new_compare_trees(t1, t2, S->nseq, &a);
  new_compare_trees(t2, t1, S->nseq, &b);
  if (mode == 1) return (a.n_found + b.n_found) * 100 / (a.n_internal + b.n_internal);
  if (mode == 2) return (a.w_found + b.w_found) * 100 / (a.w_total + b.w_total);
  return (a.len_sim + b.len_sim) * 100 / (a.len_max + b.len_max);
}

// Appends rows from the leaves up, starting at *count and advancing it. The caller sets *count and
// provides enough rows of at least n + 1 ints. The return value says whether there was a tree and
// a table, not how many rows were added.
int tree2split_list(tnode *t, int n, int **table, int *count) {
  if (!t || !table) return 0;
  tree2split_list(t->right, n, table, count);
  tree2split_list(t->left, n, table, count);
  // Leaves, the top, its direct children and zero-length branches give no row.
  if (!t->right || !t->parent || !t->parent->parent || t->dist == 0) return 1;
  int s = 0, key = 0;
  for (int i = 0; i < n; i++)
    if (t->lseq2[i]) {
      s++;
      // The key sums the 1-based positions of the node's own side, before the row may be
      // complemented below: members 1 and 3 give 4.
      key += i + 1;
    }
  int *row = table[*count];
  row[n] = key;
  if (key == 0) fprintf(stderr, "0");
  // The row marks the smaller side. With n = 5 and s = 3 the list is inverted to two ones; on a
  // tie it is kept unchanged.
  for (int i = 0; i < n; i++) row[i] = n - s >= s ? (t->lseq2[i] != 0) : (t->lseq2[i] == 0);
  (*count)++;
  return 1;
}

split_struc *declare_split(int n) {
  split_struc *s = (split_struc *)vcalloc(1, sizeof(split_struc));
  // The extra character leaves room for the terminator, as print_split fills the first n.
  s->split = (char *)vcalloc((size_t)n + 1, sizeof(char));
  return s;
}

// The seq member is left alone, since print_split stores the caller's Sequence there.
split_struc *free_split(split_struc *s) {
  if (s) {
    vfree(s->split);
    vfree(s);
  }
  return nullptr;
}

// The row needs n + 2 ints: flags in 0 .. n - 1 and the number of trees holding the split in n +
// 1. A count of 30 among 40 trees scores 75; without trees the score is 0.
split_struc *print_split(int row, int **table, Sequence *trees, Sequence *S, const char *title, const char *file) {
  const int n = S->nseq;
  split_struc *sp = declare_split(n);
  int ones = 0;
  for (int i = 0; i < n; i++) {
    sp->split[i] = table[row][i] ? '1' : '0';
    ones += table[row][i] != 0;
  }
  sp->n = table[row][n + 1];
  sp->score = trees && trees->nseq ? (float)sp->n * 100 / (float)trees->nseq : 0;
  sp->seq = S;
  fprintf(stdout, "\n>%s", sp->split);
  fprintf(stdout, " NumberSplit %5d SplitSize %5d Score %5.2f %s ", sp->n, ones, sp->score, title ? title : "");
  fprintf(stdout, "(");
  bool first = true;
  for (int i = 0; i < n; i++)
    if (table[row][i]) {
      fprintf(stdout, "%s%s", first ? "" : ",", S->name[i]);
      first = false;
    }
  fprintf(stdout, ")");
  if (file) {
    char ***lines = file2list(file, " \t,;\n");
    for (int l = 0; lines && lines[l]; l++) {
      bool hit = false;
      const int nw = atoi(lines[l][0]);  // words at 1 .. nw - 1
      // This is a substring test, so a longer word containing the code is a hit too. A hit prints
      // the line's third word, which exists when nw is at least 4.
      for (int w = 1; w < nw && !hit; w++) hit = strstr(lines[l][w], sp->split) != nullptr;
      if (hit) fprintf(stdout, "\n\t%s %s", sp->split, nw >= 4 ? lines[l][3] : "");
    }
    for (int l = 0; lines && lines[l]; l++) free_char(lines[l], -1);
    vfree(lines);
  }
  return sp;
}

void display_code(tnode *t, int n, FILE *fp) {
  bool done = false;
  code_walk(t, t, n, fp, &done);
}

// Next to a leaf's name goes the split of its parent, which shows the group the leaf sits in; a
// leaf that is itself the top shows its own.
void display_leaf_nb(tnode *t, int n, FILE *fp, const char *text) {
  if (!t) return;
  display_leaf_nb(t->right, n, fp, text);
  display_leaf_nb(t->left, n, fp, text);
  if (!t->leaf) return;
  fprintf(fp, "%s ", t->name);
  for (int i = 0; i < n; i++) fprintf(fp, "%d", t->parent ? (t->parent->lseq2[i] != 0) : (t->lseq2[i] != 0));
  fprintf(fp, " %s\n", text ? text : "");
}
