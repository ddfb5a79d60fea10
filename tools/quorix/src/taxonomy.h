// quorix taxonomy: the maps built from the prepared NCBI files.
//
// Owns `parentMap`, `rankMap`, `standardMap` and the normalisation map, filled
// once from "nodes_quorix.dmp" and only read afterwards (the vote reads them
// from many threads). "names_quorix.dmp" is only checked: nothing the program
// writes uses the names. A lookup of a missing id gives 0 or the empty rank
// word and never changes a map. Everything is held by value; nothing here
// hands out memory the caller must free.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bigarray.h"
#include "team.h"
#include "textfile.h"

namespace quorix {

// Lists of ids, one per member of a team.
using IdLists = std::vector<std::vector<uint32_t>>;

// Map keyed by taxon id. Ids below kDenseLimit live in a flat array (NCBI ids
// are dense and below a few million), larger ones in an ordered map.
template <class V>
class IdMap {
 public:
  static constexpr uint32_t kDenseLimit = 1u << 24;

  V get(uint32_t id) const {
    if (id < dense_.size()) return dense_[id];
    if (id < kDenseLimit || sparse_.empty()) return V{};
    auto it = sparse_.find(id);
    return it == sparse_.end() ? V{} : it->second;
  }
  // Hint that get(id) follows soon.
  void prefetch(uint32_t id) const {
    if (id < dense_.size()) __builtin_prefetch(dense_.data() + id);
  }
  // Room for the ids below n in the flat part.
  void reserve(size_t n) {
    n = std::min<size_t>(n, kDenseLimit);
    dense_.grow(n);
    present_.grow((n + 63) / 64);
  }
  bool contains(uint32_t id) const {
    if (id < kDenseLimit) return id < dense_.size() && (present_[id / 64] >> (id % 64) & 1);
    return sparse_.count(id) != 0;
  }
  void set(uint32_t id, V value) {
    if (id < kDenseLimit) {
      if (id >= dense_.size()) reserve(std::max(size_t(id) + 1, dense_.size() + dense_.size() / 2));
      uint64_t &word = present_[id / 64];
      const uint64_t bit = uint64_t(1) << (id % 64);
      count_ += (word & bit) == 0;
      word |= bit;
      dense_[id] = value;
    } else {
      auto res = sparse_.insert_or_assign(id, value);
      if (res.second) ++count_;
    }
  }
  size_t size() const { return count_; }

  // Bulk filling from many threads. put() sets an id below reserved_size()
  // without counting it; threads whose ids lie in distinct ranges of 64 may
  // put at once. recount() then brings size() up to date.
  size_t reserved_size() const { return dense_.size(); }
  void put(uint32_t id, V value) {
    present_[id / 64] |= uint64_t(1) << (id % 64);
    dense_[id] = value;
  }
  void recount() {
    count_ = sparse_.size();
    for (size_t w = 0; w < present_.size(); ++w) count_ += size_t(__builtin_popcountll(present_[w]));
  }

  // Collective on `team`: makes this empty map hold the ids of `keys`, each
  // with the value that fast(id, &value) gives on any member; where fast
  // returns false, slow(id) gives it afterwards on one member. `later` is
  // work space shared by the team.
  template <class K, class Fast, class Slow>
  void assign_ids(Team &team, IdLists &later, const IdMap<K> &keys, Fast fast, Slow slow) {
    team.single([&] {
      reserve(keys.dense_.size());
      std::copy(keys.present_.data(), keys.present_.data() + keys.present_.size(), present_.data());
      later.assign(size_t(team.size()), std::vector<uint32_t>());
    });
    const size_t words = keys.present_.size(), kWords = 1024;
    team.for_each((words + kWords - 1) / kWords, [&](size_t k) {
      std::vector<uint32_t> &mine = later[size_t(Team::me())];
      for (size_t w = k * kWords; w < std::min(words, (k + 1) * kWords); ++w)
        for (uint64_t bits = present_[w]; bits != 0; bits &= bits - 1) {
          const uint32_t id = uint32_t(w * 64 + size_t(__builtin_ctzll(bits)));
          if (!fast(id, &dense_[id])) mine.push_back(id);
        }
    });
    team.single([&] {
      for (const std::vector<uint32_t> &ids : later)
        for (uint32_t id : ids) dense_[id] = slow(id);
      for (const auto &kv : keys.sparse_) sparse_[kv.first] = slow(kv.first);
      recount();
    });
  }

  // Calls fn(id, value) for every id held, in ascending order.
  template <class Fn>
  void for_each(Fn fn) const {
    for (size_t w = 0; w < present_.size(); ++w)
      for (uint64_t bits = present_[w]; bits != 0; bits &= bits - 1) {
        const uint32_t id = uint32_t(w * 64 + size_t(__builtin_ctzll(bits)));
        fn(id, dense_[id]);
      }
    for (const auto &[id, value] : sparse_) fn(id, value);
  }

 private:
  BigArray<V> dense_;
  BigArray<uint64_t> present_;  // one bit per id of dense_
  std::map<uint32_t, V> sparse_;
  size_t count_ = 0;

  template <class>
  friend class IdMap;
};

// Id -> rank word; words are stored once and referred to by index (0 = none).
class RankMap {
 public:
  RankMap();
  const std::string &get(uint32_t id) const { return words_[ids_.get(id)]; }
  // True when the id's rank is "root" or one of the eight standard ranks.
  bool is_standard_or_root(uint32_t id) const { return standard_[ids_.get(id)]; }
  void set(uint32_t id, std::string_view word) { set_index(id, intern(word)); }
  // The index of a word, added when new; set_index gives an id that word.
  uint32_t intern(std::string_view word);
  void set_index(uint32_t id, uint32_t index) { ids_.set(id, index); }
  // Bulk filling as IdMap::put and IdMap::recount.
  void put_index(uint32_t id, uint32_t index) { ids_.put(id, index); }
  void recount() { ids_.recount(); }
  void reserve(size_t n) { ids_.reserve(n); }
  size_t size() const { return ids_.size(); }
  // The ids with a rank (the values are word indexes).
  const IdMap<uint32_t> &ids() const { return ids_; }
  template <class Fn>
  void for_each_id(Fn fn) const {
    ids_.for_each([&](uint32_t id, uint32_t) { fn(id); });
  }

 private:
  IdMap<uint32_t> ids_;
  std::vector<std::string> words_;
  std::vector<char> standard_;
  std::unordered_map<std::string, uint32_t> index_;
};

struct Taxonomy {
  IdMap<uint32_t> parentMap;    // id -> its parent in the nodes file
  RankMap rankMap;              // id -> its rank word
  // standardMap: for an id of rank "root" or a standard rank, its nearest
  // such ancestor (0 above the root or where the walk ends nowhere).
  IdMap<uint32_t> standardMap;
  // What a reported id is voted as, for every id with a rank: itself for
  // "root" and the standard ranks, else its nearest such ancestor; 0 when the
  // walk ends nowhere or the standard chain runs in a cycle.
  IdMap<uint32_t> normalMap;
  // normalMap and standardMap side by side: the vote's lookups of one id
  // then share a cache line.
  struct Links {
    uint32_t normal = 0, standard = 0;
  };
  IdMap<Links> links;
  uint32_t standard(uint32_t id) const { return links.get(id).standard; }  // standardMap[id]
  size_t nodeLines = 0;   // lines of the nodes file that gave a node
  bool rootLine = false;  // one of them was taxon 1

  // Upper bound for any walk: the number of nodes (a cyclic file never loops).
  size_t max_steps() const { return parentMap.size() + 1; }
};

// True for the eight standard rank words (case-sensitive, whole word).
bool is_standard_rank(std::string_view word);

// Reads the nodes file in one pass (parsing on up to `threads` threads) and
// fills every map. A line gives the parent and the rank of an id as it
// matches "%d\t|\t%d\t|\t%s"; a later line for an id replaces an earlier one
// and an empty line ends the file. Returns "Line <n> of <path>: <why>" for the
// first line that cannot be read as it stands, the maps then unfinished: a
// NUL byte, no match or no rank, an id that is no taxon id (0 to 4294967295),
// another number of field separators than the first line has, or no line end
// after the last line; empty when the file was read whole. Ends the process
// with status 66 ("error opening %s" and the reason) when the file cannot be
// opened or read, or is a folder or a device; a missing file gets a second
// line saying where it was looked for and what it is. `warnings`, when given,
// gets ids given again, an empty line with lines after it, and the taxa cut
// off from the root (cycles of parents, parents without a line).
// With `owners`, a file (or a link at its name) of a user they refuse cannot
// be opened, as above.
std::string build_taxonomy_maps(const std::string &nodes_path, Taxonomy &tax, int threads = 1,
                                LineWarnings *warnings = nullptr, const Owners *owners = nullptr);

// Ends the process with status 66 ("error opening %s", and for a missing file
// what it is) unless the names file can be opened and read.
void check_names_file(const std::string &names_path, const Owners *owners = nullptr);

// build_taxonomy_maps, then check_names_file. A nodes file with a line that
// cannot be read, or that gives no node, or no node for the root (taxon 1),
// ends the process with status 65;
// otherwise the warnings about its lines go to `warn` (none when null).
void load_taxonomy(const std::string &nodes_path, const std::string &names_path, Taxonomy &tax, int threads = 1,
                   FILE *warn = stderr, const Owners *owners = nullptr);

// Memoised walk t, next[t], next[next[t]], ... giving the first id for which
// stop(id) holds, or 0 when the walk reaches 0 or runs into a cycle. Used
// while the maps are built, on one thread.
class MemoWalk {
 public:
  MemoWalk(const IdMap<uint32_t> &next, std::function<bool(uint32_t)> stop)
      : next_(next), stop_(std::move(stop)) {}
  uint32_t find(uint32_t t);

 private:
  const IdMap<uint32_t> &next_;
  std::function<bool(uint32_t)> stop_;
  IdMap<uint32_t> result_;
  IdMap<uint8_t> state_;
  std::vector<uint32_t> path_;
};

// Walk along parentMap to the nearest id of rank "root" or a standard rank.
MemoWalk standard_ancestor_walk(const Taxonomy &tax);
// Walk along standardMap to the top of the chain (0 for a cyclic chain).
MemoWalk chain_top_walk(const Taxonomy &tax);

// Number conversions with the C library's semantics on a field that is not
// NUL-terminated: leading white space, optional sign, decimal digits, the value
// saturated to a long and then narrowed to 32 bits. Returns false when no digit
// follows (the scanf %d failure); *end is set past the digits.
bool parse_int32(const char *p, const char *lim, int32_t *value, const char **end);
// atoi: a field without digits gives 0.
uint32_t atoi_field(const char *p, const char *lim);

}  // namespace quorix
