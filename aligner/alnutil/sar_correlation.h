#pragma once
// The activity correlation of an alignment (sar_aln2r) in the one form the
// similarity modes need: its other modes belong to the activity analyses.

struct Alignment;

// Correlation of sequence and activity similarities over every pair of rows
// (flagged columns only; null flags: all columns); 0 when a flagged column
// holds a gap in a compared row. Lacks the modes: mode is ignored.
double sar_aln2r(Alignment *A, Alignment *SAR, int *flags, int mode);
