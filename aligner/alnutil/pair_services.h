#pragma once
// The two-sequence aligner that the utilities and readers below the
// alignment drivers call: align_two_sequences forwards to the aligner that
// the drivers' layer connects at start-up (connect_pair_services in
// msa/two_sequences.h); before that it stops the run.
// align_two_sequences returns a new registered two-row alignment (free_aln);
// its Alignment.S is null.

struct Alignment;

typedef Alignment *(*Align_two_sequences_func)(const char *s1, const char *s2, const char *matrix, int gap_open,
                                               int gap_extension, const char *dp_mode);

// Row 0 s1 named "A", row 1 s2 named "B", aligned by the engine of dp_mode
// under the named matrix; gap costs are negative.
Alignment *align_two_sequences(const char *s1, const char *s2, const char *matrix, int gap_open, int gap_extension,
                               const char *dp_mode);
// Installs the aligner (null disconnects it).
void set_align_two_sequences(Align_two_sequences_func aligner);
