// quorix vote: normalisation, ancestry, common ancestors and the decision.
#include "vote.h"

#include <omp.h>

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

uint32_t count_of(const AncestorCounts &counts, uint32_t id) {
  size_t i = index_of(counts, id);
  return i == kAbsent ? 0 : counts[i].second;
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
  for (uint32_t x = counts[i].first; x != 0; x = tax.standardMap.get(x)) {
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

}  // namespace

void correctTaxa(const Taxonomy &tax, std::vector<readsInfo> &reads, FILE *out) {
  // What each known id becomes, worked out once per id: itself for "root" and
  // the standard ranks, else its nearest such ancestor; 0 at a dead end or when
  // the standard chain runs in a cycle.
  IdMap<uint32_t> normalised;
  {
    MemoWalk up = standard_ancestor_walk(tax);
    MemoWalk top = chain_top_walk(tax);
    tax.rankMap.for_each_id([&](uint32_t id) {
      uint32_t v = tax.rankMap.is_standard_or_root(id) ? id : up.find(tax.parentMap.get(id));
      if (v != 0 && top.find(v) == 0) v = 0;
      normalised.set(id, v);
    });
  }
  for (size_t line = 0; line < reads.size(); ++line) {
    if (line + 16 < reads.size())
      for (uint32_t t : reads[line + 16].annotation) normalised.prefetch(t);
    readsInfo &r = reads[line];
    uint32_t reported = 0;
    for (uint32_t &t : r.annotation) {
      if (t == 0) continue;
      const uint32_t v = normalised.get(t);
      if (v == 0 && tax.rankMap.get(t).empty())
        std::fprintf(out, "The taxonomy on line= %zu  which is= %u is not availbe \n", line, t);
      t = v;
      reported += v != 0;
    }
    r.numToolsReported = reported;
  }
}

bool get_ancestry(const Taxonomy &tax, uint32_t t, std::vector<uint32_t> &chain) {
  const size_t start = chain.size(), limit = tax.max_steps();
  for (size_t steps = 0; t != 0; t = tax.standardMap.get(t)) {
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
  for (uint32_t x = b; x != 0; x = tax.standardMap.get(x)) {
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
    read.resolvedTaxon = lca(tax, picked[0], picked[1], s.chain);
    read.numToolsAgreed = 2;
    read.score = 2 / used;
  } else {
    // Count, for every id, the tools whose taxon is that id or lies below it.
    s.ids.clear();
    const size_t n = std::min<size_t>(params.numTools, read.annotation.size());
    for (size_t i = 0; i < n; ++i) get_ancestry(tax, read.annotation[i], s.ids);
    std::sort(s.ids.begin(), s.ids.end());
    s.ancestorCounts.clear();
    for (uint32_t id : s.ids) {
      if (!s.ancestorCounts.empty() && s.ancestorCounts.back().first == id)
        ++s.ancestorCounts.back().second;
      else
        s.ancestorCounts.emplace_back(id, 1);
    }
    const uint32_t decided = resolve_tree(tax, s.ancestorCounts, r, m, s);
    const uint32_t agreed = decided == 0 ? 0 : count_of(s.ancestorCounts, decided);
    read.resolvedTaxon = decided;
    read.numToolsAgreed = agreed;
    read.score = agreed / used;
    if (agreed != r) read.score = agreed / used + (-1.0) / (double(params.penalty) * used);
  }
}

void run_vote(const Taxonomy &tax, const VoteParams &params, std::vector<readsInfo> &reads,
              int32_t numThreads, FILE *out) {
  const double start = omp_get_wtime();
  int threads = std::max<int32_t>(1, numThreads);
  // Threads past the number of reads would get empty blocks.
  if (size_t(threads) > reads.size()) threads = int(std::max<size_t>(1, reads.size()));
  std::fprintf(out, "Min Number of Agreed= %u\n", params.minNumAgreed);
  const size_t n = reads.size();
#pragma omp parallel num_threads(threads)
  {
    const size_t tid = size_t(omp_get_thread_num()), nt = size_t(omp_get_num_threads());
    const size_t block = (n + nt - 1) / nt;
    const size_t from = std::min(n, tid * block), to = std::min(n, (tid + 1) * block);
    VoteScratch scratch;
    // The taxonomy lookups miss the cache: ask for the reported ids early,
    // then for their parents once those ids have arrived.
    const size_t kAhead = 16;
    for (size_t i = from; i < to; ++i) {
      if (i + kAhead < to)
        for (uint32_t t : reads[i + kAhead].annotation) tax.standardMap.prefetch(t);
      if (i + kAhead / 2 < to)
        for (uint32_t t : reads[i + kAhead / 2].annotation)
          if (t != 0) tax.standardMap.prefetch(tax.standardMap.get(t));
      vote_read(tax, params, reads[i], scratch);
    }
  }
  const double elapsed = omp_get_wtime() - start;
  std::fprintf(out, "QUORIX classification executed in= %g\n", elapsed);
}

}  // namespace quorix
