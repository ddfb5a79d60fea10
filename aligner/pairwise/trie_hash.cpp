/*
 * Turns strings into int keys by walking a trie, and stores such keys in hash tables with chained
 * buckets. Trie nodes sit in a growing array whose first n_used slots are taken, so a reset renews
 * them in place. Hash entries are taken from a chain of released ones before new memory is
 * requested; hcreate, hsearch and hdestroy all go through allocate_hasch_entry for this. An entry
 * remembers the payload functions it was taken with, and its release uses those.
 */
#include "pairwise/trie_hash.h"

#include <cstring>

#include "base/array_stats.h"
#include "base/errors.h"
#include "base/memory.h"

namespace {

const int NODE_POOL_STEP = 100;

// Node pool: nodes [0, n_used) are taken; the root, once made, is node 0.
Char_node **node_pool;
int n_nodes;
int n_used;
// Only counts up, which keeps keys from before a reset distinct from later ones.
int next_key;
Char_node *root;

// Released hash entries, chained through their previous link.
Hasch_entry *released_entries;

void renew_node(Char_node *node) {
  memset(node->c, 0, 256 * sizeof(Char_node *));
  node->key = next_key++;
}

}  // namespace

Char_node *declare_char_node(int mode) {
  if (mode == HASCH_TAKE) {
    if (n_used == n_nodes) {
      // Only the pointer array may move; each node is its own allocation, so node pointers held
      // elsewhere stay valid.
      node_pool = static_cast<Char_node **>(vrealloc(node_pool, (n_nodes + NODE_POOL_STEP) * sizeof(Char_node *)));
      for (int i = n_nodes; i < n_nodes + NODE_POOL_STEP; i++) {
        node_pool[i] = static_cast<Char_node *>(vcalloc(1, sizeof(Char_node)));
        node_pool[i]->c = static_cast<Char_node **>(vcalloc(256, sizeof(Char_node *)));
        node_pool[i]->key = next_key++;
      }
      n_nodes += NODE_POOL_STEP;
    }
    // Needs no clearing: slots from n_used on were zeroed when allocated or renewed by a drain.
    return node_pool[n_used++];
  }
  if (mode == HASCH_DRAIN) {
    int keep = root ? 1 : 0;
    // Renews unused nodes too. With one step of 100 nodes, the first reset gives keys 100 to 198
    // here and 199 to the root, which string2key renews itself.
    for (int i = keep; i < n_nodes; i++) renew_node(node_pool[i]);
    n_used = keep;
  }
  return nullptr;
}

int string2key(const char *s, Char_node *start) {
  // Runs even when start is given. If start was taken first, it holds slot 0 and the root slot 1;
  // the swap puts the root at 0, the one slot a drain keeps.
  if (!root) {
    root = declare_char_node(HASCH_TAKE);
    int r = n_used - 1;  // move it to the front of the taken range
    node_pool[r] = node_pool[0];
    node_pool[0] = root;
  }
  if (!s) {
    declare_char_node(HASCH_DRAIN);
    renew_node(root);
    return 0;
  }
  Char_node *node = start ? start : root;
  // Bytes are read as unsigned to stay within the 256 children: 0x80 is index 128.
  for (const unsigned char *b = reinterpret_cast<const unsigned char *>(s); *b; b++) {
    if (!node->c[*b]) node->c[*b] = declare_char_node(HASCH_TAKE);
    node = node->c[*b];
  }
  return node->key;
}

Hasch_entry *extract_hasch_entry_from_list(Hasch_entry *e) {
  if (!e) return nullptr;
  if (e->p) e->p->n = e->n;
  if (e->n) e->n->p = e->p;
  e->p = e->n = nullptr;
  return e;
}

Hasch_entry *allocate_hasch_entry(Hasch_entry *e, int mode, Hasch_declare_data declare_data,
                                  Hasch_free_data free_data) {
  if (mode == HASCH_TAKE) {
    if (released_entries) {
      e = released_entries;
      released_entries = e->p;
      e->p = e->n = nullptr;
    } else {
      e = static_cast<Hasch_entry *>(vcalloc(1, sizeof(Hasch_entry)));
    }
    e->declare_data = declare_data;
    e->free_data = free_data;
    // The key is not set yet when the payload is made; hsearch stores it afterwards.
    if (declare_data) e->data = declare_data(e);
    e->k = UNDEFINED;
    return e;
  }
  if (mode == HASCH_RELEASE) {
    if (!e) return nullptr;
    // Must come before the chaining below, which reuses the previous link.
    extract_hasch_entry_from_list(e);
    e->k = UNDEFINED;
    if (e->free_data) e->data = e->free_data(e->data);
    e->free_data = nullptr;
    e->declare_data = nullptr;
    e->p = released_entries;
    released_entries = e;
    return nullptr;
  }
  if (mode == HASCH_DRAIN) {
    while (released_entries) {
      Hasch_entry *next = released_entries->p;
      vfree(released_entries);
      released_entries = next;
    }
    return nullptr;
  }
  crash("Unknown MODE for allocate_hasch_entry\n");
  return nullptr;
}

Hasch_entry *insert_hasch_entry_in_list(Hasch_entry *p, Hasch_entry *e, Hasch_entry *n,
                                        Hasch_declare_data declare_data, Hasch_free_data free_data) {
  if (!e) e = allocate_hasch_entry(nullptr, HASCH_TAKE, declare_data, free_data);
  e->p = p;
  e->n = n;
  if (p) p->n = e;
  if (n) n->p = e;
  return e;
}

HaschT *hcreate(int n, Hasch_declare_data declare_data, Hasch_free_data free_data) {
  // A negative n still gives one bucket.
  if (n < 0) n = 0;
  HaschT *T = static_cast<HaschT *>(vcalloc(1, sizeof(HaschT)));
  T->ne = 2 * n + 1;
  T->p = static_cast<Hasch_entry **>(vcalloc(T->ne, sizeof(Hasch_entry *)));
  for (int i = 0; i < T->ne; i++) T->p[i] = allocate_hasch_entry(nullptr, HASCH_TAKE, declare_data, free_data);
  return T;
}

Hasch_entry *hsearch(HaschT *T, int k, int mode, Hasch_declare_data declare_data, Hasch_free_data free_data) {
  if (!T || T->ne <= 0) return nullptr;
  int bucket = k % T->ne;
  // The remainder takes the sign of k: -3 with five buckets gives -3, then bucket 2.
  if (bucket < 0) bucket += T->ne;
  Hasch_entry *head = T->p[bucket];
  // Starting after the head keeps its UNDEFINED key from ever matching.
  Hasch_entry *e = head->n;
  while (e && e->k != k) e = e->n;
  if (mode == HASCH_FIND) return e;
  if (mode == HASCH_ADD) {
    if (e) return e;
    e = insert_hasch_entry_in_list(head, nullptr, head->n, declare_data, free_data);
    e->k = k;
    return e;
  }
  if (mode == HASCH_REMOVE && e) allocate_hasch_entry(e, HASCH_RELEASE, declare_data, free_data);
  return nullptr;
}

HaschT *hdestroy(HaschT *T, Hasch_declare_data declare_data, Hasch_free_data free_data) {
  if (!T) return nullptr;
  for (int i = 0; i < T->ne; i++) {
    Hasch_entry *e = T->p[i];
    while (e) {
      // Read first, because the release clears the link.
      Hasch_entry *next = e->n;
      allocate_hasch_entry(e, HASCH_RELEASE, declare_data, free_data);
      e = next;
    }
  }
  vfree(T->p);
  vfree(T);
  return nullptr;
}
