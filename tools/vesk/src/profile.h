// Alignment of a read, weighted by its qualities, against the profile of the
// layout's alignment window (DiffQual, linear space, divide and conquer) and
// the merge of the read into the alignment rows (MergeQual). Inputs in
// a.rows: the read row AA/QAA, the profile qrepinpro/qdelpro, the band
// diffband, and the rows; the edit script is written into the record's work.S
// through the cursor in a.rows. Nothing is allocated here.
#pragma once

#include "assembly.h"

namespace vesk {

int DiffQual(Assembly &as, int M, int N, int tb, int te, int readoffset, int coloffset, int f, int g, int h, int o);
void MergeQual(Assembly &as, int M, int N, int k, int front, int *L);
void diffqual_reset(Assembly &a);                    // empties the script of DiffQual
int32_t *diffqual_script_end(const Assembly &a);     // the script runs from work.S to here
void diffqual_emit(Assembly &a, int op);             // appends one script step (merging gap runs)

}  // namespace vesk
