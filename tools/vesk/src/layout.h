// Layout of every contig as a gapped alignment of its reads, consensus bases
// and qualities, and the outputs written while contigs are laid out (Show):
// the detailed display, contig sequences and qualities, singlets and the ACE
// file. The alignment rows of the layout (AskBufSpace, MoreSpace) and the
// window profile live in a.rows and are freed with the record; Show's own
// rows and streams live only while it runs.
#pragma once

#include "assembly.h"

namespace vesk {

void AskBufSpace(Assembly &a);
void MoreSpace(Assembly &a, int rows);
int IsRtStrand(const Assembly &a, int t, int o);
int Show(Assembly &a, const char *fname, int64_t readsbufsize);
// Consensus of one column: character, quality and supporting read.
struct ConsensusColumn {
  char c;
  int qual;
  int read;
};
ConsensusColumn column_consensus(const char *const *rows, const int32_t *const *quals, const int16_t *orients,
                                 const int32_t *reads, int nrows, int col);

}  // namespace vesk
