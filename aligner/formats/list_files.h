#pragma once
// Small list files: the rename table of the reformatting tool, groups of
// sequence names, lists of library files; the column residue-count table of
// an alignment and its p-value through the outside program gmat-inf-gc-v2c.
// Ownership: read_rename_file returns a 3-level array (free_arrayN(.., 3));
// read_group a null-terminated array of counted lists (free_group);
// read_lib_list a new list of the names (free_char).
struct Alignment;

char ***read_rename_file(const char *file, int mode);
char ***read_group(const char *file);
void free_group(char ***groups);
char **read_lib_list(const char *file, int *n);
int output_freq_mat(const char *file, Alignment *A);
float output_maln_pval(const char *file, Alignment *A);
