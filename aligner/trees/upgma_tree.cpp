// UPGMA trees from distances and from counted splits.
#include "trees/upgma_tree.h"

#include <cstring>
#include <string>
#include <vector>

#include "trees/guide_tree.h"
#include "trees/tree_splits.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "system/file_access.h"
#include "system/file_utils.h"
#include "base/memory.h"
#include "base/program_info.h"
#include "system/tmp_files.h"

namespace {
// Records every node of the tree being built, so that one call frees them all without walking the
// tree. It is shared by the whole process, and both builders stop the run if it is not empty at
// the start, so one build must end before the next begins.
std::vector<tnode *> node_heap;

tnode *heap_node() {
  tnode *node = new_declare_tree_node();
  upgma_node_heap(node);
  return node;
}

tnode *leaf_node(const char *name) {
  tnode *node = heap_node();
  snprintf(node->name, 101, "%s", name ? name : "");
  node->leaf = 1;
  node->nleaf = 1;
  return node;
}

// Links both ways but leaves the branch lengths alone: the two merge functions set them
// differently.
void join(tnode *node, tnode *left, tnode *right) {
  node->left = left;
  node->right = right;
  left->parent = node;
  right->parent = node;
}

// The closest active pair i < j; the first in row-major order keeps a tie.
bool closest_pair(int **d, const int *merged, int n, int *bi, int *bj) {
  // Guards the comparison below: until a first pair is taken, *bi and *bj hold only what the
  // caller put there. With fewer than two active clusters it stays false and both outputs are left
  // untouched.
  bool found = false;
  for (int i = 0; i < n - 1; i++) {
    if (merged[i]) continue;
    for (int j = i + 1; j < n; j++) {
      if (merged[j]) continue;
      if (!found || d[i][j] < d[*bi][*bj]) {
        *bi = i;
        *bj = j;
        found = true;
      }
    }
  }
  return found;
}

// Leaf i stands for row i of the table, and the merges overwrite that table, so a caller who still
// needs the values must pass a copy. The tree built here lives only until it is written; the
// result is a second tree, read back from the file.
Tree_node_lists names2upgma_tree(int **distances, char **names, int n, const char *tree_file, bool newick_writer) {
  if (!node_heap.empty()) {
    upgma_node_heap(nullptr);
    printf_exit(1, stderr, "\nERROR: non empty heap in upgma [FATAL]");
  }
  if (n < 1) printf_exit(1, stderr, "\nERROR: upgma needs at least one sequence [FATAL:%s]\n", PROGRAM);
  const char *fname = guide_tree_file(tree_file);
  std::vector<tnode *> nodes((size_t)n);
  std::vector<int> merged((size_t)n, 0);
  for (int i = 0; i < n; i++) nodes[(size_t)i] = leaf_node(names[i]);
  int n_active = n;
  while (n_active > 1) upgma_merge(distances, nodes.data(), merged.data(), &n_active, n);
  if (newick_writer) {
    print_newick_tree(nodes[0], fname);
  } else {
    FILE *fp = vfopen(fname, "w");
    print_tree(nodes[0], "newick", fp);
    vfclose(fp);
  }
  // Must come after the writing: from here on nodes[0] and the rest point at freed memory.
  upgma_node_heap(nullptr);
  int n_internal = 0;
  return read_tree(fname, &n_internal, n, names);
}

// The split whose text equals the flags (n of them), or null.
split_struc *split_of(split_struc **splits, const std::string &code) {
  // A null list is treated like an empty one, so the callers then get the distance for a split
  // that was not found.
  for (int k = 0; splits && splits[k]; k++)
    if (splits[k]->split && code == splits[k]->split) return splits[k];
  return nullptr;
}

// One character per sequence, in row order: with n = 4, a node holding sequence 0 and one holding
// sequence 2 give "1010". Either node may be null, but a node that is given must have its lseq2
// flags set.
std::string union_code(const tnode *a, const tnode *b, int n) {
  std::string code((size_t)n, '0');
  for (int i = 0; i < n; i++)
    if ((a && a->lseq2[i]) || (b && b->lseq2[i])) code[(size_t)i] = '1';
  return code;
}

// Support turned into a distance: a split with score 75 gives 25, and a grouping that is not among
// the splits gets the largest distance, 100.
int split_distance(split_struc **splits, const std::string &code) {
  split_struc *s = split_of(splits, code);
  return s ? (int)(100 - s->score) : 100;
}
}  // namespace

int upgma_node_heap(tnode *node) {
  if (node) {
    node_heap.push_back(node);
    return (int)node_heap.size();
  }
  int freed = (int)node_heap.size();
  for (tnode *t : node_heap) free_tree_node(t);
  node_heap.clear();
  return freed;
}

tnode *upgma_merge(int **d, tnode **nodes, int *merged, int *n_active, int n) {
  tnode *node = heap_node();
  int i = 0, j = 0;
  if (!closest_pair(d, merged, n, &i, &j)) return node;
  // Taken before the loop, which also visits k == j and overwrites d[i][j]. With 40 there and 0 on
  // the diagonal, the loop would leave 20.
  const int dmin = d[i][j];
  for (int k = 0; k < n; k++) {
    if (merged[k]) continue;
    // The plain mean of the two rows, whatever the cluster sizes, in integer division: 30 and 41
    // give 35. Both halves of the table are written, because later merges read d[i][k] and d[j][k]
    // on either side of the diagonal.
    int m = (d[i][k] + d[j][k]) / 2;
    d[i][k] = d[k][i] = m;
  }
  // The larger index is retired and slot i takes the new cluster. Since j is at least 1, slot 0 is
  // never retired, which is why the builders find the root in nodes[0].
  merged[j] = 1;
  nodes[i]->dist = nodes[j]->dist = (float)dmin / 100;
  join(node, nodes[i], nodes[j]);
  nodes[i] = node;
  (*n_active)--;
  return node;
}

Tree_node_lists make_upgma_tree(Alignment *A, int **distances, int, int, char **, char **name, int n,
                                const char *tree_file) {
  // When an alignment is given too, its names and its row count replace the name and n arguments.
  if (distances) return names2upgma_tree(distances, A ? A->name : name, A ? A->nseq : n, tree_file, false);
  if (!A)
    printf_exit(1, stderr, "\nError: make_nj_tree, must provide an alignment or a distance matrix [FATAL:%s]",
                PROGRAM);
  int **d = aln2id_distance_table(A, A->nseq, "make_upgma_tree");
  Tree_node_lists T = int_dist2upgma_tree(d, A, A->nseq, tree_file);
  free_int(d, -1);
  return T;
}

Tree_node_lists int_dist2upgma_tree(int **distances, Alignment *A, int n, const char *tree_file) {
  return names2upgma_tree(distances, A->name, n, tree_file, false);
}

Tree_node_lists dist2upgma_tree(double **distances, char **names, int n, const char *tree_file) {
  // The merges work on this copy, so the caller's fractions survive. Each value is cut to whole
  // percents: 0.129 becomes 12.
  int **d = declare_int(n > 0 ? n : 1, n > 0 ? n : 1);
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) d[i][j] = (int)(distances[i][j] * 100);
  Tree_node_lists T = names2upgma_tree(d, names, n, tree_file, true);
  free_int(d, -1);
  return T;
}

// Neither node is changed, and the split returned still belongs to the list. dist may be null when
// only the split is wanted.
split_struc *get_split_dist(tnode *a, tnode *b, split_struc **splits, int n, int *dist) {
  split_struc *s = split_of(splits, union_code(a, b, n));
  if (dist) *dist = s ? (int)(100 - s->score) : 100;
  return s;
}

tnode *split_upgma_merge(Alignment *, split_struc **splits, int **d, tnode **nodes, int *merged, int *n_active,
                         int n) {
  int i = 0, j = 0;
  if (!closest_pair(d, merged, n, &i, &j)) return nullptr;
  const int dmin = d[i][j];
  tnode *node = heap_node();
  node->lseq2 = (int *)vcalloc((size_t)n, sizeof(int));
  // Here the length goes on the new node, not on its children as in upgma_merge, and it is the
  // support as a fraction: a pair at distance 25 gives 0.75.
  node->dist = 1 - (float)dmin / 100;
  node->bootstrap = (float)dmin;
  join(node, nodes[i], nodes[j]);
  merged[j] = 1;
  for (int k = 0; k < n; k++) node->lseq2[k] = nodes[i]->lseq2[k] || nodes[j]->lseq2[k];
  for (int k = 0; k < n; k++) {
    if (merged[k] || k == i) continue;
    // Distances are looked up again for the enlarged cluster instead of averaged. With n = 4, a
    // node over sequences 0 and 1 against a cluster of sequence 3 looks for the split "1101". This
    // needs the new node's flags, which are therefore filled first.
    d[i][k] = d[k][i] = split_distance(splits, union_code(node, nodes[k], n));
  }
  nodes[i] = node;
  (*n_active)--;
  return node;
}

// On success the heap is emptied without freeing its nodes, since the returned tree is made of
// them; left filled, it would make the next build free that tree and stop.
tnode *split2upgma_tree(split_struc **splits, Alignment *A, int nseq, const char *tree_file) {
  if (!node_heap.empty()) {
    upgma_node_heap(nullptr);
    printf_exit(1, stderr, "\nERROR: non empty heap in upgma [FATAL]");
  }
  const int n = nseq;
  if (n < 1 || !A) return nullptr;
  std::vector<tnode *> nodes((size_t)n);
  std::vector<int> merged((size_t)n, 0);
  for (int i = 0; i < n; i++) {
    tnode *leaf = leaf_node(A->name[i]);
    // One flag per sequence, with only the leaf's own set; the merges combine these flags into the
    // text that is looked up among the splits.
    leaf->lseq2 = (int *)vcalloc((size_t)n, sizeof(int));
    leaf->lseq2[i] = 1;
    leaf->dist = 1;
    nodes[(size_t)i] = leaf;
  }
  int **d = declare_int(n, n);
  for (int i = 0; i < n; i++)
    for (int j = i + 1; j < n; j++) d[i][j] = d[j][i] = split_distance(splits, union_code(nodes[i], nodes[j], n));
  int n_active = n;
  while (n_active > 1) split_upgma_merge(A, splits, d, nodes.data(), merged.data(), &n_active, n);
  free_int(d, -1);
  tnode *root = nodes[0];
  fprintf(stdout, "\n");
  FILE *fp = vfopen(tree_file ? tree_file : "no", "w");
  print_tree(root, "newick", fp);
  vfclose(fp);
  node_heap.clear();  // the tree is the caller's
  return root;
}
