/*
 * Checks the character trie and the chained hash tables through their public functions and, where
 * links matter, through the fields of nodes and entries. Counting payload functions show that each
 * payload made is released once a table is destroyed. The pools behind both structures outlive a
 * single test, so expectations about recycled entries rely on the fixture emptying the released
 * chain after each test. Trie keys carry over between tests, so they are compared with each other
 * and not with fixed numbers.
 */
#include "pairwise/trie_hash.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "base/array_stats.h"
#include "base/memory.h"

namespace {

// Shared by the two payload functions below; the fixture sets both to zero before each test.
int n_declared, n_freed;

Hasch_data *count_declare(Hasch_entry *) {
  n_declared++;
  Hasch_data *d = static_cast<Hasch_data *>(vcalloc(1, sizeof(Hasch_data)));
  d->list = static_cast<int *>(vcalloc(3, sizeof(int)));
  return d;
}

// Counts the call even for a null payload. The returned null is what the entry keeps as its data,
// so no freed pointer stays behind.
Hasch_data *count_free(Hasch_data *d) {
  n_freed++;
  if (d) vfree(d->list);
  vfree(d);
  return nullptr;
}

// Covers the empty string, words that are prefixes of others, and bytes above 127. The 300
// numbered words need more nodes than one pool step of 100, so the pool has to grow.
std::vector<std::string> words() {
  std::vector<std::string> w = {"", "a", "ab", "b", "ba", "abc", "abd", "zz", "\x80", "\xff", "a\xff"};
  for (int i = 0; i < 300; i++) w.push_back("w" + std::to_string(i * 7919));
  return w;
}

std::vector<int> keys_of(const std::vector<std::string> &w) {
  std::vector<int> k;
  for (const std::string &s : w) k.push_back(string2key(s.c_str(), nullptr));
  return k;
}

class TrieHash : public testing::Test {
 protected:
  void SetUp() override { n_declared = n_freed = 0; }
  void TearDown() override { allocate_hasch_entry(nullptr, HASCH_DRAIN, nullptr, nullptr); }
};

}  // namespace

TEST_F(TrieHash, KeysAreStableUntilAResetAndNeverReusedAfter) {
  std::vector<std::string> w = words();
  std::set<int> seen;
  // The null string at the end of each round resets the trie. The next round must then give keys
  // missing from seen, including the one for the empty word, which is the root's own key.
  for (int round = 0; round < 4; round++) {
    std::vector<int> k = keys_of(w);
    EXPECT_EQ(keys_of(w), k) << "round " << round;
    std::set<int> distinct(k.begin(), k.end());
    EXPECT_EQ(distinct.size(), w.size()) << "round " << round;
    for (int key : k) EXPECT_TRUE(seen.insert(key).second) << "key " << key << " reused in round " << round;
    EXPECT_EQ(string2key(nullptr, nullptr), 0);
  }
  // a suffix and its longer word, fresh after a reset
  EXPECT_NE(string2key("ab", nullptr), string2key("b", nullptr));
}

TEST_F(TrieHash, HighBytesAndStartNodes) {
  // This node is not linked from the root, so words spelled from it form a separate trie. Bytes
  // 0x80 and 0xff must land in children 128 and 255, not at negative indices.
  Char_node *start = declare_char_node(HASCH_TAKE);
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(string2key("", start), start->key);
  int k = string2key("\x80\xff", start);
  ASSERT_NE(start->c[128], nullptr);
  ASSERT_NE(start->c[128]->c[255], nullptr);
  EXPECT_EQ(start->c[128]->c[255]->key, k);
  EXPECT_EQ(string2key("\x80", start), start->c[128]->key);
  EXPECT_NE(string2key("\x80\xff", nullptr), k);  // from the root, another node
}

TEST_F(TrieHash, AddFindRemoveAndPayloads) {
  HaschT *T = hcreate(2, count_declare, count_free);
  ASSERT_EQ(T->ne, 5);
  EXPECT_EQ(n_declared, 5);  // the bucket heads carry payloads too
  for (int i = 0; i < T->ne; i++) EXPECT_EQ(T->p[i]->k, UNDEFINED);

  // With five buckets, keys 7, 12 and 2 all fall into bucket 2, so the steps below exercise one
  // chain: head, then 12, then 7, with 2 absent.
  Hasch_entry *a = hsearch(T, 7, HASCH_ADD, count_declare, count_free);
  EXPECT_EQ(a->k, 7);
  ASSERT_NE(a->data, nullptr);
  EXPECT_EQ(hsearch(T, 7, HASCH_ADD, count_declare, count_free), a);
  EXPECT_EQ(hsearch(T, 7, HASCH_FIND, count_declare, count_free), a);
  EXPECT_EQ(n_declared, 6);

  Hasch_entry *b = hsearch(T, 12, HASCH_ADD, count_declare, count_free);  // same bucket as 7
  EXPECT_EQ(T->p[2]->n, b);
  EXPECT_EQ(b->n, a);
  EXPECT_EQ(a->p, b);
  EXPECT_EQ(hsearch(T, 2, HASCH_FIND, count_declare, count_free), nullptr);

  EXPECT_EQ(hsearch(T, 99, HASCH_REMOVE, count_declare, count_free), nullptr);  // absent: nothing changes
  EXPECT_EQ(T->p[2]->n, b);
  EXPECT_EQ(n_freed, 0);

  hsearch(T, 12, HASCH_REMOVE, count_declare, count_free);
  EXPECT_EQ(n_freed, 1);
  EXPECT_EQ(hsearch(T, 12, HASCH_FIND, count_declare, count_free), nullptr);
  EXPECT_EQ(T->p[2]->n, a);
  EXPECT_EQ(a->p, T->p[2]);
  EXPECT_EQ(hsearch(T, 7, HASCH_FIND, count_declare, count_free), a);
  EXPECT_EQ(hsearch(T, 7, 5, count_declare, count_free), nullptr);

  // a removed entry is the next one taken, with a fresh payload
  Hasch_entry *c = hsearch(T, 3, HASCH_ADD, count_declare, count_free);
  EXPECT_EQ(c, b);
  EXPECT_EQ(c->k, 3);
  EXPECT_NE(c->data, nullptr);

  // Eight payloads were made: five heads and keys 7, 12 and 3. Removing 12 released one, and the
  // destroy releases the other seven.
  EXPECT_EQ(hdestroy(T, count_declare, count_free), nullptr);
  EXPECT_EQ(n_freed, n_declared);
}

TEST_F(TrieHash, DestroyedTablesRecycleTheirEntries) {
  // 21 heads and 40 keys make 61 entries, exactly the number of heads in the second table.
  HaschT *T = hcreate(10, nullptr, nullptr);
  std::set<Hasch_entry *> used;
  for (int i = 0; i < T->ne; i++) used.insert(T->p[i]);
  for (int k = 0; k < 40; k++) used.insert(hsearch(T, k, HASCH_ADD, nullptr, nullptr));
  hdestroy(T, nullptr, nullptr);
  T = hcreate(30, nullptr, nullptr);  // 61 heads: every released entry is taken back first
  std::set<Hasch_entry *> again;
  for (int i = 0; i < T->ne; i++) again.insert(T->p[i]);
  for (Hasch_entry *e : used) EXPECT_TRUE(again.count(e));
  hdestroy(T, nullptr, nullptr);
}

TEST_F(TrieHash, UnlinkAndInsertBetweenNeighbours) {
  Hasch_entry *a = allocate_hasch_entry(nullptr, HASCH_TAKE, nullptr, nullptr);
  Hasch_entry *c = insert_hasch_entry_in_list(a, nullptr, nullptr, nullptr, nullptr);
  Hasch_entry *b = insert_hasch_entry_in_list(a, nullptr, c, nullptr, nullptr);
  EXPECT_EQ(a->n, b);
  EXPECT_EQ(b->n, c);
  EXPECT_EQ(c->p, b);
  EXPECT_EQ(extract_hasch_entry_from_list(b), b);
  EXPECT_EQ(a->n, c);
  EXPECT_EQ(c->p, a);
  EXPECT_EQ(b->n, nullptr);
  EXPECT_EQ(b->p, nullptr);
  // Release unlinks an entry before chaining it, so a and c can go in this order while still
  // linked.
  for (Hasch_entry *e : {a, b, c}) allocate_hasch_entry(e, HASCH_RELEASE, nullptr, nullptr);
}

// Mode 4 is none of the pool modes 3, 6 and 7.
TEST(TrieHashDeathTest, UnknownPoolModeEndsTheRun) {
  EXPECT_EXIT(allocate_hasch_entry(nullptr, 4, nullptr, nullptr), testing::ExitedWithCode(1),
              "Unknown MODE for allocate_hasch_entry");
}
