#pragma once
// The built-in method table: 89 methods known by name, written out as
// method files on demand into fresh temporary files, the lookup of a method
// name (with its "em@" and "EP@" forms), the DNA variants of a method list
// and the listing of the available methods.
//
// Ownership: the table returned by produce_method_file and the paths it
// holds belong to the process; every call gives every row a new temporary
// name (removed at exit), so a path is stale after the next call. The path
// returned by method_name2method_file is a row of that table.
#include <cstdio>

// Rows of (name, path), ended by a null row.
char ***produce_method_file(const char *name);
// The table's names, null-ended.
const char *const *built_in_method_names(void);
// 1 when name designates a built-in method (exactly its name, before any
// "@"). What the word names in a run (the built-in, or a file the user put
// at that name) is decided where the options are read: no file is looked
// at here.
int is_built_in_method(const char *name);
// Path of the method file of the built-in method that name designates, or
// null.
char *method_name2method_file(const char *name);
// name: a buffer of at least 10000 characters.
int is_in_pre_set_method_list(char *name);
char **method_list2method4dna_list(char **list, int n);
// Prints the listing; returns the table of collected values (rows of ten
// strings: name, address, program, aln_mode, seq_type, path, installed),
// kept by the process.
char ***display_method_names(const char *name, FILE *fp);
