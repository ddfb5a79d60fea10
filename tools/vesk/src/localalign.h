// Quality-weighted local alignment of the clipping stage, full and banded, in
// linear space on the record's work arrays. Inputs: the record's score matrix
// and gap-open penalty (scoring.v, scoring.q), the quality regions of the
// pair (hit.topi..botj); results in hit: SCORE, STARI/STARJ, ENDI/ENDJ, SBAND.
#pragma once

#include "assembly.h"

namespace vesk {

// The cost of leaving out the first i (p5[i]) or the last n - i + 1 (p3[i])
// bases: minus a seventh of the qualities above clipqual among them.
void ScoreTerminalGaps(const Options &opt, const int32_t *Q, int n, int32_t *p5, int32_t *p3);
void LocalAlign(Assembly &a, const char *A, const char *B, const int32_t *QA, const int32_t *QB, int M, int N);
void BandedLocalAlign(Assembly &a, const char *A, const char *B, const int32_t *QA, const int32_t *QB, int M,
                      int N, int low, int up);

}  // namespace vesk
