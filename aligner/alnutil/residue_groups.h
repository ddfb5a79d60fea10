#pragma once
// Residue groupings chosen by name (fixed tables, groups derived from a
// substitution matrix, "sim" names) or built by average-linkage clustering of
// a matrix, the same-group test and group counts, and alphabets of strings.
// Group lists are vcalloc'd arrays of accounted strings owned by the caller
// (free_char). Two process-wide caches live until exit: the grouping of
// is_in_same_group_aa (dropped by the name "clean") and the grouping and
// counters of find_group_aa_distribution (never dropped). The first grouping
// name that reaches a cache decides it. Not reentrant.

struct Alignment;
struct Sequence;

char **make_group_aa(int *count, const char *name);
char **make_group_aa_upgma(const char *matrix_name, int n_groups);
int is_in_same_group_aa(char a, char b, int n_groups, char **groups, const char *name);
int find_group_aa_distribution(const char *residues, int n, int n_groups, char **groups, int *counts,
                               const char *name);
int *get_aln_col_weight(Alignment *aln, const char *name);  // caller vfrees

char **string2alphabet(const char *s, int n, int *count);        // caller free_char
char *array2alphabet(char **strings, int n, const char *exclude);  // caller vfrees
char *aln2alphabet(Alignment *A);
char *seq2alphabet(Sequence *S);
