#pragma once
// The activity correlation of an alignment (sar_aln2r): how residue
// similarity at chosen columns follows activity similarity over all pairs of
// rows. The substitution matrix "blosum62mt" is read once for the process.

struct Alignment;

// Pearson's r between, for every pair of rows i < k of A, the residue
// similarity (100 x sum of M(a, b) x flag / sum of max(M(a, a), M(b, b)),
// integer) over the flagged columns (null flags: every column, weight 1) and
// the activity similarity of rows i and k of the sequence-major SAR (100 x
// places where neither is 'O' / places where at least one is not 'O',
// truncated). 0 when a flagged column holds a gap in a compared row.
// verbose 34 prints "SIM: %d %d [%s %s]" for every pair.
double sar_aln2r(Alignment *A, Alignment *SAR, int *flags, int verbose);
