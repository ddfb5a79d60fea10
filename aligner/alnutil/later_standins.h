#pragma once
// Services of the activity analyses that the utilities of this folder
// call, in the least form that is right for them until their own modules
// land: the activity correlation of an alignment and species weights.

struct Alignment;
struct Sequence;

// Correlation of sequence and activity similarities over every pair of rows
// (flagged columns only; null flags: all columns); 0 when a flagged column
// holds a gap in a compared row.
double sar_aln2r(Alignment *A, Alignment *SAR, int *flags, int mode);
