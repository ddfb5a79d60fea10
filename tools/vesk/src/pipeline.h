// The driver: options, inputs and the stages in their fixed order, all on
// one Assembly record (vesk_main makes it and frees it at the end).
#pragma once

#include "assembly.h"

namespace vesk {

void vesk_front(Assembly &a, int argc, char **argv);  // options, inputs and clipping
void clip_reads(Assembly &a);                         // clipping of the reads read (with the -w file opened)
void vesk_assemble(Assembly &a);                      // overlaps to contigs
int vesk_main(int argc, char **argv);

}  // namespace vesk
