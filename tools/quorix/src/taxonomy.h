// quorix taxonomy: the maps built from the prepared NCBI files.
//
// Owns `parentMap`, `rankMap`, `standardMap` and the name map, filled once from
// "nodes_quorix.dmp" and "names_quorix.dmp" and only read afterwards (the vote
// reads them from many threads). A lookup of a missing id gives 0 or the empty
// rank word and never changes a map. Everything is held by value; nothing here
// hands out memory the caller must free.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quorix {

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
  bool contains(uint32_t id) const {
    if (id < kDenseLimit) return id < present_.size() && present_[id];
    return sparse_.count(id) != 0;
  }
  void set(uint32_t id, V value) {
    if (id < kDenseLimit) {
      if (id >= dense_.size()) {
        size_t n = dense_.size() + dense_.size() / 2;
        if (n <= id) n = size_t(id) + 1;
        if (n > kDenseLimit) n = kDenseLimit;
        dense_.resize(n, V{});
        present_.resize(n, false);
      }
      if (!present_[id]) {
        present_[id] = true;
        ++count_;
      }
      dense_[id] = value;
    } else {
      auto res = sparse_.insert_or_assign(id, value);
      if (res.second) ++count_;
    }
  }
  size_t size() const { return count_; }
  // Calls fn(id, value) for every id held, the flat part first.
  template <class Fn>
  void for_each(Fn fn) const {
    for (size_t id = 0; id < dense_.size(); ++id)
      if (present_[id]) fn(uint32_t(id), dense_[id]);
    for (const auto &[id, value] : sparse_) fn(id, value);
  }

 private:
  std::vector<V> dense_;
  std::vector<bool> present_;
  std::map<uint32_t, V> sparse_;
  size_t count_ = 0;
};

// Id -> rank word; words are stored once and referred to by index (0 = none).
class RankMap {
 public:
  RankMap();
  const std::string &get(uint32_t id) const { return words_[ids_.get(id)]; }
  // True when the id's rank is "root" or one of the eight standard ranks.
  bool is_standard_or_root(uint32_t id) const { return standard_[ids_.get(id)]; }
  void set(uint32_t id, std::string_view word);
  size_t size() const { return ids_.size(); }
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

// Id -> first word of the scientific name.
class NameMap {
 public:
  std::string_view get(uint32_t id) const;
  void set(uint32_t id, std::string_view name);
  size_t size() const { return ids_.size(); }

 private:
  IdMap<uint32_t> ids_;  // 1 + index into spans_
  std::vector<std::pair<size_t, size_t>> spans_;
  std::string text_;
};

struct Taxonomy {
  IdMap<uint32_t> parentMap;
  RankMap rankMap;
  IdMap<uint32_t> standardMap;
  NameMap nameMap;

  // Upper bound for any walk: the number of nodes (a cyclic file never loops).
  size_t max_steps() const { return parentMap.size() + 1; }
};

// True for the eight standard rank words (case-sensitive, whole word).
bool is_standard_rank(std::string_view word);

// The passes over the taxonomy files. Each opens its file anew; a file that
// cannot be opened ends the process with status 66 ("error opening %s").
void build_full_taxid_map(const std::string &nodes_path, Taxonomy &tax);
void build_full_rank_map(const std::string &nodes_path, Taxonomy &tax);
void build_standard_taxid_map(const std::string &nodes_path, Taxonomy &tax);
void build_taxname_map(const std::string &names_path, Taxonomy &tax);

// All four passes in order.
void load_taxonomy(const std::string &nodes_path, const std::string &names_path, Taxonomy &tax);

// Memoised walk t, next[t], next[next[t]], ... giving the first id for which
// stop(id) holds, or 0 when the walk reaches 0 or runs into a cycle. Used once
// per run, on one thread, before the vote.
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
