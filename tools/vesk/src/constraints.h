// Mate-pair constraints: ReadConstraints reads "<reads>.con" (the stream
// open_inputs opened, closed here) into the
// record's constraint table (a.cons.frlist, held and freed by the record) and
// the reads' per-read chains; constraint_loop runs the correction passes
// (evaluate, cut and join) on the layout, writes the results file (opened
// in a.results.resultsfp, closed by the driver) and forms the contig links.
#pragma once

#include "assembly.h"

namespace vesk {

void ReadConstraints(Assembly &a, const char *fname);
void EvaluateConst(Assembly &a);
Overlap *FindBest(Assembly &as, int a, int sa, int b, int sb, int mind, int maxd, int P, int Q);
int CutJoinClose(Assembly &a);
void SEPARATE(Assembly &a, int x, int o, int right);
void JoinContigs(Assembly &a, int L, int oL, int R, int oR);
void TryToJoin(Assembly &a, int x, int o);
int TryOneEnd(Assembly &a, int t);
void CheckConst2(Assembly &a, const char *fname);
void FormContigLinks(Assembly &a);
void constraint_loop(Assembly &a, const char *fname);  // the passes, the results file and the links

}  // namespace vesk
