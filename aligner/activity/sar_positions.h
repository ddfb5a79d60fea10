#pragma once
// Predictive column selection of the or_sar analyses: the greedy scan that
// grows a set of columns by the best mask score ("ID", "R" or "BP2"), the
// per-column score ("mat"), and the position report. A and the
// sequence-major M have matched rows (set_sar).
//
// Ownership: aln2predictive_positions returns a new mask of len_aln + 1 ints
// (vfree); display_pos a new alignment (free_aln).
struct Alignment;

// "_POSMODE_" "scan" (default) or "mat"; verbose 34 prints the report.
int *aln2predictive_positions(Alignment *A, Alignment *M, const char *parameters, int verbose);
// Leave-one-out score of the words at the mask's columns (1000 x best rate);
// 0 when a selected column holds a gap.
float or_loo_evaluate2(Alignment *A, Alignment *M, const char *parameters, const int *mask, int verbose);
// Prints the mask ("P: cons ..." lines) and returns the alignment of the
// columns whose mask value is not 0.
Alignment *display_pos(Alignment *A, Alignment *M, const int *mask, const char *parameters);
