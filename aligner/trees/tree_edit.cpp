// Tree editing: pruning, collapsing, zeroing short groups, renaming, interchanges.
#include "trees/tree_edit.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "trees/newick_trees.h"
#include "base/errors.h"
#include "records/sequence.h"
#include "base/strings.h"

namespace {

// The names of a set over their first 100 characters (as they are compared).
std::unordered_set<std::string> name_set(Sequence *S) {
  std::unordered_set<std::string> names;
  for (int i = 0; i < S->nseq; i++) names.insert(std::string(S->name[i]).substr(0, 100));
  return names;
}

bool name_in_set(const char *name, const std::unordered_set<std::string> &names) {
  return names.count(std::string(name).substr(0, 100)) > 0;
}

// Unlinks a leaf that is not in the set and notes the nodes that left the
// tree; returns the node the walk returns from when the parent was the top
// node (its sibling), else null.
tnode *remove_leaf(tnode *node, Sequence *S, std::vector<tnode *> &cut) {
  tnode *P = node->parent;
  if (!P) {
    for (int i = 0; i < S->nseq; i++) fprintf(stderr, "prune pb ---%s\n", S->name[i]);
    myexit(1);
    return nullptr;
  }
  tnode *Z = P->right == node ? P->left : P->right;
  tnode *G = P->parent;
  if (Z) Z->parent = G;
  cut.push_back(node);
  if (G) {
    cut.push_back(P);
    if (G->right == P)
      G->right = Z;
    else if (G->left == P)
      G->left = Z;
    else if (G->bottom == P)
      G->bottom = Z;
    return nullptr;
  }
  if (P->right == node)
    P->right = nullptr;
  else
    P->left = nullptr;
  return Z;
}

void nni_write(tnode *root, FILE *fp) {
  rec_print_tree(root, fp);
  fprintf(fp, ";\n");
}

}  // namespace

tnode *prune_root(tnode *node) {
  while (node && !node->parent) {
    int children = (node->left != nullptr) + (node->right != nullptr);
    if (children != 1) return node;
    tnode *child = node->left ? node->left : node->right;
    if (child->parent) return child;
    node = child;
  }
  return node;
}

namespace {
tnode *prune_walk(tnode *t, Sequence *S, const std::unordered_set<std::string> &names, std::vector<tnode *> &cut) {
  if (!t) return nullptr;
  if (t->nleaf && t->leaf && !name_in_set(t->name, names)) {
    if (tnode *Z = remove_leaf(t, S, cut)) return Z;
    return t;
  }
  prune_walk(t->left, S, names, cut);
  prune_walk(t->right, S, names, cut);
  if (t->parent) return t;
  if (t->left && t->right) return t;
  if (t->left || t->right) return prune_root(t->left ? t->left : t->right);
  return t;
}
}  // namespace

tnode *prune_tree(tnode *t, Sequence *S) {
  std::vector<tnode *> cut;
  tnode *root = prune_walk(t, S, name_set(S), cut);
  // nodes that left the tree are unreachable: release them
  for (tnode *c : cut)
    if (c != root && c != t) free_tree_node(c);
  return root;
}

tnode *main_prune_tree(tnode *t, Sequence *S) { return prune_tree(t, S); }

tnode *prune_own_tree(tnode *t, Sequence *S) {
  tnode *r = prune_tree(t, S);
  if (r != t) free_tree_node(t);
  r->parent = nullptr;
  return r;
}

namespace {
// Whether the node's sequences are exactly those flagged in split (n
// entries): from its split list when coded with one, else from lseq.
bool node_holds_split(const tnode *t, int n, const int *split) {
  if (t->lseq2) return memcmp(t->lseq2, split, sizeof(int) * (size_t)n) == 0;
  if (!t->lseq) return false;
  int flagged = 0;
  for (int i = 0; i < n; i++) {
    if (split[i] != 0 && split[i] != 1) return false;
    flagged += split[i];
  }
  if (flagged != t->nseq) return false;
  for (int a = 0; a < t->nseq; a++)
    if (t->lseq[a] < 0 || t->lseq[a] >= n || split[t->lseq[a]] != 1) return false;
  return true;
}
}  // namespace

tnode *collapse_sub_tree(tnode *t, int n, int *split, const char *name) {
  if (!t) return nullptr;
  if (n == 0 || node_holds_split(t, n, split)) {
    snprintf(t->name, 101, "%s", name);
    t->leaf = t->nleaf = 1;
    t->left = t->right = nullptr;
    return t;
  }
  collapse_sub_tree(t->right, n, split, name);
  collapse_sub_tree(t->left, n, split, name);
  return t;
}

int tree2star_nodes(tnode *t, int min) {
  if (!t) return 0;
  if (!t->left && !t->right) {
    if (min > 0) t->dist = 0;
    return 1;
  }
  int n = tree2star_nodes(t->right, min) + tree2star_nodes(t->left, min);
  if (n < min) t->dist = 0;
  return n;
}

tnode *tree2nni(tnode *t, tnode *root, FILE *fp) {
  if (!t) return t;
  if (!root) root = t;
  tnode *L = t->left, *R = t->right;
  if (L && R && L->left && L->right && R->left && R->right) {
    std::swap(L->right, R->right);
    nni_write(root, fp);
    std::swap(L->right, R->right);
    std::swap(L->left, R->right);
    nni_write(root, fp);
    std::swap(L->left, R->right);
  }
  tree2nni(t->left, root, fp);
  tree2nni(t->right, root, fp);
  return t;
}

tnode *rename_seq_in_tree(tnode *t, char ***pairs) {
  if (!t || !pairs) return t;
  if (t->nleaf == 1) {
    for (int i = 0; pairs[i] && pairs[i][0] && pairs[i][0][0]; i++)
      if (strcmp(pairs[i][0], t->name) == 0) snprintf(t->name, 101, "%s", pairs[i][1]);
    return t;
  }
  rename_seq_in_tree(t->right, pairs);
  rename_seq_in_tree(t->left, pairs);
  rename_seq_in_tree(t->bottom, pairs);
  return t;
}
