#pragma once
// Simple forms of three methods of the pairwise engines, the progressive
// drivers and the activity analyses that the utilities call: a global Gotoh
// alignment of two strings under a named matrix, the identity score of two
// unaligned strings and the activity correlation of an alignment. Each
// comment below says what the simple form lacks.
// align_two_sequences returns a new two-row alignment (free_aln) and its new
// sequence set (free_sequence, reached through Alignment.S).

struct Alignment;

// Row 0 s1, row 1 s2; gap costs are negative (a gap of k costs open + k * extension).
// Lacks the engines: every mode name aligns globally with a plain Gotoh.
Alignment *align_two_sequences(const char *s1, const char *s2, const char *matrix, int gap_open,
                               int gap_extension, const char *mode);
// Lower-cases both strings in place; percentage from a Gotoh alignment
// without opening penalty at the ends ("sim2", "sim3", "cov", else identity).
// Lacks the engines: the pair is always aligned with the plain Gotoh.
int idscore_pairseq(char *s1, char *s2, int gop, int gep, int **matrix, const char *mode);
// Correlation of sequence and activity similarities over every pair of rows
// (flagged columns only; null flags: all columns); 0 when a flagged column
// holds a gap in a compared row. Lacks the modes: mode is ignored.
double sar_aln2r(Alignment *A, Alignment *SAR, int *flags, int mode);
