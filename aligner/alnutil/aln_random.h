#pragma once
// Random data made from an alignment: random row orders, shuffled rows,
// columns and residues, bootstrap and column samples, replicate files,
// random rows over an alphabet and random cut windows.
// Operations marked "seeds" call vsrand(0) first (once per process: the time,
// or the fixed seed under DEBUG_SRAND); the others draw from rand() as it is.
// Every operation changes its alignment in place and returns it, except
// name2random_subset (a new list, free_char) and aln2N_replicate (never
// returns). Alignment.S is left as it was unless said otherwise.
#include <cstdio>

struct Alignment;

// Seeds; the first k of a random permutation of the n names (free_char).
char **name2random_subset(char **names, int n, int k);
// Seeds; the rows in a random order.
Alignment *aln2random_order(Alignment *A);
// Seeds; the row strings shuffled among the names, then a random row order.
Alignment *aln2scramble_seq(Alignment *A);
// Seeds; mode letters "S" (aln2scramble_seq), "C" (residues shuffled inside
// each column), "R" (residues shuffled over the alignment); null is "SCR",
// "NO" changes nothing. Gaps stay where they are.
Alignment *aln2random_aln(Alignment *A, const char *mode);
// Seeds; n columns (len_aln when 0) drawn with replacement.
Alignment *aln2bootstrap(Alignment *A, int n);
// Seeds; min(n, len_aln) columns (all when 0) drawn without replacement, in
// random order.
Alignment *aln2sample(Alignment *A, int n);
// One bootstrap replicate (column weights honoured) written as FASTA.
FILE *aln2replicate(Alignment *A, FILE *out);
// count (text, 100 when null) replicates into "<prefix>.<i>.rep" (prefix
// "replicate" when null), each file named on standard output; ends the run.
[[noreturn]] void aln2N_replicate(Alignment *A, const char *count, const char *prefix);
// Seeds; one more row of len_aln letters of the alphabet (a random name of
// 10 letters when the row has none).
Alignment *add_random_sequence2aln(Alignment *A, const char *alphabet);
// Seeds; A (a new alignment when null, free_aln) made of n random rows of
// len letters.
Alignment *make_random_aln(Alignment *A, int n, int len, const char *alphabet);
// Seeds; cuts a window around column pos (drawn when 0) out of every row:
// '*' over the window, '~' at pos; half_width < 0 draws the widths per row.
// All-gap columns are removed and Alignment.S becomes a new set of the
// ungapped rows (the old set is freed; the caller frees the new one).
Alignment *probabilistic_rm_aa(Alignment *A, int pos, int half_width);
// Keeps n_rows rows (a random subset, in random order; the subset seeds) and
// n_cols columns in random order; a count of 0 or at least the size keeps
// all.
Alignment *aln2jacknife(Alignment *A, int n_rows, int n_cols);
// Every gap becomes a random residue of the set's type: lower-case amino
// acids for "PROTEIN", "agct" for "DNA" and "RNA"; other types unchanged.
Alignment *aln_gap2random_aa(Alignment *A);
// Seeds; a random sequence of len_aln letters drawn from the column
// profile, mixed with pam250mt-based letter scores (pn), a flat share (pr)
// and a direct matrix share (pd); with gap_cost >= 0 the columns on the gap
// side of the best two-state path become '-'. New string (vfree).
char *aln2random_seq(Alignment *A, int pn, int pr, int pd, int gap_cost);
