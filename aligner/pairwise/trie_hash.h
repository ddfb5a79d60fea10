#pragma once
// Word tables of the k-tuple code: a process-wide character trie that turns
// every distinct string into an int key (string2key), and chained hash
// tables keyed by those ints (hcreate, hsearch, hdestroy) whose entries carry
// a payload made and released by functions the caller supplies.
// Trie nodes and hash entries come from process-wide pools and are recycled:
// they are never given back to the allocator while the process runs, except
// the released entries that allocate_hasch_entry's drain mode frees.
// A table lives from hcreate to hdestroy; its entries go back to the pool.

struct Char_node {
  Char_node **c;  // 256 children indexed by byte value; null when absent
  int key;
};

// Payload of a word-table entry: the occurrence list of a word, owned by the
// payload functions that made it.
struct Hasch_data {
  int *list;
};

struct Hasch_entry;
// The constructor returns the payload of a new entry (stored in it); the
// destructor releases a payload and returns what the entry keeps instead.
typedef Hasch_data *(*Hasch_declare_data)(Hasch_entry *entry);
typedef Hasch_data *(*Hasch_free_data)(Hasch_data *data);

struct Hasch_entry {
  Hasch_entry *n;  // next entry of the bucket
  Hasch_entry *p;  // previous entry (the released chain uses it too)
  int k;           // key; UNDEFINED for bucket heads and released entries
  Hasch_data *data;
  Hasch_free_data free_data;
  Hasch_declare_data declare_data;
};

struct HaschT {
  int ne;          // bucket count
  Hasch_entry **p; // bucket heads
};

enum { HASCH_FIND = 0, HASCH_ADD = 1, HASCH_REMOVE = 2 };
enum { HASCH_TAKE = 3, HASCH_RELEASE = 6, HASCH_DRAIN = 7 };

// Key of the trie node that the string reaches from start (the root when
// null); the empty string gives the start node's key. A null string resets
// the trie (returns 0): keys given before never match keys given after.
int string2key(const char *s, Char_node *start);
// HASCH_TAKE: a node from the pool (empty children, a fresh key).
// HASCH_DRAIN: every node but the root becomes free with a fresh key and no
// children. Returns null for the drain and any other mode.
Char_node *declare_char_node(int mode);

// A table of 2n + 1 buckets, each with a head entry; free with hdestroy.
HaschT *hcreate(int n, Hasch_declare_data declare_data, Hasch_free_data free_data);
// HASCH_FIND: the entry of key k or null; HASCH_ADD: the existing entry or a
// new one right after the bucket head; HASCH_REMOVE: releases the entry
// (an absent key is ignored) and returns null. Other modes return null.
Hasch_entry *hsearch(HaschT *T, int k, int mode, Hasch_declare_data declare_data, Hasch_free_data free_data);
// Releases every entry, heads included, and the table; returns null.
HaschT *hdestroy(HaschT *T, Hasch_declare_data declare_data, Hasch_free_data free_data);
// HASCH_TAKE: an entry from the released chain (or a new one) with its
// payload made; HASCH_RELEASE: unlinks e, releases its payload and chains it;
// HASCH_DRAIN: frees every released entry. Any other mode ends the run.
Hasch_entry *allocate_hasch_entry(Hasch_entry *e, int mode, Hasch_declare_data declare_data,
                                  Hasch_free_data free_data);
// Unlinks e from its neighbours and clears its links; returns e.
Hasch_entry *extract_hasch_entry_from_list(Hasch_entry *e);
// Links e (an entry taken from the pool when null) between p and n; returns it.
Hasch_entry *insert_hasch_entry_in_list(Hasch_entry *p, Hasch_entry *e, Hasch_entry *n,
                                        Hasch_declare_data declare_data, Hasch_free_data free_data);
