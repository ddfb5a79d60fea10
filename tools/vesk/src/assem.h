// Greedy contig assembly: overlaps from the best score down join read ends,
// record containments or merge two contigs; every read gets strand ids and
// offsets on both strands of its contig. ASSEM makes the layout tables
// (a.layout: contigs, contigs2, olist) and the alignment rows of the layout
// (AskBufSpace); the record holds and frees them. The chain helpers walk the
// joins of contigs.
#pragma once

#include "assembly.h"

namespace vesk {

void ASSEM(Assembly &a);
void JOIN(Assembly &a, Overlap *o, int x, int ox, int y, int oy);
void ComputeDist(Assembly &a, int x, int o);
void ComputeConDist(Assembly &a, int x, int o);
void ComputDistForContigs(Assembly &a);
int MergeContigs(Assembly &a, Overlap *v);
void TakeOutContigs2(Assembly &a, int x);
void CopyContainedFg(Assembly &a, int x);
// One step of a chain walk: returns the right neighbour of x laid in *o
// (updating *o), or -1 when that end is free.
int chain_next(const Assembly &a, int x, int *o);
int chain_offset(const Assembly &a, int x, Overlap *v);
int top_container(const Assembly &a, int x);
// Walks from x in orientation o to the chain's end read; *oend gets its orientation.
int walk_to_end(const Assembly &a, int x, int o, int *oend);
// After a join of x and y: the two outer terminals learn of each other.
void swap_terminals(Assembly &a, int x, int y);

}  // namespace vesk
