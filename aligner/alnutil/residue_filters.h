#pragma once
// Residue rewrites of strings and alignments: the filters that rewrite the
// positions of an alignment selected by a score alignment (ST, one score per
// position: 0..9 as numbers or digit characters, 127 for none; an optional
// consensus row "con", "cons" or "Cons") by case, symbol or conversion
// rules; keeping only a set of residues; case encoding; collapsing row
// groups into consensus rows; reverse complements; widening columns.
// The filters change A in place and return it; aln2case_aln and
// aln2collapsed_aln return new alignments (free_aln; aln2collapsed_aln frees
// A, and its Alignment.S is a new set the caller frees with free_sequence).
// complement_string returns a new accounted string (caller vfrees) and
// leaves its argument as it was.
#include <cstdarg>

struct Alignment;
struct Sequence;

// Mode codes of filter_aln_convert when no rules are given.
enum { FILTER_UPPER = 18, FILTER_LOWER = 19, FILTER_GAP = 20, FILTER_SWITCH = 21 };

// v: -1 every position, 0..9 the positions of that score (127 always); no
// ST or v 10: every position scores 11.
Alignment *filter_aln_convert(Alignment *A, Alignment *ST, int use_cons, int v, int n, char **rules);
Alignment *filter_aln_lower_upper(Alignment *A, Alignment *ST, int use_cons, int v);
Alignment *filter_aln_upper_lower(Alignment *A, Alignment *ST, int use_cons, int v);
Alignment *filter_aln_switchcase(Alignment *A, Alignment *ST, int use_cons, int v);
Alignment *filter_aln(Alignment *A, Alignment *ST, int v);
Alignment *filter_convert_aln(Alignment *A, Alignment *ST, int use_cons, int v, int n, ...);
Alignment *filter_keep_residues_in_aln(Alignment *A, Alignment *ST, int use_cons, int v, const char *chars, char r);
Alignment *keep_residues_in_aln(Alignment *A, const char *chars, char r);
Sequence *keep_residues_in_seq(Sequence *S, const char *chars, char r);
int column_is_lower(Alignment *A, int col);
Alignment *RmLowerInAln(Alignment *A, const char *sym);
Alignment *aln2case_aln(Alignment *A, const char *up, const char *low);
Alignment *aln2collapsed_aln(Alignment *A, int argc, char **argv);
Alignment *complement_aln(Alignment *A);
Alignment *aln2X(Alignment *A, int n);
int is_neutral(char a, char b);

// A to T, T to A, G to C, C to G (either case kept); every other character
// (gaps, U, N and the other codes) as it is; then reversed.
char *complement_string(const char *s);
