// quorix vote: one taxon per read by weighted voting on the standard-rank tree.
//
// Reads the taxonomy maps and fills `resolvedTaxon`, `numToolsAgreed` and
// `score` of each record. The walks along the maps stop at 0 and never loop: an
// id whose chain runs in a cycle counts as no taxon. Nothing here allocates
// memory that the caller must free.
#pragma once

#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

#include "ensemble.h"
#include "taxonomy.h"

namespace quorix {

struct VoteParams {
  int32_t penalty = 2;        // > 0
  uint32_t minNumAgreed = 0;
  uint32_t numTools = 0;
};

// Id -> number of reporting tools whose taxon is that id or lies below it,
// in ascending id order.
using AncestorCounts = std::vector<std::pair<uint32_t, uint32_t>>;

// Per-thread work space, reused from read to read.
struct VoteScratch {
  std::vector<uint32_t> ids;
  std::vector<uint32_t> chain;
  AncestorCounts ancestorCounts;
  std::vector<uint64_t> weights;                   // path weight by index of ancestorCounts
  std::vector<std::pair<size_t, uint32_t>> path;   // (index or npos, count) on a walk up
};

// Normalises every annotation entry in place (an unknown id becomes 0 and is
// reported on `out`), then sets numToolsReported. One thread.
void correctTaxa(const Taxonomy &tax, std::vector<readsInfo> &reads, FILE *out);

// Appends the chain t, standardMap[t], ... (up to the first 0) to `chain`.
// Returns false, appending nothing, when the chain runs in a cycle.
bool get_ancestry(const Taxonomy &tax, uint32_t t, std::vector<uint32_t> &chain);
std::vector<uint32_t> get_ancestry(const Taxonomy &tax, uint32_t t);

uint32_t lca(const Taxonomy &tax, uint32_t a, uint32_t b, std::vector<uint32_t> &scratch);
uint32_t lca(const Taxonomy &tax, uint32_t a, uint32_t b);

uint32_t resolve_tree(const Taxonomy &tax, const AncestorCounts &counts, uint32_t numReported,
                      uint32_t minNumAgreed, VoteScratch &scratch);
uint32_t resolve_tree(const Taxonomy &tax, const AncestorCounts &counts, uint32_t numReported,
                      uint32_t minNumAgreed);

// Decides one read (its entries normalised, numToolsReported and numToolsUsed set).
void vote_read(const Taxonomy &tax, const VoteParams &params, readsInfo &read, VoteScratch &s);

// Votes every read on numThreads threads (below 1 counts as 1), each thread
// taking one contiguous block; writes the agreement and timing lines to `out`.
void run_vote(const Taxonomy &tax, const VoteParams &params, std::vector<readsInfo> &reads,
              int32_t numThreads, FILE *out);

}  // namespace quorix
