// quorix vote: normalisation, ancestry, common ancestors and the decision.
#include "vote.h"

#include <algorithm>
#include <cmath>

namespace quorix {

namespace {

constexpr size_t kAbsent = ~size_t(0);

size_t index_of(const AncestorCounts &counts, uint32_t id) {
  auto it = std::lower_bound(counts.begin(), counts.end(), id,
                             [](const std::pair<uint32_t, uint32_t> &e, uint32_t v) { return e.first < v; });
  return it != counts.end() && it->first == id ? size_t(it - counts.begin()) : kAbsent;
}

// Sum of the counts over the chain of counts[i]. The sums of the ids met on
// the way are kept in s.weights, so a later candidate stops at a known one.
// False when the chain runs in a cycle.
bool path_weight(const Taxonomy &tax, const AncestorCounts &counts, size_t i, VoteScratch &s,
                 uint64_t *weight) {
  if (s.weights[i] != 0) {
    *weight = s.weights[i];
    return true;
  }
  const size_t limit = tax.max_steps();
  size_t steps = 0;
  uint64_t known = 0;
  s.path.clear();
  for (uint32_t x = counts[i].first; x != 0; x = tax.standard(x)) {
    if (++steps > limit) return false;
    const size_t j = s.path.empty() ? i : index_of(counts, x);
    if (j != kAbsent && s.weights[j] != 0) {
      known = s.weights[j];
      break;
    }
    s.path.emplace_back(j, j == kAbsent ? 0 : counts[j].second);
  }
  for (auto it = s.path.rbegin(); it != s.path.rend(); ++it) {
    known += it->second;
    if (it->first != kAbsent) s.weights[it->first] = known;
  }
  *weight = known;
  return true;
}

// resolve_tree over the ancestor counts of the read's first n entries, worked
// out on their chains: a chain holds an id at most once and two chains that
// meet share everything above, so the count of a chain's id is the number of
// chains whose common top part reaches it, and its path weight is the sum of
// the counts from it to the top of its chain. Sets s.agreed to the count of
// the decision (0 when it has none).
uint32_t vote_chains(const Taxonomy &tax, const readsInfo &read, size_t n, uint32_t numReported,
                     uint32_t minNumAgreed, VoteScratch &s) {
  uint32_t threshold = uint32_t(std::floor(numReported * 0.5));
  if (threshold < minNumAgreed) threshold = minNumAgreed - 1;
  // When every tool that reports names the same taxon, and that taxon is
  // voted as itself, each id of its chain counts all of them and the taxon
  // itself is the deepest: it wins when its count passes the threshold.
  uint32_t same = 0, copies = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint32_t t = read.annotation[i];
    if (t == 0) continue;
    if (copies != 0 && t != same) {
      copies = 0;
      break;
    }
    same = t;
    ++copies;
  }
  if (copies != 0 && tax.links.get(same).normal == same) {
    const bool wins = copies > threshold;
    s.agreed = wins ? copies : 0;
    return wins ? same : 0;
  }

  s.chain.clear();
  s.starts.clear();
  for (size_t i = 0; i < n; ++i) {
    s.starts.push_back(uint32_t(s.chain.size()));
    if (read.annotation[i] != 0) get_ancestry(tax, read.annotation[i], s.chain);
  }
  s.starts.push_back(uint32_t(s.chain.size()));
  const uint32_t *chain = s.chain.data(), *start = s.starts.data();
  s.counts.assign(s.chain.size(), 1);
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i + 1; j < n; ++j) {
      uint32_t a = start[i + 1], b = start[j + 1];
      while (a > start[i] && b > start[j] && chain[a - 1] == chain[b - 1]) {
        ++s.counts[--a];
        ++s.counts[--b];
      }
    }
  s.weights.resize(s.chain.size());
  for (size_t i = 0; i < n; ++i) {
    uint64_t w = 0;
    for (uint32_t p = start[i + 1]; p > start[i]; --p) s.weights[p - 1] = w += s.counts[p - 1];
  }
  uint64_t best = 0;
  s.ids.clear();  // the candidates of greatest path weight
  size_t at = 0;  // where the first of them lies
  for (size_t p = 0; p < s.chain.size(); ++p) {
    if (s.counts[p] <= threshold || s.weights[p] < best) continue;
    if (s.weights[p] > best) {
      best = s.weights[p];
      s.ids.clear();
      at = p;
    }
    s.ids.push_back(chain[p]);
  }
  s.agreed = 0;
  if (s.ids.empty()) return 0;
  std::sort(s.ids.begin(), s.ids.end());
  s.ids.erase(std::unique(s.ids.begin(), s.ids.end()), s.ids.end());
  if (s.ids.size() == 1) {
    s.agreed = s.counts[at];
    return s.ids[0];
  }
  uint32_t so_far = s.ids[0];
  for (size_t i = 1; i < s.ids.size(); ++i) so_far = lca(tax, so_far, s.ids[i], s.path_ids);
  for (size_t p = 0; p < s.chain.size(); ++p)
    if (chain[p] == so_far) {
      s.agreed = s.counts[p];
      break;
    }
  return so_far;
}

}  // namespace

void append_unknown_message(size_t line, uint32_t id, std::string &out) {
  out += "The taxonomy on line= ";
  out += std::to_string(line);
  out += "  which is= ";
  out += std::to_string(id);
  out += " is not availbe \n";
}

bool get_ancestry(const Taxonomy &tax, uint32_t t, std::vector<uint32_t> &chain) {
  const size_t start = chain.size(), limit = tax.max_steps();
  for (size_t steps = 0; t != 0; t = tax.standard(t)) {
    if (++steps > limit) {
      chain.resize(start);
      return false;
    }
    chain.push_back(t);
  }
  return true;
}

std::vector<uint32_t> get_ancestry(const Taxonomy &tax, uint32_t t) {
  std::vector<uint32_t> chain;
  get_ancestry(tax, t, chain);
  return chain;
}

uint32_t lca(const Taxonomy &tax, uint32_t a, uint32_t b, std::vector<uint32_t> &chainA) {
  chainA.clear();
  if (a != 0 && !get_ancestry(tax, a, chainA)) a = 0;
  if (a == 0) return b == 0 || get_ancestry(tax, b, chainA) ? b : 0;
  if (b == 0) return a;
  const size_t limit = tax.max_steps();
  size_t steps = 0;
  for (uint32_t x = b; x != 0; x = tax.standard(x)) {
    if (++steps > limit) return a;  // b runs in a cycle: no taxon
    if (std::find(chainA.begin(), chainA.end(), x) != chainA.end()) return x;
  }
  return 1;
}

uint32_t lca(const Taxonomy &tax, uint32_t a, uint32_t b) {
  std::vector<uint32_t> scratch;
  return lca(tax, a, b, scratch);
}

uint32_t resolve_tree(const Taxonomy &tax, const AncestorCounts &counts, uint32_t numReported,
                      uint32_t minNumAgreed, VoteScratch &s) {
  uint32_t threshold = uint32_t(std::floor(numReported * 0.5));
  if (threshold < minNumAgreed) threshold = minNumAgreed - 1;
  uint64_t best = 0;
  uint32_t result = 0;
  std::vector<uint32_t> ties;  // ascending, as the candidates are visited
  s.weights.assign(counts.size(), 0);
  for (size_t i = 0; i < counts.size(); ++i) {
    const auto &[c, n] = counts[i];
    if (n <= threshold) continue;
    uint64_t pathWeight;
    if (!path_weight(tax, counts, i, s, &pathWeight)) continue;
    if (pathWeight > best) {
      ties.clear();
      result = c;
      best = pathWeight;
    } else if (pathWeight == best) {
      if (ties.empty()) ties.push_back(result);
      ties.push_back(c);
    }
  }
  if (ties.empty()) return result;
  uint32_t so_far = ties[0];
  for (size_t i = 1; i < ties.size(); ++i) so_far = lca(tax, so_far, ties[i], s.chain);
  return so_far;
}

uint32_t resolve_tree(const Taxonomy &tax, const AncestorCounts &counts, uint32_t numReported,
                      uint32_t minNumAgreed) {
  VoteScratch scratch;
  return resolve_tree(tax, counts, numReported, minNumAgreed, scratch);
}

void vote_read(const Taxonomy &tax, const VoteParams &params, readsInfo &read, VoteScratch &s) {
  const uint32_t r = read.numToolsReported;
  const double used = read.numToolsUsed;
  const uint32_t m = params.minNumAgreed;
  uint32_t picked[2] = {0, 0};
  if (r == 1 || r == 2) {
    size_t k = 0;
    for (uint32_t t : read.annotation)
      if (t != 0 && k < 2) picked[k++] = t;
  }
  if (r == 0) {
    read.resolvedTaxon = 0;
    read.numToolsAgreed = params.numTools;
    read.score = 1.0;
  } else if ((r == 1 && m > 1) || (r == 2 && m > 2)) {
    read.resolvedTaxon = 0;
    read.numToolsAgreed = 0;
    read.score = 0.0;
  } else if (r == 1) {
    read.resolvedTaxon = picked[0];
    read.numToolsAgreed = 1;
    read.score = 1 / used;
  } else if (r == 2) {
    // A taxon voted as itself has a chain that ends: it is its own ancestor.
    const bool same = picked[0] == picked[1] && tax.links.get(picked[0]).normal == picked[0];
    read.resolvedTaxon = same ? picked[0] : lca(tax, picked[0], picked[1], s.chain);
    read.numToolsAgreed = 2;
    read.score = 2 / used;
  } else {
    const uint32_t decided = vote_chains(tax, read, std::min<size_t>(params.numTools, read.annotation.size()), r, m, s);
    const uint32_t agreed = s.agreed;
    read.resolvedTaxon = decided;
    read.numToolsAgreed = agreed;
    read.score = agreed / used;
    if (agreed != r) read.score = agreed / used + (-1.0) / (double(params.penalty) * used);
  }
}

void vote_reads(const Taxonomy &tax, const VoteParams &params, readsInfo *reads, size_t n,
                VoteScratch &scratch) {
  // The taxonomy lookups miss the cache: ask for the reported ids early,
  // then for their parents once those ids have arrived.
  const size_t kAhead = 16;
  for (size_t i = 0; i < n; ++i) {
    if (i + kAhead < n)
      for (uint32_t t : reads[i + kAhead].annotation) tax.links.prefetch(t);
    if (i + kAhead / 2 < n)
      for (uint32_t t : reads[i + kAhead / 2].annotation)
        if (t != 0) tax.links.prefetch(tax.standard(t));
    if (i + kAhead / 4 < n)
      for (uint32_t t : reads[i + kAhead / 4].annotation)
        if (t != 0) tax.links.prefetch(tax.standard(tax.standard(t)));
    vote_read(tax, params, reads[i], scratch);
  }
}

}  // namespace quorix
