// Tree comparison commands.
#include "trees/tree_compare.h"

#include <cstdio>
#include <initializer_list>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "alnutil/seq_sets.h"
#include "formats/seq_readers.h"
#include "trees/newick_trees.h"
#include "trees/tree_edit.h"
#include "trees/tree_values.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "base/memory.h"
#include "base/program_info.h"
#include "records/sequence.h"
#include "base/sorting.h"
#include "base/strings.h"
#include "base/timing.h"

namespace {

// Leaves are matched between the trees by name, so a repeated name would make the match ambiguous.
// The duplicates are displayed and the run ends with status 1; t1 is tested first.
void check_duplicates(tnode *t1, tnode *t2) {
  if (tree_contains_duplicates(t1)) {
    display_tree_duplicates(t1);
    printf_exit(1, stderr, "\nFirst Tree Contains Duplicated Sequences [main_compare_trees][FATAL:%s]", PROGRAM);
  }
  if (tree_contains_duplicates(t2)) {
    display_tree_duplicates(t2);
    fprintf(stderr, "\nSecond Tree Contains Duplicated Sequences [main_compare_trees]");
    myexit(1);
  }
}

// The names of both trees, in the leaf order of the one with fewer leaves
// (compared over their first 100 characters).
Sequence *common_leaves(tnode *t1, tnode *t2) {
  Sequence *S1 = tree2seq(t1, nullptr), *S2 = tree2seq(t2, nullptr);
  Sequence *order = S2->nseq < S1->nseq ? S2 : S1, *other = order == S1 ? S2 : S1;
  std::unordered_set<std::string> in_other;
  for (int i = 0; i < other->nseq; i++) in_other.insert(std::string(other->name[i]).substr(0, 100));
  // Holds pointers into S1 or S2, not copies, so both sets must live until the new set has been
  // built. With equal leaf counts the order is that of t1.
  std::vector<char *> names;
  for (int i = 0; i < order->nseq; i++)
    if (in_other.count(std::string(order->name[i]).substr(0, 100))) names.push_back(order->name[i]);
  Sequence *S = fill_sequence_struc((int)names.size(), nullptr, names.data(), nullptr);
  free_sequence(S1, -1);
  free_sequence(S2, -1);
  return S;
}

// Prunes in place: the pruned root's record is copied into the top node so
// that the caller's pointer stays the root.
void prune_in_place(tnode *t, Sequence *S) {
  tnode *r = prune_tree(t, S);
  if (r == t) return;
  tnode *l = r->left, *rr = r->right, *b = r->bottom;
  // Swapping leaves each record with one name, so the discarded name goes away with r.
  std::swap(t->name, r->name);
  t->leaf = r->leaf;
  t->nleaf = r->nleaf;
  t->left = l;
  t->right = rr;
  t->bottom = b;
  t->parent = nullptr;
  t->bootstrap = r->bootstrap;
  t->dist = r->dist;
  // The children still name r as their parent; they must point to t before r is freed, or later
  // upward walks would reach a released node.
  for (tnode *c : {l, rr, b})
    if (c) c->parent = t;
  r->left = r->right = r->bottom = nullptr;
  free_tree_node(r);
}

int count_ones(const int *a, int n) {
  int s = 0;
  for (int i = 0; i < n; i++) s += a[i] != 0;
  return s;
}

}  // namespace

treesim *tree_cmp(tnode *t1, tnode *t2) {
  check_duplicates(t1, t2);
  Sequence *S = common_leaves(t1, t2);
  // With fewer than three leaves an unrooted tree has no branching to compare, so the run stops
  // before either tree is pruned.
  if (S->nseq < 3) {
    fprintf(stderr, "\nERROR: Your two do not have enough common leaf to be compared [FATAL:PROGRAM]");
    free_sequence(S, -1);
    myexit(1);
    return nullptr;
  }
  prune_in_place(t1, S);
  prune_in_place(t2, S);
  // The estimate is made on the pruned trees, which may be much smaller, and before recode_tree
  // builds their lists.
  check_tree_memory("the split lists of two trees", S->nseq,
                    coded_tree_bytes(t1, S->nseq) + coded_tree_bytes(t2, S->nseq));
  recode_tree(t1, S);
  recode_tree(t2, S);
  const int n = S->nseq;
  free_sequence(S, -1);
  treesim *A = (treesim *)vcalloc(1, sizeof(treesim));
  treesim B = treesim();
  // The comparison is run in both directions and pooled, so nodes of either tree without a partner
  // lower the score. With 4 of 5 nodes found one way and 2 of 5 the other, n_found becomes 6 * 100
  // / 10 = 60.
  new_compare_trees(t1, t2, n, A);
  new_compare_trees(t2, t1, n, &B);
  A->n_nodes = tree2nnode(t1);
  A->n_seq = n;
  A->n_found = (A->n_found + B.n_found) * 100 / (A->n_internal + B.n_internal);
  A->w_found = (A->w_found + B.w_found) * 100 / (A->w_total + B.w_total);
  A->len_sim = (A->len_sim + B.len_sim) * 100 / (A->len_max + B.len_max);
  A->n_missing = (A->n_missing + B.n_missing) / 2;
  return A;
}

tnode *main_compare_trees(tnode *t1, tnode *t2, FILE *fp) {
  treesim *s = tree_cmp(t1, t2);
  fprintf(fp, "\n#tree_cmp|T: %.f W: %.2f L: %.2f RF: %d N: %d S: %d", s->n_found, s->w_found, s->len_sim,
          s->n_missing, s->n_nodes, s->n_seq);
  fprintf(fp, "\n#tree_cmp_def|T: ratio of identical nodes");
  fprintf(fp, "\n#tree_cmp_def|W: ratio of identical nodes weighted with the min Nseq below node");
  fprintf(fp, "\n#tree_cmp_def|L: average branch length similarity");
  fprintf(fp, "\n#tree_cmp_def|RF: Robinson and Foulds");
  fprintf(fp, "\n#tree_cmp_def|N: number of Nodes in T1 [unrooted]");
  fprintf(fp, "\n#tree_cmp_def|S: number of Sequences in T1\n");
  vfree(s);
  return t1;
}

void main_compare_splits(tnode *t1, tnode *t2, const char *, FILE *fp) {
  check_duplicates(t1, t2);
  Sequence *S = common_leaves(t1, t2);
  prune_in_place(t1, S);
  prune_in_place(t2, S);
  const int n = S->nseq;
  check_tree_memory("the split lists and split tables of two trees", n,
                    coded_tree_bytes(t1, n) + coded_tree_bytes(t2, n) + 2 * int_table_bytes(10.0 * n + 1, n + 2));
  recode_tree(t1, S);
  recode_tree(t2, S);
  int **s1 = declare_int(10 * n + 1, n + 2), **s2 = declare_int(10 * n + 1, n + 2);
  int n1 = 0, n2 = 0;
  tree2split_list(t1, n, s1, &n1);
  tree2split_list(t2, n, s2, &n2);
  for (int a = 0; a < n1; a++) {
    // Each split of t1 is scored against all splits of t2 and keeps its best match, so one split
    // of t2 may serve several of t1.
    const int e = count_ones(s1[a], n);
    int score = 0;
    for (int b = 0; b < n2; b++) {
      const int h = count_ones(s2[b], n);
      int both = 0, h_only = 0;
      for (int i = 0; i < n; i++) {
        both += s1[a][i] && s2[b][i];
        h_only += !s1[a][i] && s2[b][i];
      }
      // Twice the shared members over the summed sizes, in percent: 100 for equal sets, 0 for
      // disjoint ones. The condition avoids dividing by zero when both sets are empty.
      const int x = e + h ? 200 * both / (e + h) : 0;
      // The same score for the complement of s1, because a split and its complement cut an
      // unrooted tree at the same branch. For n = 5, 11000 against 00111 gives x = 0 but y = 200 *
      // 3 / (3 + 3) = 100.
      const int y = n - e + h ? 200 * h_only / (n - e + h) : 0;
      const int m = x > y ? x : y;
      if (m > score) score = m;
    }
    fprintf(fp, "\n%4d %4d ", e, score);
    for (int i = 0; i < n; i++) fprintf(fp, "%d", s1[a][i]);
  }
  free_int(s1, -1);
  free_int(s2, -1);
  free_sequence(S, -1);
  myexit(0);
}

tnode *main_compare_trees_list(tnode *ref, Sequence *list, FILE *) {
  Sequence *S = tree2seq(ref, nullptr);
  tnode **trees = read_tree_list(list);
  reset_boot_tree(ref, 0);
  recode_tree(ref, S);
  for (int i = 0; trees[i]; i++) {
    // Leaves foreign to ref are removed, and recoding on the same S makes entry i mean the same
    // sequence in both trees. ref itself is never pruned.
    prune_in_place(trees[i], S);
    recode_tree(trees[i], S);
    treesim sim = treesim();
    new_compare_trees(ref, trees[i], S->nseq, &sim);
  }
  for (int i = 0; trees[i]; i++) free_tree(trees[i]);
  vfree(trees);
  free_sequence(S, -1);
  return ref;
}

int **treelist2avg_treecmp(tnode **trees, const char *file) {
  tnode **own = nullptr;
  if (file) {
    Sequence *L = get_fasta_sequence(file, nullptr);
    own = trees = read_tree_list(L);
    free_sequence(L, -1);
  }
  const int n = treelist2n(trees);
  int **rows = declare_int(n > 0 ? n : 1, 2);
  for (int i = 0; i < n; i++) rows[i][0] = i;
  for (int i = 0; i < n; i++) {
    output_completion(stderr, i, n, 1, "Tree Cmp");
    for (int j = i + 1; j < n; j++) {
      treesim *s = tree_cmp(trees[i], trees[j]);
      // Each pair is compared once and credited to both trees, with fractions cut off. Scores of
      // 80 for trees 0 and 1, 60 for 0 and 2, and 90 for 1 and 2 give sums 140, 170 and 150, so
      // the rows come back as 1, 2, 0. The sums are not divided by the number of pairs.
      rows[i][1] += (int)s->n_found;
      rows[j][1] += (int)s->n_found;
      vfree(s);
    }
  }
  if (n > 0) sort_int_inv(rows, 2, 1, 0, n - 1);
  // Only trees read from the file are released; trees passed in stay with the caller, pruned by
  // the comparisons.
  if (own) {
    for (int i = 0; own[i]; i++) free_tree(own[i]);
    vfree(own);
  }
  return rows;
}

void treelist2dmat(Sequence *list) {
  tnode **trees = read_tree_list(list);
  const int n = treelist2n(trees);
  // The leaf set of the first tree is the basis of every comparison. An empty list has no first
  // tree, and then just the count 0 is printed.
  Sequence *S = n ? tree2seq(trees[0], nullptr) : nullptr;
  fprintf(stdout, "\n%d", n);
  for (int i = 0; i < n; i++) {
    fprintf(stdout, "\n%-10s ", list->name[i]);
    for (int j = 0; j < n; j++) fprintf(stdout, "%.4f ", 100 - simple_tree_cmp(trees[i], trees[j], S, 1));
  }
  for (int i = 0; i < n; i++) free_tree(trees[i]);
  vfree(trees);
  free_sequence(S, -1);
  myexit(0);
}
