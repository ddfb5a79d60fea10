// quorix taxonomy: reading the prepared nodes and names files into the maps.
#include "taxonomy.h"

#include <err.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>

namespace quorix {

namespace {

const char *const kStandardRanks[] = {"superkingdom", "kingdom", "phylum", "class",
                                      "order",        "family",  "genus",  "species"};

inline bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

inline const char *skip_space(const char *p, const char *lim) {
  while (p < lim && is_space(*p)) ++p;
  return p;
}

// Calls fn(line) for every line of the file up to the first empty one.
template <class Fn>
void for_each_line(const std::string &path, Fn fn) {
  FILE *f = std::fopen(path.c_str(), "r");
  if (!f) err(66, "error opening %s", path.c_str());
  const size_t kChunk = 1 << 20;
  std::unique_ptr<char[]> buf(new char[kChunk]);
  std::string carry;
  bool stop = false;
  size_t got;
  while (!stop && (got = std::fread(buf.get(), 1, kChunk, f)) > 0) {
    const char *p = buf.get(), *lim = p + got;
    while (p < lim) {
      const char *nl = static_cast<const char *>(std::memchr(p, '\n', size_t(lim - p)));
      if (!nl) {
        carry.append(p, size_t(lim - p));
        break;
      }
      std::string_view line;
      if (!carry.empty()) {
        carry.append(p, size_t(nl - p));
        line = carry;
      } else {
        line = std::string_view(p, size_t(nl - p));
      }
      p = nl + 1;
      if (line.empty()) {
        stop = true;
        break;
      }
      fn(line);
      carry.clear();
    }
  }
  if (std::ferror(f)) err(66, "error opening %s", path.c_str());  // a folder, for one
  if (!stop && !carry.empty()) fn(std::string_view(carry));
  std::fclose(f);
}

// "\t|\t%s" from p: the separator, then one word into *word.
bool scan_word_field(const char *p, const char *lim, std::string_view *word) {
  p = skip_space(p, lim);
  if (p == lim || *p != '|') return false;
  p = skip_space(p + 1, lim);
  const char *w = p;
  while (p < lim && !is_space(*p)) ++p;
  if (p == w) return false;
  *word = std::string_view(w, size_t(p - w));
  return true;
}

// "%d\t|\t%d" and, with rank != nullptr, "%d\t|\t%d\t|\t%s". A tab of the
// pattern matches any run of white space. True when every field matched.
bool scan_node(std::string_view line, int32_t *id, int32_t *parent, std::string_view *rank) {
  const char *p = line.data(), *lim = p + line.size();
  if (!parse_int32(p, lim, id, &p)) return false;
  p = skip_space(p, lim);
  if (p == lim || *p != '|') return false;
  if (!parse_int32(p + 1, lim, parent, &p)) return false;
  if (!rank) return true;
  return scan_word_field(p, lim, rank);
}

// "%d\t|\t%s"
bool scan_name(std::string_view line, int32_t *id, std::string_view *name) {
  const char *p = line.data(), *lim = p + line.size();
  if (!parse_int32(p, lim, id, &p)) return false;
  return scan_word_field(p, lim, name);
}

}  // namespace

bool parse_int32(const char *p, const char *lim, int32_t *value, const char **end) {
  p = skip_space(p, lim);
  bool neg = false;
  if (p < lim && (*p == '+' || *p == '-')) {
    neg = *p == '-';
    ++p;
  }
  if (p == lim || *p < '0' || *p > '9') {
    *end = p;
    return false;
  }
  // Magnitude saturated at the long limits, as strtol does.
  const unsigned long long cap =
      neg ? (unsigned long long)LONG_MAX + 1 : (unsigned long long)LONG_MAX;
  unsigned long long mag = 0;
  for (; p < lim && *p >= '0' && *p <= '9'; ++p) {
    unsigned d = unsigned(*p - '0');
    if (mag > cap) continue;
    mag = mag > (cap - d) / 10 ? cap + 1 : mag * 10 + d;
  }
  if (mag > cap) mag = cap;
  unsigned long long bits = neg ? 0ull - mag : mag;
  *value = int32_t(uint32_t(bits));
  *end = p;
  return true;
}

uint32_t atoi_field(const char *p, const char *lim) {
  int32_t v = 0;
  const char *end;
  if (!parse_int32(p, lim, &v, &end)) return 0;
  return uint32_t(v);
}

bool is_standard_rank(std::string_view word) {
  for (const char *r : kStandardRanks)
    if (word == r) return true;
  return false;
}

RankMap::RankMap() : words_{std::string()}, standard_{0} {}

void RankMap::set(uint32_t id, std::string_view word) {
  std::string key(word);
  auto it = index_.find(key);
  uint32_t idx;
  if (it == index_.end()) {
    idx = uint32_t(words_.size());
    words_.push_back(key);
    standard_.push_back(key == "root" || is_standard_rank(key));
    index_.emplace(std::move(key), idx);
  } else {
    idx = it->second;
  }
  ids_.set(id, idx);
}

std::string_view NameMap::get(uint32_t id) const {
  uint32_t k = ids_.get(id);
  if (k == 0) return std::string_view();
  const auto &s = spans_[k - 1];
  return std::string_view(text_).substr(s.first, s.second);
}

void NameMap::set(uint32_t id, std::string_view name) {
  spans_.emplace_back(text_.size(), name.size());
  text_.append(name);
  ids_.set(id, uint32_t(spans_.size()));
}

void build_full_taxid_map(const std::string &nodes_path, Taxonomy &tax) {
  for_each_line(nodes_path, [&](std::string_view line) {
    int32_t id, parent;
    if (scan_node(line, &id, &parent, nullptr)) tax.parentMap.set(uint32_t(id), uint32_t(parent));
  });
  tax.parentMap.set(1, 0);
}

void build_full_rank_map(const std::string &nodes_path, Taxonomy &tax) {
  for_each_line(nodes_path, [&](std::string_view line) {
    int32_t id, parent;
    std::string_view rank;
    if (scan_node(line, &id, &parent, &rank)) tax.rankMap.set(uint32_t(id), rank);
  });
  tax.rankMap.set(1, "root");
}

void build_standard_taxid_map(const std::string &nodes_path, Taxonomy &tax) {
  MemoWalk walker = standard_ancestor_walk(tax);
  for_each_line(nodes_path, [&](std::string_view line) {
    int32_t id, parent;
    std::string_view rank;
    if (scan_node(line, &id, &parent, &rank) && is_standard_rank(rank))
      tax.standardMap.set(uint32_t(id), walker.find(uint32_t(parent)));
  });
  tax.standardMap.set(1, 0);
}

void build_taxname_map(const std::string &names_path, Taxonomy &tax) {
  for_each_line(names_path, [&](std::string_view line) {
    int32_t id;
    std::string_view name;
    if (scan_name(line, &id, &name)) tax.nameMap.set(uint32_t(id), name);
  });
}

void load_taxonomy(const std::string &nodes_path, const std::string &names_path, Taxonomy &tax) {
  build_full_taxid_map(nodes_path, tax);
  build_full_rank_map(nodes_path, tax);
  build_standard_taxid_map(nodes_path, tax);
  build_taxname_map(names_path, tax);
}

uint32_t MemoWalk::find(uint32_t t) {
  enum : uint8_t { kUnseen, kOnPath, kDone };
  path_.clear();
  uint32_t result = 0;
  for (;;) {
    if (t == 0) break;
    uint8_t st = state_.get(t);
    if (st == kDone) {
      result = result_.get(t);
      break;
    }
    if (st == kOnPath) break;  // a cycle that never meets a stop
    if (stop_(t)) {
      result = t;
      break;
    }
    state_.set(t, kOnPath);
    path_.push_back(t);
    t = next_.get(t);
  }
  for (uint32_t x : path_) {
    state_.set(x, kDone);
    result_.set(x, result);
  }
  return result;
}

MemoWalk standard_ancestor_walk(const Taxonomy &tax) {
  return MemoWalk(tax.parentMap, [&tax](uint32_t t) { return tax.rankMap.is_standard_or_root(t); });
}

MemoWalk chain_top_walk(const Taxonomy &tax) {
  return MemoWalk(tax.standardMap, [&tax](uint32_t t) { return tax.standardMap.get(t) == 0; });
}

}  // namespace quorix
