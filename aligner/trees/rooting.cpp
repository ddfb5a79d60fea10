// Rooting: root placement by balanced mean leaf distances, unrooting.
#include "trees/rooting.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/errors.h"
#include "base/memory.h"

namespace {
// Leaf distances on one side of a node, summed in single precision.
struct Side {
  float sum = 0;
  int n = 0;
  float max = 0;
  bool any = false;
  float mean() const { return n ? sum / (float)n : NAN; }
};

// Adds every leaf under node; d is the leaf's partial distance (node
// included), offset the rest of its path to the scored node.
void collect(tnode *node, float d, float offset, Side &s) {
  if (!node->left && !node->right && !node->bottom) {
    s.sum += d + offset;
    s.n++;
    if (!s.any || d > s.max) s.max = d;
    s.any = true;
    return;
  }
  for (tnode *c : {node->left, node->right, node->bottom})
    if (c) collect(c, d + c->dist, offset, s);
}

// D and M of a node below the top; false when one side has no leaf.
bool score_node(tnode *E, float *D, float *M) {
  Side below, outside;
  collect(E, 0, 0, below);
  float up = E->dist;
  tnode *prev = E;
  for (tnode *a = E->parent; a; prev = a, a = a->parent) {
    for (tnode *c : {a->left, a->right, a->bottom})
      if (c && c != prev) collect(c, c->dist, up, outside);
    up += a->dist;
  }
  if (!below.n || !outside.n) return false;
  *D = outside.mean() - below.mean();
  *M = std::max(below.max, outside.max);
  return true;
}

bool score_top(tnode *E, float *D, float *M) {
  Side left, right;
  if (E->left) collect(E->left, E->left->dist, 0, left);
  if (E->right) collect(E->right, E->right->dist, 0, right);
  *D = left.mean() - right.mean();
  *M = left.any && right.any ? std::max(left.max, right.max) : (left.any ? left.max : right.max);
  return !std::isnan(*D);
}

// The child slot of node that holds child, or null.
tnode **slot_of(tnode *node, tnode *child) {
  if (node->left == child) return &node->left;
  if (node->right == child) return &node->right;
  if (node->bottom == child) return &node->bottom;
  return nullptr;
}

// Marks every node of the tree that holds node, walking parent and child
// links; returns the node without parent (null for an unrooted tree).
tnode *mark_to_top(tnode *node) {
  if (!node || node->visited) return nullptr;
  node->visited = 1;
  if (!node->parent) return node;
  for (tnode *next : {node->parent, node->right, node->left, node->bottom})
    if (tnode *top = mark_to_top(next)) return top;
  return nullptr;
}

// Leaf flags and counts after a change of shape: a node without children is
// a leaf, the inner counts are left for tree2nleaf to fill.
void mark_leaves(tnode *node) {
  if (!node) return;
  const bool leaf = !node->left && !node->right && !node->bottom;
  node->leaf = leaf;
  node->nleaf = leaf;
  for (tnode *c : {node->left, node->right, node->bottom}) mark_leaves(c);
}

void clear_marks(tnode *node) {
  if (!node || !node->visited) return;
  node->visited = 0;
  for (tnode *next : {node->parent, node->right, node->left, node->bottom}) clear_marks(next);
}

void replace_child(tnode *node, tnode *old_child, tnode *new_child) {
  if (node->left == old_child)
    node->left = new_child;
  else if (node->right == old_child)
    node->right = new_child;
  else if (node->bottom == old_child)
    node->bottom = new_child;
}
}  // namespace

tnode *insert_root(tnode *X, float D) {
  tnode *R = declare_tree_node(X->max_nseq);
  tnode *P = X->parent;
  float K = X->dist;
  float L = std::min(K, std::max(D / 2, 0.0f));
  X->dist = L;
  R->left = P;
  R->right = X;
  X->parent = R;
  if (!P) return R;

  // Reverse the path from P up to the old top; lengths move with branches.
  tnode *below = X, *cur = P, *new_parent = R;
  float new_dist = K - L;
  while (true) {
    tnode *old_parent = cur->parent;
    float old_dist = cur->dist;
    replace_child(cur, below, old_parent);
    cur->parent = new_parent;
    cur->dist = new_dist;
    if (!old_parent) break;
    new_parent = cur;
    below = cur;
    new_dist = old_dist;
    cur = old_parent;
  }
  // The old top keeps one child, which takes its place.
  tnode *C = cur->left ? cur->left : (cur->right ? cur->right : cur->bottom);
  replace_child(new_parent, cur, C);
  if (C) {
    C->parent = new_parent;
    C->dist += cur->dist;
  }
  cur->left = cur->right = cur->bottom = cur->parent = nullptr;
  return R;
}

tnode *reroot(tnode *top, int, int ntot, int, Tree_node_lists lu) {
  tnode *best = nullptr;
  float best_D = 0, best_M = 1.0f;
  for (int a = 0; a < ntot; a++) {
    tnode *E = lu[0][a];
    float D, M;
    if (!(E->parent ? score_node(E, &D, &M) : score_top(E, &D, &M))) continue;
    if (!(D == 0 || (D > 0 && D < 2 * E->dist))) continue;
    if (!best || M < best_M) {
      best = E;
      best_D = D;
      best_M = M;
    }
  }
  if (!best || best == top) {
    best = top->right;
    best_D = top->left->dist + top->right->dist;
  }
  return insert_root(best, best_D);
}

tnode *unroot_tree(tnode *root) {
  if (!root || !root->left || !root->right) return root;
  tnode *L = root->left, *R = root->right;
  float d = L->dist + R->dist;
  L->parent = R;
  R->parent = L;
  L->dist = R->dist = d;
  L->nleaf = 0;
  root->left = root->right = nullptr;
  free_tree_node(root);
  return L;
}

tnode *new_reroot_tree(tnode *node) {
  if (!node) return node;
  tnode *top = mark_to_top(node);
  clear_marks(node);
  return top ? unroot_tree(top) : node;
}

tnode *reroot_tree(tnode *tree, tnode *node) {
  if (!tree || !node || node == tree) return tree;
  const int before = tree2nleaf(tree);
  if (tree->left && tree->right && !tree->bottom) unroot_tree(tree);
  tnode *P = node->parent;
  tnode *R = declare_tree_node(node->max_nseq);
  const float K = node->dist;
  R->left = P;
  R->right = node;
  node->parent = R;
  node->dist = K / 2;
  // Straighten the far side: going up from P, the slot that held the node
  // reached from takes the former parent, and every length stays with its
  // branch; the walk ends at the other end of the central branch (whose
  // parent is the node it was reached from) or at a top with three children.
  tnode *prev = R, *cur = P, *from = node;
  float d = K - K / 2;
  while (cur) {
    tnode *up = cur->parent;
    const float up_d = cur->dist;
    cur->parent = prev;
    cur->dist = d;
    if (up == from) break;
    tnode **slot = slot_of(cur, from);
    if (!slot) break;
    if (up) {
      *slot = up;
    } else {
      *slot = cur->bottom != from ? cur->bottom : nullptr;
      cur->bottom = nullptr;
      // a top left with one child gives its place to that child
      tnode *only = cur->left ? (cur->right ? nullptr : cur->left) : cur->right;
      if (only && !(cur->left && cur->right)) {
        *slot_of(prev, cur) = only;
        only->parent = prev;
        only->dist += cur->dist;
        cur->left = cur->right = cur->parent = nullptr;
        free_tree_node(cur);
      }
      break;
    }
    prev = cur;
    from = cur;
    cur = up;
    d = up_d;
  }
  mark_leaves(R);
  const int after = tree2nleaf(R);
  if (before != after) {
    fprintf(stderr, "\n%d %d", before, after);
    myexit(EXIT_FAILURE);
  }
  return R;
}
