#pragma once
// RNA secondary structures of alignments: dot-bracket strings as base-pair
// lists, the consensus fold row "#=GC SS_cons" (predicted by the outside
// program RNAalifold when missing), the covariation classes of the consensus
// pairs, fold comparison, the structure agreement score and the RNA
// trimming it drives, and Vienna fold files turned into libraries and "_F_"
// template lists.
//
// A base-pair list is a table of records of 8 ints ended by a null record
// (free_int(list, -1)): 0 opening column, 1 closing column, 2 and 3 the
// residue positions of one row (update_RNAfold_list) or, after
// classification, 3 the percentage of compatible residue pairs, 4 of
// Watson-Crick pairs, 5 of covarying sequence pairs, 6 the coverage, and 7
// the class letter ('W', 'C', 'N', 'c', 'I'; 0 unclassified).
//
// Ownership: vienna2list returns a new list. aln2alifold and the
// alifold2cov_aln/alifold2cov_cache copies are new alignments (free_aln;
// their Sequence stays the caller's, except aln2alifold's, freed with
// free_sequence(free_aln(F), -1)). The functions that take an alignment A
// and return it change it in place. vienna2zv_lib returns a new library on
// S (free_constraint_list, S stays the caller's) or null.
struct Alignment;
struct Constraint_list;
struct Sequence;

// G-C, C-G, A-T, A-U, T-A, U-A in either case (no wobble).
int is_watson(char a, char b);
// 'g' with 'c', 'a' with 't' or 'u' (lower case, this order only).
int is_watson2(char a, char b);
int **vienna2list(const char *s);
int **update_RNAfold_list(Alignment *A, int **pos, int row, int **pairs);

// Index of the row "#=GC SS_cons", -1 when none.
int aln_has_stockholm_structure(Alignment *A);
// The same, predicting the fold first when the row is missing.
int get_aln_stockholm_structure(Alignment *A);
Alignment *aln2alifold(Alignment *A);
Alignment *add_alifold2aln(Alignment *A, Alignment *F);

int **alifold_list2cov_list(Alignment *A, int **pairs);
Alignment *alifold2cov_list(Alignment *A, int **pairs, int all);
Alignment *alifold2cov_stat(Alignment *A, int **pairs, int all);
Alignment *alifold2cov_aln(Alignment *A, int **pairs, int all);
Alignment *alifold2cov_cache(Alignment *A, int **pairs, int all);
Alignment *alifold2analyze(Alignment *A, Alignment *F, const char *mode);

Alignment *compare_RNA_fold(Alignment *A1, Alignment *A2);
// How alike the aligned rows pair (folds: one structure per row name): A
// becomes each paired place's agreement 0 to 9, a last row per column, the
// row scores in % and score_aln 1000 x the share of pairs kept.
Alignment *sp3_evaluate(Alignment *A, Sequence *folds);
Alignment *trim_RNA(Alignment *A, Sequence *folds, int percent);

Constraint_list *vienna2zv_lib(const char *out, Sequence *S, Sequence *folds);
int vienna2template_file(const char *out, Sequence *S, Sequence *folds);
