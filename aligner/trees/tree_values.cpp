// Branch values, node support, tree groups and DPA trees.
#include "trees/tree_values.h"

#include <cstdio>
#include <initializer_list>
#include <cstring>

#include "alnutil/aln_convert.h"
#include "alnutil/aln_similarity.h"
#include "library/constraint_list.h"
#include "library/distance_matrix.h"
#include "trees/guide_tree.h"
#include "trees/newick_trees.h"
#include "pairwise/ktup.h"
#include "trees/tree_splits.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "base/memory.h"
#include "base/program_info.h"
#include "records/sequence.h"
#include "records/small_records.h"
#include "system/tmp_files.h"

namespace {

// Lives outside the recursion so that numbers run on across branches. tree2group clears it after a
// walk from a parentless node; walks from inner nodes carry on the numbering.
int group_counter = 0;  // group numbers of one tree2group walk

// Stops at the first node on a path that is small enough and has enough dist, so no group is
// nested in another. With N = 3 a node of 5 sequences is passed over and its children are tried. A
// leaf whose path never meets both limits is not written.
void group_walk(tnode *t, Sequence *S, int N, int min_dist, const char *prefix, FILE *fp) {
  if (!t) return;
  if (t->nseq <= N && t->dist >= (float)min_dist) {
    fprintf(fp, ">%s_%d ", prefix ? prefix : "", ++group_counter);
    for (int i = 0; i < t->nseq; i++) fprintf(fp, "%s ", S->name[t->lseq[i]]);
    fprintf(fp, "\n");
    return;
  }
  group_walk(t->right, S, N, min_dist, prefix, fp);
  group_walk(t->left, S, N, min_dist, prefix, fp);
}

// The halving applies to this node alone; the calls below pass false and set the full value.
void reset_dist(tnode *t, float value, bool half) {
  if (!t) return;
  t->dist = half ? value / 2 : value;
  reset_dist(t->right, value, false);
  reset_dist(t->left, value, false);
  reset_dist(t->bottom, value, false);
}

// Lengths -1 below the top, -0.5 on the two branches of a rooted top.
void set_dpa_lengths(tnode *t) {
  reset_dist_tree(t, -1);
  t->dist = -1;
  if (!t->parent && !t->bottom)
    for (tnode *c : {t->left, t->right})
      if (c) c->dist = -0.5;
}

}  // namespace

// A node stands for the branch to its parent, so the top adds nothing.
int tree2n_branches(tnode *t, int sel) {
  if (!t) return 0;
  int n = tree2n_branches(t->right, sel) + tree2n_branches(t->left, sel);
  if (t->parent && !(sel == 25 && t->leaf)) n++;
  return n;
}

float tree2tot_dist(tnode *t, int sel) {
  if (!t) return 0;
  float s = tree2tot_dist(t->right, sel) + tree2tot_dist(t->left, sel);
  if (!t->parent || (sel == 25 && t->leaf)) return s;
  // With sel 25, a node whose support is 0 contributes its dist instead, which covers trees that
  // carry the values as lengths.
  if (sel == 25) return s + (t->bootstrap != 0 ? t->bootstrap : t->dist);
  return s + t->dist;
}

// Both walks leave out the same nodes, so sum and count agree: internal branches with support 80
// and 60 give 140 / 2 = 70. A tree without internal branches gives 0.
float tree2avg_bs(tnode *t) {
  const int n = tree2n_branches(t, 25);
  return n ? tree2tot_dist(t, 25) / (float)n : 0;
}

float newick2avg_bs(const char *newick) {
  if (!newick) return 0;
  tnode *T = newick_string2tree(newick);
  const float v = tree2avg_bs(T);
  free_tree(T);
  return v;
}

// Returns the unresolved branches not yet credited to a resolved ancestor; nleaf must be set
// beforehand. A zero-length node below the top returns 1 without looking further down. If a node
// of length 0.4 has two such children, k is 2, hist[2] grows by one and 0 goes up, so ancestors do
// not count them again.
int tree2nnode_unresolved(tnode *t, int *hist) {
  if (!t) return 0;
  // the top node has no branch of its own to be unresolved
  if (t->nleaf && t->dist == 0 && t->parent) return 1;
  const int k = tree2nnode_unresolved(t->right, hist) + tree2nnode_unresolved(t->left, hist);
  // A zero-length top passes k to the caller without entering it in hist.
  if (t->dist == 0 || k == 0) return k;
  hist[k]++;
  return 0;
}

tnode *reset_boot_tree(tnode *t, int value) {
  if (!t) return t;
  t->bootstrap = (float)value;
  reset_boot_tree(t->right, value);
  reset_boot_tree(t->left, value);
  reset_boot_tree(t->bottom, value);
  return t;
}

tnode *reset_dist_tree(tnode *t, float value) {
  if (!t) return t;
  t->dist = value;
  // In a rooted tree the two top branches are halves of one unrooted branch. Each gets half, so
  // value 1 gives 0.5 + 0.5 there and 1 further down.
  const bool rooted = !t->parent && !t->bottom;
  reset_dist(t->right, value, rooted);
  reset_dist(t->left, value, rooted);
  reset_dist(t->bottom, value, false);
  return t;
}

// The result goes into bootstrap and dist is kept. The cast truncates: a dist of 1 with max 8
// gives 12, not 12.5. max must not be 0.
tnode *tree_dist2normalized_tree_dist(tnode *t, float max) {
  if (!t) return t;
  t->bootstrap = (float)(int)(100 * t->dist / max);
  tree_dist2normalized_tree_dist(t->right, max);
  tree_dist2normalized_tree_dist(t->left, max);
  return t;
}

// Both trees must already be coded on the same n sequences. Support is added to what t1 holds, so
// calls against several trees accumulate.
float update_node_support(tnode *t1, tnode *t2, int n) {
  if (!t1 || !t2 || n == 0) return 0;
  tnode **l1 = tree2node_list(t1, nullptr), **l2 = tree2node_list(t2, nullptr);
  int total = 0, found = 0;
  for (int a = 0; l1[a]; a++, total++) {
    for (int b = 0; l2[b]; b++)
      if (new_compare_split(l1[a]->lseq2, l2[b]->lseq2, n)) {
        l1[a]->bootstrap++;
        found++;
        // Stopping at the first match keeps the gain to one per t1 node and call, even if t2 holds
        // the split twice, as on both sides of its root.
        break;
      }
  }
  // Frees the lists alone; the nodes still belong to the trees.
  vfree(l1);
  vfree(l2);
  return total ? (float)found / (float)total : 0;
}

FILE *tree2group(tnode *t, Sequence *S, int max_nseq, int min_dist, const char *prefix, FILE *fp) {
  if (!t) return fp;
  // A max_nseq of 0 admits groups as large as the whole set, leaving min_dist as the limit.
  const int N = max_nseq ? max_nseq : S->nseq;
  group_walk(t, S, N, min_dist, prefix, fp);
  if (!t->parent) group_counter = 0;
  return fp;
}

// Needs nleaf and lseq, with lseq indexing sim. Leaves get 100; an internal node gets the lowest
// value between a left and a right member: with {0,1} against {2} and similarities 60 and 45, dist
// becomes 45. Pairs within one side are handled at the nodes below.
tnode *code_dpa_tree(tnode *t, int **sim) {
  if (!t) return t;
  if (t->nleaf == 1) {
    t->dist = 100;
  } else {
    int best = 100;
    tnode *L = t->left, *R = t->right;
    if (L && R)
      for (int i = 0; i < L->nseq; i++)
        for (int j = 0; j < R->nseq; j++) {
          const int v = sim[L->lseq[i]][R->lseq[j]];
          if (v < best) best = v;
        }
    t->dist = (float)best;
  }
  code_dpa_tree(t->right, sim);
  code_dpa_tree(t->left, sim);
  return t;
}

tnode *tree2dpa_tree(tnode *t, Alignment *A, const char *mode) {
  if (!t || !A) return t;
  // Checked before recoding and before the similarity table is built, as those are the steps that
  // need the memory.
  check_tree_memory("the split lists and similarity table", A->nseq,
                    coded_tree_bytes(t, A->nseq) + int_table_bytes(A->nseq, A->nseq));
  Sequence *S = aln2seq(A);
  // Recoding comes first because code_dpa_tree looks up sim through lseq; the sequence order in S
  // has to match the rows of sim.
  recode_tree(t, S);
  tree2nleaf(t);
  set_dpa_lengths(t);
  int **sim = aln2sim_mat(A, mode ? mode : "idmat");
  code_dpa_tree(t, sim);
  free_int(sim, -1);
  free_sequence(S, -1);
  return t;
}

tnode *seq2dpa_tree(Sequence *S, const char *mode) {
  if (!S || S->nseq < 1) return nullptr;
  connect_distance_matrix_engines(nullptr, nullptr, ktup_dist_mat, nullptr);
  Constraint_list *CL = declare_constraint_list_simple(S);
  Distance_matrix *DM = cl2distance_matrix(CL, nullptr, mode ? mode : "ktup", nullptr, 0);
  const int n = S->nseq;
  int **dist = declare_int(n, n);
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) dist[i][j] = 100 - DM->similarity_matrix[i][j];
  char *file = vtmpnam(nullptr);
  // The tree returned by the builder is dropped; the one kept is read back from the file it wrote.
  free_read_tree(int_dist2nj_tree(dist, S->name, n, file));
  tnode *t = main_read_tree(file);
  recode_tree(t, S);
  tree2nleaf(t);
  set_dpa_lengths(t);
  code_dpa_tree(t, DM->similarity_matrix);
  free_int(dist, -1);
  // The matrix may be the one CL holds; in that case it is not freed separately here. The tree has
  // already taken its values as plain numbers.
  if (DM != CL->distance_matrix) free_distance_matrix(DM);
  free_constraint_list(CL);
  return t;
}
