/*
 * Holds one aligner pointer for the whole program and passes each request on to it unchanged, so
 * set_align_two_sequences has to run before the first align_two_sequences.
 */
#include "alnutil/pair_services.h"

#include "base/errors.h"
#include "base/program_info.h"

namespace {
Align_two_sequences_func connected = nullptr;
}

void set_align_two_sequences(Align_two_sequences_func aligner) { connected = aligner; }

Alignment *align_two_sequences(const char *s1, const char *s2, const char *matrix, int gap_open, int gap_extension,
                               const char *dp_mode) {
  if (!connected)
    printf_exit(1, stderr, "\nalign_two_sequences: no pairwise aligner is connected [FATAL:%s]\n", PROGRAM);
  return connected(s1, s2, matrix, gap_open, gap_extension, dp_mode);
}
