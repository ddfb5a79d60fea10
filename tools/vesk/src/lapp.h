// On-demand overlap lookup: kept and removed overlaps answer first; a pair
// never compared is aligned here (big_pass finds its best end-to-end stretch
// on the work arrays, results in a.hit) and the new overlap is put in the A
// list or the removed list of its read A, owned by the record.
#pragma once

#include "assembly.h"

namespace vesk {

// AnyLapp: an overlap of read x laid in ox with y laid in oy, or none;
// LAPP: the same, dovetails only. FINDLAPP aligns a pair never compared.
Overlap *AnyLapp(Assembly &a, int x, int ox, int y, int oy);
Overlap *LAPP(Assembly &a, int x, int ox, int y, int oy);
Overlap *FINDLAPP(Assembly &a, int x, int ox, int y, int oy, int dovetailonly);
// big_pass: the best alignment from the first row or column to the last row
// or column of A against B.
void big_pass(Assembly &a, const char *A, const char *B, const int32_t *QA, const int32_t *QB, int M, int N);

}  // namespace vesk
