// Tree nodes: constructors, numbering, coding, resizing, walks, destructors.
#include "trees/tree_nodes.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/errors.h"
#include "system/file_utils.h"
#include "base/memory.h"
#include "base/program_info.h"
#include "records/sequence.h"
#include "base/strings.h"
#include "system/environment.h"

namespace {
int node_counter = 0;   // creation numbers of new_declare_tree_node
int index_counter = 0;  // numbering counter of index_tree_node

tnode *zeroed_node(int capacity) {
  tnode *node = (tnode *)vcalloc(1, sizeof(tnode));
  node->name = (char *)vcalloc(101, sizeof(char));
  node->max_nseq = capacity;
  return node;
}

int *zeroed_ints(int n) { return (int *)vcalloc(n > 0 ? n : 1, sizeof(int)); }

int count_leaves4index(tnode *node) {
  if (!node->left && !node->right && !node->bottom) {
    node->nleaf = 1;
    return 1;
  }
  int n = 0;
  if (node->right) n += count_leaves4index(node->right);
  if (node->left) n += count_leaves4index(node->left);
  if (node->bottom) n += count_leaves4index(node->bottom);
  node->nleaf = n;
  return n;
}

void number_nodes(tnode *node) {
  if (!node) return;
  number_nodes(node->left);
  number_nodes(node->right);
  if (node->left || node->right)
    node->index = index_counter++;
  else
    node->index = (node->lseq && node->nseq > 0 ? node->lseq[0] : node->seq) + 1;
}

// The nodes of the tree below root that coding walks (left and right, not
// below a node marked leaf), every node after its children; no recursion.
std::vector<tnode *> coding_order(tnode *root) {
  std::vector<tnode *> order, stack;
  if (root) stack.push_back(root);
  while (!stack.empty()) {  // node, right, left: reversed below
    tnode *node = stack.back();
    stack.pop_back();
    order.push_back(node);
    if (node->leaf) continue;
    if (node->left) stack.push_back(node->left);
    if (node->right) stack.push_back(node->right);
  }
  return std::vector<tnode *>(order.rbegin(), order.rend());
}

// Frees the node's own lseq, or drops its use of the shared walk list (the
// last user frees the list).
void release_leaf_list(tnode *node) {
  if (Leaf_walk *walk = node->walk) {
    if (--walk->users == 0) {
      vfree(walk->seq);
      vfree(walk);
    }
    node->walk = nullptr;
  } else {
    vfree(node->lseq);
  }
  node->lseq = nullptr;
}

void drop_split_lists(tnode *node) {
  vfree(node->lseq2);
  vfree(node->leaf_nbranch);
  vfree(node->leaf_blen);
  node->lseq2 = node->leaf_nbranch = node->leaf_blen = nullptr;
}

// lseq becomes a list of exactly the node's sequences.
void set_leaf_list(tnode *node, const std::vector<int> &list) {
  release_leaf_list(node);
  node->nseq = (int)list.size();
  node->max_nseq = node->nseq;
  node->lseq = zeroed_ints(node->nseq);
  std::copy(list.begin(), list.end(), node->lseq);
}

// The children's sequences in increasing order.
std::vector<int> merged_children(const tnode *node) {
  std::vector<int> list;
  const tnode *l = node->left, *r = node->right;
  const int nl = l ? l->nseq : 0, nr = r ? r->nseq : 0;
  list.reserve((size_t)nl + (size_t)nr);
  std::merge(l ? l->lseq : nullptr, l ? l->lseq + nl : nullptr, r ? r->lseq : nullptr, r ? r->lseq + nr : nullptr,
             std::back_inserter(list));
  list.erase(std::unique(list.begin(), list.end()), list.end());
  return list;
}

// The lists of n entries, one per sequence of the set: membership, and the
// branch count and path length from the node down to each leaf (a node
// without left child keeps zeros; the root and its children add no branch,
// nor does a zero-length branch).
void code_split_lists(tnode *node, int n) {
  drop_split_lists(node);
  node->lseq2 = zeroed_ints(n);
  node->leaf_nbranch = zeroed_ints(n);
  node->leaf_blen = zeroed_ints(n);
  const bool leaf = node->leaf != 0;
  const int c = (node->parent && node->parent->parent && node->dist != 0) ? 1 : 0;
  const int own = (int)(10000 * node->dist);
  for (int a = 0; a < node->nseq; a++) {
    const int s = node->lseq[a];
    node->lseq2[s] = 1;
    if (leaf) {
      node->leaf_nbranch[s] = 1;
      node->leaf_blen[s] = own;
      continue;
    }
    if (!node->left) continue;
    int nb = 0, bl = 0;
    for (tnode *child : {node->left, node->right})
      if (child) {
        nb += child->leaf_nbranch[s];
        bl += child->leaf_blen[s];
      }
    node->leaf_nbranch[s] = nb + c;
    node->leaf_blen[s] = bl + own;
  }
}

// Index of each name of S: the last of repeated names.
std::unordered_map<std::string, int> name_index(const Sequence *S) {
  std::unordered_map<std::string, int> index;
  for (int i = 0; S && i < S->nseq; i++)
    if (S->name[i]) index[S->name[i]] = i;
  return index;
}

// Bytes of the coding of the nodes in order (children before parents) on n
// sequences: each node's own list of its sequences and its three split
// lists.
double coded_bytes(const std::vector<tnode *> &order, int n) {
  std::unordered_map<const tnode *, double> below;
  double bytes = 0;
  for (const tnode *node : order) {
    double k = node->leaf ? 1 : 0;
    if (!node->leaf)
      for (const tnode *child : {node->left, node->right})
        if (child) k += below[child];
    below[node] = k;
    bytes += (k + 3.0 * n) * sizeof(int) + 4.0 * ZV_MEM_HEADER;
  }
  return bytes;
}

// Codes the tree for a set of n sequences: a leaf takes the index of its
// name in S (the last of repeated names), or without S keeps its seq index
// (none when out of range); lseq of every node lists its sequences. With
// splits the lists of n entries are made too, else they are dropped.
void code_tree(tnode *root, Sequence *S, int n, bool splits) {
  const std::vector<tnode *> order = coding_order(root);
  if (splits) check_tree_memory("the split lists of a tree", n, coded_bytes(order, n));
  const std::unordered_map<std::string, int> index = name_index(S);
  std::vector<int> own;
  for (tnode *node : order) {
    if (node->leaf) {
      int i = node->seq;
      if (S) {
        auto hit = index.find(node->name);
        if (hit == index.end())
          printf_exit(1, stderr,
                      "\nERROR: Sequence %s is in the Tree but Not in the  Sequence dataset [code_lseq][FATAL:%s]",
                      node->name, PROGRAM);
        i = hit->second;
      }
      own.clear();
      if (i >= 0 && i < n) own.push_back(i);
      set_leaf_list(node, own);
    } else {
      set_leaf_list(node, merged_children(node));
    }
    if (splits)
      code_split_lists(node, n);
    else
      drop_split_lists(node);
  }
}

// Codes the nodes (children before parents) when leaf p of the walk is
// sequence p of S (tree2seq's list: one entry per leaf, repeated names
// included): a node's sequences are then the range of its leaves in one
// shared list. False, and nothing changed, when S lists other names.
bool code_walk_ranges(const std::vector<tnode *> &order, const Sequence *S) {
  int leaves = 0;
  for (tnode *node : order) {
    if (!node->leaf) continue;
    if (leaves >= S->nseq || strcmp(node->name, S->name[leaves]) != 0) return false;
    leaves++;
  }
  Leaf_walk *walk = (Leaf_walk *)vcalloc(1, sizeof(Leaf_walk));
  walk->seq = zeroed_ints(leaves);
  for (int p = 0; p < leaves; p++) walk->seq[p] = p;
  int next = 0;
  for (tnode *node : order) {
    int first = -1, count = 0;
    if (node->leaf) {
      first = next++;
      count = 1;
    } else {  // the left child's leaves come right before the right child's
      for (const tnode *child : {node->left, node->right})
        if (child && child->nseq > 0) {
          if (first < 0) first = (int)(child->lseq - walk->seq);
          count += child->nseq;
        }
    }
    drop_split_lists(node);
    if (count == 0) {
      set_leaf_list(node, {});
      continue;
    }
    release_leaf_list(node);
    node->lseq = walk->seq + first;
    node->walk = walk;
    walk->users++;
    node->nseq = node->max_nseq = count;
  }
  if (walk->users == 0) {
    vfree(walk->seq);
    vfree(walk);
  }
  return true;
}

const char *tree_tool = nullptr;  // set_tree_tool_name

// The nodes that fill_node_list lists (left and right, below single
// children too); no recursion.
int listed_nodes(tnode *root) {
  int n = 0;
  std::vector<tnode *> stack;
  if (root) stack.push_back(root);
  while (!stack.empty()) {
    tnode *node = stack.back();
    stack.pop_back();
    n++;
    for (tnode *child : {node->left, node->right})
      if (child) stack.push_back(child);
  }
  return n;
}

void fill_node_list(tnode *node, tnode **list, int *pos) {
  if (!node) return;
  fill_node_list(node->left, list, pos);
  fill_node_list(node->right, list, pos);
  list[(*pos)++] = node;
}
}  // namespace

tnode *new_declare_tree_node() {
  tnode *node = zeroed_node(1000);
  node->index = ++node_counter;
  return node;
}

tnode *declare_tree_node(int n) {
  tnode *node = zeroed_node(n);
  node->lseq = zeroed_ints(n);
  return node;
}

void create_tree_node(tnode *node, tnode *parent) {
  node->parent = parent;
  node->left = declare_tree_node(node->max_nseq);
  node->right = declare_tree_node(node->max_nseq);
  node->left->parent = node;
  node->right->parent = node;
}

void set_info(tnode *node, tnode *parent, int nleaf, const char *name, float dist, float bootstrap) {
  node->parent = parent;
  node->nleaf = nleaf;
  node->dist = dist;
  node->bootstrap = bootstrap;
  node->order = 0;
  snprintf(node->name, 101, "%s", name ? name : "");
  if (nleaf == 1) node->left = node->right = nullptr;
}

tnode *index_tree_node(tnode *root) {
  if (!root) return root;
  if (!root->parent) {
    int count = root->nleaf == 1 ? 1 : count_leaves4index(root);
    index_counter = count + 1;
  }
  number_nodes(root);
  return root;
}

tnode *recode_tree(tnode *root, Sequence *S) {
  if (root && S) code_tree(root, S, S->nseq, true);
  return root;
}

tnode *recode_tree_leaves(tnode *root, Sequence *S) {
  if (root && S) code_tree(root, S, S->nseq, false);
  return root;
}

tnode *recode_tree_walk(tnode *root, Sequence *S) {
  if (!root || !S) return root;
  if (!code_walk_ranges(coding_order(root), S)) code_tree(root, S, S->nseq, false);
  return root;
}

void set_tree_tool_name(const char *name) { tree_tool = name; }

std::string tree_memory_refusal(const char *tool, const char *what, int n, double need, double available,
                                const char *bound) {
  if (available <= 0 || need <= available) return "";
  const std::string who = tool && tool[0] ? std::string(tool) + ": " : "";
  return "\nERROR: " + who + what + " of " + std::to_string(n) + " sequences need about " + memory_amount(need) +
         ", more than the " + memory_amount(available) + " " + bound + " [FATAL:" + PROGRAM + "]\n";
}

void check_tree_memory(const char *what, int n, double need) {
  const Memory_bound room = memory_bound(false);
  const std::string refusal = tree_memory_refusal(tree_tool, what, n, need, room.bytes, room.what.c_str());
  if (refusal.empty()) return;
  printf_exit(1, stderr, "%s", refusal.c_str());
}

double coded_tree_bytes(tnode *root, int n) { return root ? coded_bytes(coding_order(root), n) : 0; }

double int_table_bytes(double rows, double cols) {
  return rows * (sizeof(int *) + cols * sizeof(int)) + ZV_MEM_HEADER;
}

tnode *simple_recode_tree(tnode *root, int n) {
  if (root) code_tree(root, nullptr, n, true);
  return root;
}

tnode *realloc_tree(tnode *root, int n) {
  if (!root) return root;
  realloc_tree(root->right, n);
  realloc_tree(root->left, n);
  realloc_tree(root->bottom, n);
  if (root->walk) {  // a list of its own, the range copied
    std::vector<int> range(root->lseq, root->lseq + std::min(root->nseq, n));
    release_leaf_list(root);
    root->lseq = zeroed_ints(n);
    std::copy(range.begin(), range.end(), root->lseq);
  } else {
    root->lseq = (int *)vrealloc(root->lseq, (size_t)(n > 0 ? n : 1) * sizeof(int));
  }
  root->lseq2 = (int *)vrealloc(root->lseq2, (size_t)(n > 0 ? n : 1) * sizeof(int));
  return root;
}

FILE *display_tree(tnode *node, int n, FILE *fp) {
  for (; node; node = node->bottom) {
    fprintf(fp, "\n %10s N ", node->name);
    for (int a = 0; a < n; a++) fprintf(fp, "%d", node->lseq2 ? node->lseq2[a] : 0);
    fprintf(fp, "\n %10s D ", node->name);
    for (int a = 0; a < n; a++) fprintf(fp, "%d", node->leaf_nbranch ? node->leaf_nbranch[a] : 0);
    if (node->nleaf == 1) fprintf(fp, " %s", node->name);
    HERE("\nGo Left");
    display_tree(node->left, n, fp);
    HERE("\nGo Right");
    display_tree(node->right, n, fp);
    HERE("\nGo Bot");
    fprintf(fp, " :%.4f", node->dist);
  }
  return fp;
}

int tree2nnode(tnode *node) {
  if (!node) return 0;
  int n = 1;
  if (node->nleaf != 1) n += tree2nnode(node->right) + tree2nnode(node->left) + tree2nnode(node->bottom);
  node->nnode = n;
  return n;
}

int tree2depth(tnode *node) {
  int deepest = 0;
  std::vector<std::pair<tnode *, int>> stack;
  if (node) stack.push_back({node, 0});
  while (!stack.empty()) {
    const auto [at, depth] = stack.back();
    stack.pop_back();
    deepest = std::max(deepest, depth);
    for (tnode *child : {at->left, at->right, at->bottom})
      if (child) stack.push_back({child, depth + 1});
  }
  return deepest;
}

tnode **tree2node_list(tnode *root, tnode **list) {
  if (list) {
    int pos = 0;
    while (list[pos]) pos++;
    fill_node_list(root, list, &pos);
    return list;
  }
  list = (tnode **)vcalloc((size_t)listed_nodes(root) + 1, sizeof(tnode *));
  int pos = 0;
  fill_node_list(root, list, &pos);
  return list;
}

tnode *tree2node(const char *name, tnode *root) {
  if (!root) return nullptr;
  if (root->nleaf != 0 && vstrcmp(root->name, name) == 0) return root;
  tnode *found = tree2node(name, root->right);
  return found ? found : tree2node(name, root->left);
}

void free_tree_node(tnode *node) {
  if (!node) return;
  vfree(node->aln_row);
  vfree(node->leaf_nbranch);
  vfree(node->leaf_blen);
  vfree(node->file);
  vfree(node->name);
  release_leaf_list(node);
  vfree(node->lseq2);
  vfree(node);
}

tnode *unrooted_partner(tnode *node) {
  return node && node->parent && node->parent != node && node->parent->parent == node ? node->parent : nullptr;
}

tnode *free_tree(tnode *root) {
  if (!root) return nullptr;
  if (tnode *partner = unrooted_partner(root)) {
    root->parent = partner->parent = nullptr;
    free_tree(partner);
  }
  free_tree(root->right);
  free_tree(root->left);
  free_tree(root->bottom);
  free_tree_node(root);
  return nullptr;
}

tnode *clear_tree(tnode *root) {
  if (!root) return root;
  root->visited = 0;
  if (root->nleaf == 1) return root;
  clear_tree(root->right);
  clear_tree(root->left);
  clear_tree(root->bottom);
  return root;
}

tnode *tree2root(tnode *node) {
  while (node && node->parent && !unrooted_partner(node)) node = node->parent;
  return node;
}

int treelist2n(tnode **list) {
  int n = 0;
  while (list && list[n]) n++;
  return n;
}

int node2side(tnode *node) {
  if (!node || !node->parent) return 0;
  if (node->parent->left == node) return 1;
  if (node->parent->right == node) return 2;
  return 0;
}

int check_tree(tnode *root) {
  if (!root) {
    HERE("ERROR: Empty Group");
    return 0;
  }
  HERE("CHECK %s", root->name);
  if (root->leaf) return 1;
  HERE("R");
  check_tree(root->right);
  HERE("L");
  check_tree(root->left);
  return 1;
}
