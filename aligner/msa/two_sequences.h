#pragma once
// Two plain sequences aligned through the pairwise dispatch under a named
// matrix (align_two_sequences, the aligner of alnutil/pair_services.h), the
// keep-case switch it reads, and the start-up call that connects it for the
// layers below. The last matrix read is kept for the next call (never
// released); the returned alignment belongs to the caller (free_aln) and its
// Alignment.S is null.

struct Alignment;

// Row 0 "A" (s1) and row 1 "B" (s2), gaps removed and lower-cased (unless
// the keep-case switch holds 2), aligned by dp_mode with tg_mode 2; the
// score goes to Alignment.score. The banded modes "fasta_pair_wise",
// "cfasta_pair_wise" and "very_fast_pair_wise" align with "gotoh_pair_wise"
// while this build has no banded engine.
Alignment *align_two_sequences_with_engines(const char *s1, const char *s2, const char *matrix, int gap_open,
                                            int gap_extension, const char *dp_mode);
// 2 keeps the residues' case; returns the previous setting.
int toggle_case_in_align_two_sequences(int keep_case);
// Makes align_two_sequences (alnutil/pair_services.h) use the engines.
void connect_pair_services(void);
