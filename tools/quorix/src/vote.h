// quorix vote: one taxon per read by weighted voting on the standard-rank tree.
//
// Reads the taxonomy maps and fills `resolvedTaxon`, `numToolsAgreed` and
// `score` of each record. The walks along the maps stop at 0 and never loop: an
// id whose chain runs in a cycle counts as no taxon. Nothing here allocates
// memory that the caller must free.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ensemble.h"
#include "taxonomy.h"

namespace quorix {

struct VoteParams {
  int32_t penalty = 2;        // -k, > 0: divides the score's cut for disagreement
  uint32_t minNumAgreed = 0;  // -a: fewest tools that must back a decision
  uint32_t numTools = 0;      // taxon fields per line
};

// Id -> number of reporting tools whose taxon is that id or lies below it,
// in ascending id order.
using AncestorCounts = std::vector<std::pair<uint32_t, uint32_t>>;

// Per-thread work space, reused from read to read.
struct VoteScratch {
  std::vector<uint32_t> ids;
  std::vector<uint32_t> chain;
  std::vector<uint32_t> starts;                    // of each tool's chain in `chain`
  std::vector<uint32_t> counts;                    // ancestor count by position in `chain`
  std::vector<uint32_t> path_ids;
  uint32_t agreed = 0;
  std::vector<uint64_t> weights;                   // path weight by position or index
  std::vector<std::pair<size_t, uint32_t>> path;   // (index or npos, count) on a walk up
};

// Normalises the annotation entries of reads[0, n) in place, then sets their
// numToolsReported. An id that is not in the nodes file becomes 0 and is
// passed to unknown(index of its read, id), in read and entry order.
template <class Fn>
void correctTaxa(const Taxonomy &tax, readsInfo *reads, size_t n, Fn unknown) {
  const size_t kAhead = 16;
  for (size_t i = 0; i < n; ++i) {
    if (i + kAhead < n)
      for (uint32_t t : reads[i + kAhead].annotation) tax.links.prefetch(t);
    readsInfo &r = reads[i];
    uint32_t reported = 0;
    for (uint32_t &t : r.annotation) {
      if (t == 0) continue;
      const uint32_t v = tax.links.get(t).normal;
      if (v == 0 && tax.rankMap.get(t).empty()) unknown(i, t);
      t = v;
      reported += v != 0;
    }
    r.numToolsReported = reported;
  }
}

// The normalisation message for the id on line `line` (counted from 0).
void append_unknown_message(size_t line, uint32_t id, std::string &out);

// Appends the chain t, standardMap[t], ... (up to the first 0) to `chain`.
// Returns false, appending nothing, when the chain runs in a cycle.
bool get_ancestry(const Taxonomy &tax, uint32_t t, std::vector<uint32_t> &chain);
std::vector<uint32_t> get_ancestry(const Taxonomy &tax, uint32_t t);

// lca: the lowest common ancestor of a and b on the standard chains (the
// other one when either is 0 or cycles; 1 when the chains never meet).
uint32_t lca(const Taxonomy &tax, uint32_t a, uint32_t b, std::vector<uint32_t> &scratch);
uint32_t lca(const Taxonomy &tax, uint32_t a, uint32_t b);

// resolve_tree: among the ids counted by more than half of the reporting
// tools (and at least minNumAgreed), the one of greatest path weight (the
// counts summed along its chain); the lca of those tied; 0 for none.
uint32_t resolve_tree(const Taxonomy &tax, const AncestorCounts &counts, uint32_t numReported,
                      uint32_t minNumAgreed, VoteScratch &scratch);
uint32_t resolve_tree(const Taxonomy &tax, const AncestorCounts &counts, uint32_t numReported,
                      uint32_t minNumAgreed);

// Decides one read (its entries normalised, numToolsReported and numToolsUsed set).
void vote_read(const Taxonomy &tax, const VoteParams &params, readsInfo &read, VoteScratch &s);

// Decides reads[0, n) in order on the calling thread.
void vote_reads(const Taxonomy &tax, const VoteParams &params, readsInfo *reads, size_t n, VoteScratch &s);

}  // namespace quorix
