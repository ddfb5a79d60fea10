#pragma once
// Column (Voronoi) weights of the rows of an alignment, their sums per
// species, and the older search for the row to drop next from a similarity
// matrix. Weights outside this module come from weight_program.h.
// Ownership: aln2voronoi_weights frees the alignment's set Alignment.S (the
// caller must keep no pointer into it) and gives the alignment a new set,
// which the caller frees with free_sequence; seq_weight2species_weight gives
// the species set a new Weights record (freed with the set).

struct Alignment;
struct Sequence;

// Per column, the rows holding one residue (case ignored) share 1; the
// weights are scaled to add up to nseq (1 each when no column holds a
// residue). The new set holds the ungapped rows, in row order, and weights.
Alignment *aln2voronoi_weights(Alignment *A);
// Species s weighs the summed weights of the rows whose name contains its
// name; row weights come from Alignment.S, computed by aln2voronoi_weights
// when the set or its weights are missing. Each species is reported on
// standard error.
Sequence *seq_weight2species_weight(Alignment *A, Sequence *species);
// Scores rows by the similarities above (direction 1) or below (-1) the
// threshold that they take part in (fixed rows collect nothing); returns
// the row with the highest score, or -1 (see the source).
int find_worst_seq_old(int **sim, int n, int *fixed, int threshold, int direction);
