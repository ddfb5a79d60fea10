#pragma once
// Small steering files: rename tables, name groups and library lists, and
// the alignment's residue-count table with its p-value from the outside
// program gmat-inf-gc-v2c. Returned tables are new accounted blocks:
// read_rename_file -> free_arrayN(table, 3); read_group -> free_char each
// group, then vfree; read_lib_list -> free_char(list, -1).

#include <cstdio>

struct Alignment;

// [entry][0|1][name]; the entry after the last has two empty names. Mode 1
// keeps the order of a line's two names, mode 2 swaps them.
char ***read_rename_file(const char *file, int mode);
// Null-terminated array of counted name lists, one per '>' line.
char ***read_group(const char *file);
char **read_lib_list(const char *file, int *n);
// The residue-count table of A's columns; a file that cannot be written ends
// the run ("CANNOT WRITE"). write_freq_mat writes it on an open stream.
int output_freq_mat(const char *file, Alignment *A);
void write_freq_mat(FILE *fp, Alignment *A);
float output_maln_pval(const char *file, Alignment *A);
