#pragma once
// Diagonal scoring and selection for the banded engines: every diagonal of
// the comparison of two row groups is rated (by shared words of the group
// consensus strings, by segments of word hits, or by library pairs), then
// the diagonals to align around are picked (the N best, or all that stand
// out). Diagonal d holds the cells (i, j) with d = L1 + j - i, 1 .. L1+L2-1.
//
// A diagonal table has L1+L2+1 rows of three ints ([0] diagonal, [1] score,
// [2] hits), rows 1 .. L1+L2-1 sorted by ascending score; the caller frees it
// (free_int). A diagonal list ([0] count, then the diagonals in ascending
// order) is the caller's (vfree). hasch_seq's chain and head are the
// caller's (vfree). Word tables live for one call; their payload records come
// from a process-wide pool and are recycled, never freed.
#include "pairwise/trie_hash.h"

struct Alignment;
struct Constraint_list;

// Word table of the string's words of length k (2n+1 buckets); each payload
// list holds [0] capacity, [1] occurrences, [2..] starts in increasing order.
// Free with hdestroy(T, declare_ktup_hasch_data, free_ktup_hasch_data).
HaschT *hasch_sequence(const char *seq, int k);
Hasch_data *declare_ktup_hasch_data(Hasch_entry *e);
Hasch_data *free_ktup_hasch_data(Hasch_data *d);
// mode 1 takes a record, 2 gives one back, any other prints the pool sizes.
Hasch_data *allocate_ktup_hasch_data(Hasch_data *d, int mode);

int **evaluate_diagonals_with_ktup(Alignment *A, int *ns, int **ls, Constraint_list *CL, int maximise, int n_groups,
                                   char **group_list, int k);
int **evaluate_segments_with_ktup(Alignment *A, int *ns, int **ls, Constraint_list *CL, int maximise, int n_groups,
                                  char **group_list, int k);
int **evaluate_diagonals_with_clist(Alignment *A, int *ns, int **ls, Constraint_list *CL, int maximise, int n_groups,
                                    char **group_list, int k);
int **evaluate_diagonals_with_ktup_1(Alignment *A, int *ns, int **ls, Constraint_list *CL, int maximise,
                                     int n_groups, char **group_list, int k);
// The library scorer with a residue index, else the segment scorer with a
// diag_mode, else the word scorer.
int **evaluate_diagonals(Alignment *A, int *ns, int **ls, Constraint_list *CL, int maximise, int n_groups,
                         char **group_list, int k);
// CL may be null (BLOSUM 62 scoring of a private list).
int **evaluate_diagonals_for_two_sequences(const char *s1, const char *s2, int maximise, Constraint_list *CL, int k);

int *extract_N_diag(int l1, int l2, int **diag, int n, int band);
int *flag_diagonals(int l1, int l2, int **diag, float threshold, int band);

// Word codes over an alphabet (byte 0: letter count, then the letters):
// head[c + 1] is the highest 1-based start of code c, chain[p] the next lower
// start with the code of p. Word lengths of 1 to 9 whose code table fits.
void hasch_seq(const char *seq, int **chain, int **head, int k, const char *alphabet);
