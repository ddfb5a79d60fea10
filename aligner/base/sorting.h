#pragma once
// Sorting and searching of tables of rows (arrays of row addresses) by one or
// several int, float or double fields, binary searches, quantile ranks,
// bisection, and heap sort / binary search of fixed-size int records kept in
// an open file. The comparators read the field from the process-wide
// sort_field (set by each sort), so these routines are not reentrant.
// Nothing here allocates memory that the caller must free (bsearch_file and
// search_in_list_file return process-lived buffers).
#include <cstddef>
#include <cstdio>

extern int sort_field;
extern int *order;

int **sort_int(int **V, int n_fields, int field, int left, int right);
int **sort_int_inv(int **V, int n_fields, int field, int left, int right);
int **sort_list_int(int **V, int n_fields, int field, int left, int right);
int **sort_list_int_inv(int **V, int n_fields, int field, int left, int right);
int **sort_list_int2(int **V, int *list, int ignored, int left, int right);
float **sort_float(float **V, int n_fields, int field, int left, int right);
float **sort_float_inv(float **V, int n_fields, int field, int left, int right);
double **sort_double(double **V, int n_fields, int field, int left, int right);
double **sort_double_inv(double **V, int n_fields, int field, int left, int right);
char **sort_string_array(char **V, int n);

int cmp_int(const void *a, const void *b);
int cmp_float(const void *a, const void *b);
int cmp_double(const void *a, const void *b);
int cmp_list_int(const void *a, const void *b);
int cmp_list_int2(const void *a, const void *b);

// Record comparator: (record, key, first field, number of fields, element size).
typedef int (*Record_cmp)(const void *record, const void *key, int first, int n_fields, size_t elsize);
int hsort_cmp(const void *a, const void *b, int first, int n_fields, size_t elsize);

int **search_in_list_int(int *key, int field, int **V, int n);
int *flash_sort_int(int **V, int n_fields, int field, int left, int right);
int *flash_sort_int_inv(int **V, int n_fields, int field, int left, int right);
void *bsearch_array(const void *key, int *index, int first, int n_fields, void **array, int n, int ignored,
                    size_t elsize, Record_cmp cmp);
int quantile_rank(int **V, int column, int n, double q);
double dichotomy(double value, double target, double middle, double *low, double *high);
int *hsort_cpy(int *target, const int *source, int count);

FILE *hsort_file(FILE *fp, int n, int record_len, size_t elsize, int first, int n_fields, Record_cmp cmp);
FILE *hsort_list_file(FILE *fp, int n, size_t elsize, int record_len, int first, int n_fields);
void *bsearch_file(const void *key, int *index, int first, int n_fields, FILE *fp, int n, int record_len,
                   size_t elsize, Record_cmp cmp);
void **search_in_list_file(const void *key, int *index, int n_fields, FILE *fp, int n, size_t elsize,
                           int record_len);
