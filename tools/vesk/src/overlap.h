// Overlap stage: the quality-weighted global alignment in linear space (full
// and banded) with its edit script in the record's work.S (cursor and counts
// in a.ovl), the acceptance test IsGood (its measures in a.ovl, the trimmed
// range in a.hit), windowed error rates, overlap evaluation and pruning, and
// chimera marking. ComputeOverlap turns the clipping stage's local hits into
// overlaps in the A lists (deleting the hits); RemovePoorOverlaps moves the
// poor ones to the removed lists. Every overlap stays owned by the record.
#pragma once

#include "assembly.h"

namespace vesk {

void script_reset(Assembly &a);  // empties the edit script and its counters
int32_t *script_begin(Assembly &a);
int32_t *script_end(Assembly &a);
int diff(Assembly &a, const char *A, const char *B, const int32_t *QA, const int32_t *QB, int M, int N, int tb,
         int te);
int BandedDiff(Assembly &a, const char *A, const char *B, const int32_t *QA, const int32_t *QB, int M, int N,
               int tb, int te);
int IsGood(Assembly &a, const char *A, int ra, int oa, const char *B, int rb, int ob, int containment,
           const int32_t *script, const int32_t *script_stop);
void CompError(Assembly &a, int read, int orientation, int start, int end, const int32_t *counts);
float GetErRate(const Assembly &a, int read, int first, int last);
int EvaluateOverlap(Assembly &a, Overlap *o);
void TellOverlap(Assembly &a, Overlap *o, const char *reason);
void ComputeOverlap(Assembly &a, int (*matrix)[128], int gapopen);
void RemovePoorOverlaps(Assembly &a);
void IdentifyChimeras(Assembly &a);
// Classifies an alignment of read i (orientation oi, range si..ei) with read c
// (oc, sc..ec): overhang flags 8/4/2/1 completed from the quality regions.
int overhang_flags(const Assembly &a, int i, int oi, int si, int ei, int c, int oc, int sc, int ec);
// Fills a new overlap from the last IsGood alignment; A is i unless flag 1 is unset.
Overlap *make_overlap(Assembly &a, int flags, int i, int oi, int si, int ei, int c, int oc, int sc, int ec,
                      int score);

}  // namespace vesk
