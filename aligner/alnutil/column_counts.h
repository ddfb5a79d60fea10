#pragma once
// Column summaries of alignments: letter count tables, compact column tables,
// consensus strings (under a matrix, by residue groups, by majority, and the
// running nucleotide consensus of overlapping DNA fragments), conservation
// symbols, column entropy, the conservation report, counts under a score
// alignment and column comparisons.
// Every table (free_int) and string (vfree) returned is new and owned by the
// caller. Process-wide state: the three group lists of analyse_aln_column and
// the count records of dna_aln2cons_seq live until exit (not reentrant).
#include <cstdio>

struct Alignment;

enum { ZV_COUNT_GAP_ROW = 42, ZV_COUNT_RES_ROW = 43, ZV_COUNT_TRAILER = -99999990 };

int **aln2count_mat(Alignment *A);                         // 44 x len_aln
int **sub_aln2count_mat3(char **strings, int n);           // (L + 2) x (n + 103)
int **sub_aln2count_mat2(Alignment *A, int n, int *rows);  // 0 and null: all rows
int **aln2count_mat2(Alignment *A);

char *sub_aln2cons_seq_mat(Alignment *A, int n, int *rows, const char *matrix);
char *aln2cons_seq_mat(Alignment *A, const char *matrix);
char *sub_aln2cons_seq_mat2(Alignment *A, int n, char **names, const char *matrix);
char *aln2cons_seq(Alignment *A, int n, int *rows, int n_groups, char **groups);
char *aln2cons_maj(Alignment *A, int n, int *rows, int n_groups, char **groups);  // last two unused
char *dna_aln2cons_seq(Alignment *A);

char analyse_aln_column(Alignment *A, int column);
double aln2entropy(Alignment *A, int *rows, int n, float max_gap_fraction);
void aln2conservation(Alignment *A, int threshold, const char *name);  // prints, ends the run
int *count_in_aln(Alignment *A, Alignment *B, int value, int n, char **sets, int *counts);
int compare_pos_column(int **P, int i, int **Q, int j, int n);
void explore_weight_matrix(Alignment *A, Alignment *B, int n, int depth, int *w);
