// String cuts and combination lists: in-place cuts of strings, measures of
// string lists, and the generators of every combination of values (Cartesian
// products, increasing index combinations, integer grids).
// generate_array_string_list returns a table to release with
// free_arrayN(table, 2) (its strings belong to the value lists);
// generate_array_int_list returns a table to release with free_int.
#ifndef ZV_RUNTIME_STRING_CUTS_H
#define ZV_RUNTIME_STRING_CUTS_H

#include <cstdio>

char *splice_out_seg(char *text, int start, int length);
char *crop_string(char *text, int start, int end);
char *translate_string(char *text, const char *from, const char *to);
// n = -1: every string of the accounted list.
int get_longest_string(char **list, int n, int *length, int *index);
FILE *print_array_char(FILE *stream, char **list, int n, const char *separator);

// mode ' ': every combination; mode '!': strictly increasing value indices.
// Without a file: new table of *count rows of n string pointers; with a file:
// the combinations are written there and the result is null.
char ***generate_array_string_list(int n, char ***values, int *sizes, int *count, const char *file, int mode);
// Every tuple of n values from min to max by step (last position fastest).
// Without a file: new table of *count rows of n + 1 ints; with one: written there, null returned.
int **generate_array_int_list(int n, int min, int max, int step, int *count, const char *file);

#endif
