#pragma once
// Sum-of-pairs scores of the pairwise projections of an alignment under a
// substitution matrix (M[c - 'A'][d - 'A']) and affine gap costs, in which
// the gaps at the ends of a segment of columns [start, end] can be charged
// differently from inner gaps (terminal-gap flags per row), and the lateral
// score of neighbouring residue pairs. Gaps are the is_gap symbols. Nothing
// here allocates for the caller or keeps state.

struct Alignment;

// 0: two gaps, -1: two residues, 1: residue then gap, 2: gap then residue.
int gap_type(char a, char b);
// flags[row][0] (left) and flags[row][1] (right) for every row; modes 11,
// 13 and 14 look at the neighbouring columns only.
void evaluate_tgp_decoded_chromosome(Alignment *A, int **flags, int start, int end, int mode);
// Gap openings of the pair on [start, end], less the terminal openings (and
// in mode 2 extensions) that the flags f1, f2 and the mode excuse; len, i
// and j are not read.
int score_gap(int len, const char *s1, const char *s2, int i, int j, int *f1, int *f2, int gop, int gep, int start,
              int end, int mode);
// score_gap plus matrix scores of residue pairs and gep per one-sided gap.
int comp_pair(int len, const char *s1, const char *s2, int i, int j, int *f1, int *f2, int gop, int gep, int start,
              int end, int **matrix, int mode);
// Residues in columns [start, end[ over all rows.
int aln2n_res(Alignment *A, int start, int end);
// 100 x mean squared difference of the scores of consecutive residue pairs
// over every ordered pair of rows (0 when no pair shares two consecutive
// residue columns); an unknown matrix ends the run.
int lat_sum_pair(Alignment *A, const char *matrix_name);
