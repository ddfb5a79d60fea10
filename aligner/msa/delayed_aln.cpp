// Delayed tree alignment.
#include "msa/delayed_aln.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "alnutil/aln_similarity.h"
#include "alnutil/aln_ungap.h"
#include "library/constraint_list.h"
#include "library/distance_matrix.h"
#include "library/evaluation.h"
#include "msa/pair_dispatch.h"
#include "trees/guide_tree.h"
#include "trees/newick_trees.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "base/memory.h"
#include "base/program_info.h"
#include "records/sequence.h"
#include "records/small_records.h"
#include "base/strings.h"

namespace {
tnode *first_root = nullptr;
// Root of the tree in the second pass. The recursive calls below it read it too, because a
// postponed group is aligned with everything already aligned, not just with its sibling.
tnode *second_root = nullptr;
// Number of the last group made. The first pass starts it at the root's nseq + 1 and raises it
// before use, so with 10 sequences the first merge is group 12.
int merge_counter = 0;

// Any non-zero nleaf marks a leaf here, so inner nodes must hold 0.
bool is_leaf(const tnode *node) { return node->nleaf != 0; }

FILE *log_of(Constraint_list *CL) { return CL->log_stream ? CL->log_stream : stderr; }

// Two groups for pair_wise: accounted sizes and row lists.
struct Groups {
  int *ns;
  int **ls;
  explicit Groups(int n) {
    ns = (int *)vcalloc(2, sizeof(int));
    ls = declare_int(2, n > 0 ? n : 1);
  }
  ~Groups() {
    vfree(ns);
    free_int(ls, -1);
  }
};

int group_of(const tnode *node) { return node ? node->group : 0; }

// A copy of the group's rows without their gap-only columns, hung at the end
// of A's chain.
void chain_group(Alignment *A, int n, const int *rows) {
  if (n <= 0) return;
  const int kept_len = A->len_aln;
  int width = 0;
  for (int i = 0; i < n; i++) width = std::max(width, (int)strlen(A->seq_al[rows[i]]));
  A->len_aln = width;
  Alignment *B = extract_sub_aln(A, n, rows);
  A->len_aln = kept_len;
  for (int i = 0; i < B->nseq; i++) {
    const size_t len = strlen(B->seq_al[i]);
    // Rows shorter than the widest are filled up: with widths 7 and 5 the second gets two '-'
    // before the gap-only columns are dropped.
    if ((int)len < width) memset(B->seq_al[i] + len, '-', (size_t)width - len), B->seq_al[i][width] = 0;
  }
  ungap_aln(B);
  Alignment *last = A;
  while (last->next) last = last->next;
  last->next = B;
}

// Every node of the tree that holds node, each once.
int clear_visited(tnode *node, tnode *from) {
  if (!node) return 0;
  int n = node->visited;
  node->visited = 0;
  for (tnode *c : {node->left, node->right})
    if (c != from) n += clear_visited(c, node);
  return n;
}

// One node of the first pass: the merge of its two aligned groups, kept or
// undone when the identity is below thr. The profile pass writes "Group"
// lines, measures the mean identity instead of the highest and hangs the
// postponed group behind A.
void first_pass_node(tnode *node, Alignment *A, Constraint_list *CL, int thr, bool profile) {
  Groups g(CL->S->nseq);
  node2seq_list(node->left, &g.ns[0], g.ls[0]);
  node2seq_list(node->right, &g.ns[1], g.ls[1]);
  node->group = ++merge_counter;
  FILE *log = log_of(CL);
  fprintf(log, "\n\t%s %4d: [Group %4d (%4d seq)] with [Group %4d (%4d seq)]-->", profile ? "Group" : "F-Group",
          node->group, group_of(node->right), g.ns[1], group_of(node->left), g.ns[0]);
  if (g.ns[0] == 0 || g.ns[1] == 0) {
    fprintf(log, "Skipped");
    if (node->left) node->left->aligned = g.ns[0] > 0;
    if (node->right) node->right->aligned = g.ns[1] > 0;
    return;
  }
  const int score = pair_wise(A, g.ns, g.ls, CL);
  A->score_aln = score;
  node->score = (float)score;
  const int sim = profile ? sub_aln2sim(A, g.ns, g.ls, "idmat_sim1") : sub_aln2max_sim(A, g.ns, g.ls, "idmat_sim1");
  if (sim < thr) {
    const int k = g.ns[0] > g.ns[1] ? 0 : 1;
    tnode *kept = k == 0 ? node->left : node->right;
    tnode *other = k == 0 ? node->right : node->left;
    kept->aligned = 1;
    other->aligned = 0;
    fprintf(log, "[Delayed (Sim=%4d). Kept Group %4d]", sim, kept->group);
    // Removing the columns that are empty within each group takes back the merge and leaves each
    // group's inner alignment.
    ungap_sub_aln(A, g.ns[0], g.ls[0]);
    ungap_sub_aln(A, g.ns[1], g.ls[1]);
    if (profile) chain_group(A, g.ns[1 - k], g.ls[1 - k]);
    A->nseq = std::max(g.ns[0], g.ns[1]);
  } else {
    node->left->aligned = node->right->aligned = 1;
    fprintf(log, "[Score=%4d][Len=%5d]", sub_aln2sub_aln_score(A, CL, CL->evaluate_mode, g.ns, g.ls),
            (int)strlen(A->seq_al[g.ls[0][0]]));
    A->nseq = g.ns[0] + g.ns[1];
  }
  // lseq takes in the postponed rows too. Which of them count as aligned is told by the flags of
  // the nodes, and node itself is aligned because it holds the kept group.
  node->nseq = 0;
  for (int k = 0; k < 2; k++)
    for (int i = 0; i < g.ns[k]; i++) node->lseq[node->nseq++] = g.ls[k][i];
  node->aligned = 1;
}

// The first pass below a node, children first.
Alignment *first_pass(tnode *node, Alignment *A, Constraint_list *CL, int thr, bool profile) {
  if (!node || is_leaf(node)) return A;
  if (!node->parent) {
    first_root = node;
    merge_counter = node->nseq + 1;
  }
  if (node->left && !is_leaf(node->left)) first_pass(node->left, A, CL, thr, profile);
  if (node->right && !is_leaf(node->right)) first_pass(node->right, A, CL, thr, profile);
  first_pass_node(node, A, CL, thr, profile);
  return A;
}
}  // namespace

int paint_nodes2aligned(tnode *node, char **names, int n) {
  if (!node) return 0;
  if (!node->left && !node->right) {
    node->aligned = !names || name_is_in_list(node->name, names, n, 100) >= 0 ? 1 : 0;
    return node->aligned;
  }
  return paint_nodes2aligned(node->left, names, n) + paint_nodes2aligned(node->right, names, n);
}

// Appends to list from *count on. The flag of an inner start node is not tested, just those below
// it, so the second pass can list a postponed subtree by starting at its top. A leaf passed in
// directly is tested.
int node2seq_list(tnode *node, int *count, int *list) {
  if (!node) return *count;
  if (is_leaf(node)) {
    if (node->aligned && node->lseq) list[(*count)++] = node->lseq[0];
    return *count;
  }
  for (tnode *child : {node->left, node->right}) {
    if (!child || !child->aligned) continue;
    if (is_leaf(child)) {
      if (child->lseq) list[(*count)++] = child->lseq[0];
    } else {
      node2seq_list(child, count, list);
    }
  }
  return *count;
}

Alignment *delayed_tree_aln1(tnode *node, Alignment *A, Constraint_list *CL, int thr) {
  return first_pass(node, A, CL, thr, false);
}

Alignment *delayed_tree_aln2(tnode *node, Alignment *A, Constraint_list *CL, int thr) {
  if (!node) return A;
  FILE *log = log_of(CL);
  if (!node->parent) {
    second_root = node;
    fprintf(log, "\n");
  }
  // Runs down the right side in the loop and recurses to the left, so an outer postponed group is
  // tried before those nested inside it.
  for (tnode *current = node; current && !is_leaf(current);) {
    tnode *L = current->left, *R = current->right;
    if (!L || !R) break;
    if (!L->aligned && !R->aligned)
      printf_exit(1, stderr, "ERROR: Unresolved Node On Groups %d  [FATAL:%s]\n", current->group, PROGRAM);
    if (!L->aligned || !R->aligned) {
      tnode *T = L->aligned ? R : L;
      Groups g(CL->S->nseq);
      // Group 0 is listed while T still has flag 0, which keeps T's rows out of it; raising the
      // flag earlier would put them in both groups.
      node2seq_list(second_root, &g.ns[0], g.ls[0]);
      // A leaf is added by hand because node2seq_list would leave out one whose flag is 0.
      if (is_leaf(T)) {
        if (T->lseq) g.ls[1][g.ns[1]++] = T->lseq[0];
      } else {
        node2seq_list(T, &g.ns[1], g.ls[1]);
      }
      T->aligned = 1;
      fprintf(log, "\tS-Delayed Group %4d: [Group %4d (%4d seq)] with [Group %4d (%4d seq)]-->", current->group,
              T->group, g.ns[1], second_root->group, g.ns[0]);
      const int score = pair_wise(A, g.ns, g.ls, CL);
      A->score_aln = score;
      current->score = (float)score;
      // Below the threshold the merge is undone and T's flag falls back to 0, so a later pass with
      // a lower thr can try again. With thr 0 an identity of 0 or more is enough.
      if (sub_aln2max_sim(A, g.ns, g.ls, "idmat_sim1") < thr) {
        fprintf(log, " [Further Delayed]\n");
        ungap_sub_aln(A, g.ns[0], g.ls[0]);
        ungap_sub_aln(A, g.ns[1], g.ls[1]);
        T->aligned = 0;
      } else {
        fprintf(log, "[Score=%4d][Len=%5d][thr=%d]\n", sub_aln2sub_aln_score(A, CL, CL->evaluate_mode, g.ns, g.ls),
                (int)strlen(A->seq_al[g.ls[0][0]]), thr);
      }
    }
    if (!is_leaf(L)) delayed_tree_aln2(L, A, CL, thr);
    current = R;
  }
  return A;
}

Alignment *make_delayed_tree_aln(Alignment *A, int n, Constraint_list *CL) {
  Sequence *S = CL->S;
  // Runs n + 1 rounds: n = 0 aligns once, and each further round builds its tree from distances
  // taken on the previous alignment.
  for (int cycle = 0; cycle <= n; cycle++) {
    Tree_node_lists T = make_tree(A, CL, CL->gop, CL->gep, S, nullptr);
    if (!T || !T[3] || !T[3][0])
      printf_exit(EXIT_FAILURE, stderr, "\nERROR: tree_mode %s builds no guide tree [FATAL:%s]", CL->tree_mode,
                  PROGRAM);
    tnode *root = T[3][0];
    root->nseq = S->nseq;
    paint_nodes2aligned(root, nullptr, 0);
    Alignment *A1 = delayed_tree_aln1(root, A, CL, 50);
    delayed_tree_aln2(root, A1, CL, 0);
    A->nseq = S->nseq;
    free_read_tree(T);
    first_root = second_root = nullptr;
    if (cycle == n) break;
    snprintf(CL->distance_matrix_mode, sizeof CL->distance_matrix_mode, "aln");
    Distance_matrix *D = cl2distance_matrix(CL, A, nullptr, nullptr, 0);
    // The guard keeps a matrix that is returned unchanged from being freed while CL still uses it.
    if (D != CL->distance_matrix) {
      free_distance_matrix(CL->distance_matrix);
      CL->distance_matrix = D;
    }
    degap_aln(A);
  }
  return A;
}

namespace {
// Both modes: from the parent of P, every leaf aligned, a first pass at 50,
// then the second passes at the given thresholds.
Alignment *delayed_tree_aln_mode(tnode *P, Alignment *A, int n, Constraint_list *CL, std::initializer_list<int> thr) {
  // The parent of P has to be the tree's top, since merge numbering and second_root are set just
  // for a node without a parent.
  tnode *root = P ? P->parent : nullptr;
  if (!root) return A;
  root->nseq = n;
  if (is_leaf(root)) root->aligned = 1;
  else paint_nodes2aligned(root, nullptr, 0);
  delayed_tree_aln1(root, A, CL, 50);
  for (int t : thr) delayed_tree_aln2(root, A, CL, t);
  return A;
}
}  // namespace

Alignment *delayed_tree_aln_mode1(tnode *P, tnode *, Alignment *A, int n, Constraint_list *CL) {
  return delayed_tree_aln_mode(P, A, n, CL, {0});
}

Alignment *delayed_tree_aln_mode2(tnode *P, tnode *, Alignment *A, int n, Constraint_list *CL) {
  // Falling thresholds let the closest groups in first: one whose highest identity stays at 25
  // fails at 40 and 30 and joins at 20. The last pass at 0 takes what remains.
  return delayed_tree_aln_mode(P, A, n, CL, {40, 30, 20, 10, 0});
}

// The leaves must be marked as aligned beforehand, as unmarked ones are skipped. The postponed
// groups hang behind A in the order of the merges, and the top group is chained last.
Alignment *profile_tree_aln(tnode *node, Alignment *A, Constraint_list *CL, int thr) {
  if (!node || is_leaf(node)) return A;
  first_pass(node, A, CL, thr, true);
  if (!node->parent) {
    // what stands at the top: the merged group, or the part kept beside
    // the one postponed there
    Groups top(CL->S->nseq);
    node2seq_list(node, &top.ns[0], top.ls[0]);
    chain_group(A, top.ns[0], top.ls[0]);
    if (!A->next) printf_exit(EXIT_FAILURE, stderr, "\nError: Empty group");
  }
  return A;
}

// Lists rows from the nearest to the farthest by walking down and then up from node: in ((a,b),c)
// a start at b gives b, a, c. visited stops the walk from turning back, so it has to be cleared
// with reset_visited_nodes before each new list.
int node2seq_list2(tnode *node, int *count, int *list) {
  if (!node || node->visited) return *count;
  node->visited = 1;
  if (is_leaf(node)) {
    if (node->aligned && node->lseq) list[(*count)++] = node->lseq[0];
  } else {
    for (tnode *child : {node->left, node->right})
      if (child && child->aligned) node2seq_list2(child, count, list);
  }
  return node2seq_list2(node->parent, count, list);
}

// Aligns twice: the first alignment serves to find the closest pairs, the second counts columns on
// their rows alone.
int delayed_pair_wise(Alignment *A, int *ns, int **ls, Constraint_list *CL) {
  pair_wise(A, ns, ls, CL);
  // the fifth order entry counts the further rows a row stands for: -1
  // leaves a row out of the column counts
  for (int g = 0; g < 2; g++)
    for (int i = 0; i < ns[g]; i++) A->order[ls[g][i]][4] = -1;
  int **sim = fast_aln2sim_list(A, "sim3", ns, ls);
  std::vector<int *> pairs;
  for (int k = 0; sim && sim[k][0] != -1; k++) pairs.push_back(sim[k]);
  std::stable_sort(pairs.begin(), pairs.end(), [](const int *a, const int *b) { return a[2] > b[2]; });
  // The ten best pairs bring back at most 20 rows.
  for (size_t k = 0; k < pairs.size() && k < 10; k++) A->order[pairs[k][0]][4] = A->order[pairs[k][1]][4] = 0;
  free_int(sim, -1);
  ungap_sub_aln(A, ns[0], ls[0]);
  ungap_sub_aln(A, ns[1], ls[1]);
  const int score = pair_wise(A, ns, ls, CL);
  for (int g = 0; g < 2; g++)
    for (int i = 0; i < ns[g]; i++) A->order[ls[g][i]][4] = 0;
  return score;
}

// Climbs to the root first, so any node of the tree will do; reset_visited_nodes2 clears just its
// argument and the part below.
int reset_visited_nodes(tnode *node) {
  if (!node) return 0;
  while (node->parent) node = node->parent;
  return clear_visited(node, nullptr);
}

int reset_visited_nodes2(tnode *node) {
  if (!node) return 0;
  int n = node->visited;
  node->visited = 0;
  return n + reset_visited_nodes2(node->left) + reset_visited_nodes2(node->right);
}
