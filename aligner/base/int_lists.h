// Integer lists, combinations and row sorting: counted int lists read from
// option texts, shuffles, collapsing of identical int rows, heap sort of rows,
// and the recursive workers that enumerate value combinations.
// A counted int list holds its element count (itself included) in element 0.
// Lists and tables returned here are new accounted blocks: vfree a list,
// free_int a table. The enumeration workers write into tables their callers
// sized (see generate_array_string_list / generate_array_int_list).
#ifndef ZV_RUNTIME_INT_LISTS_H
#define ZV_RUNTIME_INT_LISTS_H

#include <cstddef>
#include <cstdio>

int *string2num_list2(const char *text, const char *separators);
int *string2num_list(const char *text);
int *string2num_list_old(const char *text);
int *randomize_list(int *list, int n, int k);
int *sort_int_1D(int *values, int n);

// Collapses identical rows (first width ints): new table of distinct rows of
// width + 1 ints, the last holding the number of copies, in ascending order
// of that count. Writes one '*' on standard output per distinct row.
int **count_int_strings(int **rows, int n, int width);
// On a hit stores the position in *index and returns a process-wide one-slot
// holder pointing to the row; null when absent.
int **search_in_list_array(int *key, int *index, int width, int **rows, int n, size_t el_size);

// Row comparison and copy used by hsort_array (counts in elements).
typedef int (*Hsort_cmp)(const void *a, const void *b, int first, int count, size_t el_size);
typedef void *(*Hsort_cpy)(void *target, void *source, int n_elements, size_t el_size);
void **hsort_array(void **rows, int n, int row_len, size_t el_size, int first, int count, Hsort_cmp cmp, Hsort_cpy cpy);
void **hsort_list_array(void **rows, int n, size_t el_size, int row_len, int first, int count);
int test_hsort_list_array(void);

int r_generate_array_int_list(int length, int max, int min, int step, int **result, int depth, int *count, FILE *stream, int *buffer);
int r_generate_array_string_list(int length, char ***lists, int *sizes, char ***result, int depth, int *count,
                                 FILE *stream, char **buffer, int mode, int previous);
int **make_recursive_combination_table(int n, int *sizes, int *count, int **table, int depth);

#endif
