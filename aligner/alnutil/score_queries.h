#pragma once
// Small queries on an alignment and conversions to companion alignments of
// the same layout: whether it holds an internal gap, the gap cache, the
// printable form of a numeric score alignment (cells 0..9 as numbers, 127
// for none), the transfer of residues into a per-residue annotation record,
// and the most central or most outlying sequence of a group.
// aln2gap_cache returns a new alignment (free_aln); the others change their
// arguments in place or return values.
struct Alignment;
struct Structure;

int aln_is_aligned(Alignment *A);
Alignment *aln2gap_cache(Alignment *A, int digit);
// Rows of A and score must carry the same names in the same order (else the
// run ends, status 1). Returns score.
Alignment *score_aln2score_ascii_aln(Alignment *A, Alignment *score);
int aln2struc(Alignment *A, Structure *S);
// Mode 0: the row of smallest spread (101 and index -1 when none); mode 1:
// the largest (-1 and index -1 when none); other modes -1.
float extreme_seq(int mode, Alignment *A, float **sim, int *flags, int *index);
