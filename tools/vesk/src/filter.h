// Candidate-pair filter of the clipping stage. SetUpFilter indexes all reads
// once as a database of base codes with an 8-mer index (FilterIndex, owned by
// the clipping stage) and sets the reads' quality regions (reads.fpoint and
// reads.tpoint, held by the record). Filter(query) lists the reads that share
// enough with it in the candidate list (fragtail, fragpred) with the range of
// diagonals of their hits (lowdiag, updiag). FreeSpace, or the index's
// destructor, releases every block of the index.
#pragma once

#include <vector>

#include "assembly.h"

namespace vesk {

struct EstSpan;
struct IndexEntry;
struct SegPair;
struct ChainTuple;

struct FilterIndex {
  // cutoffs and the database
  int fcutoff = 0, icutoff = 0;
  int aalen = 0, numest = 0;
  int64_t dnalen = 0;
  int16_t *DN = nullptr;    // base codes of all reads, separated
  EstSpan *est = nullptr;   // each read's span in DN
  int16_t *frames[4] = {nullptr, nullptr, nullptr, nullptr};  // 4-base codes by phase
  int64_t framelen = 0;
  // the 8-mer index: bucket starts, entries, the 4-base block scores
  int64_t *table = nullptr;
  IndexEntry *list = nullptr;
  int32_t (*w)[626] = nullptr;
  int aicode[128] = {};
  // segment pairs of one query and their chains
  int32_t *diagonal = nullptr;
  SegPair *segpair = nullptr;
  int32_t *segstd = nullptr;
  ChainTuple *tuplist = nullptr;
  int64_t segsize = 0;
  int cseglen = 0, tupsize = 0;
  // the query
  std::vector<int32_t> PN, cfm1, qquals;
  int psize = 0, nblocks = 0;
  int64_t poscut = 0;
  // the candidate list: reads from fragtail along fragpred (-2 ends it, -1
  // marks a read not listed), with their diagonal ranges
  int fragtail = -2;
  int32_t *fragpred = nullptr, *lowdiag = nullptr, *updiag = nullptr;

  FilterIndex() = default;
  FilterIndex(const FilterIndex &) = delete;
  FilterIndex &operator=(const FilterIndex &) = delete;
  ~FilterIndex();
};

void SetUpFilter(Assembly &a, FilterIndex &fx);
void Filter(Assembly &a, FilterIndex &fx, int query, int orientation);
void FreeSpace(FilterIndex &fx);

}  // namespace vesk
