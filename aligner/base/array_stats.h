#pragma once
// Typed array statistics over two-dimensional tables (the arrays of
// base/arrays.h): column summaries, window scans, table copies, swaps and
// reversals, for char, short, int, float and double. Undefined values are
// skipped by the scans. A row count of -1 is read from the table's header,
// a width of -1 from row 0's header. copy_* and duplicate_* return new tables
// owned by the caller (free_int, free_char, ...).

#define UNDEFINED (-99999999)
#define UNDEFINED_INT UNDEFINED
#define UNDEFINED_CHAR ((char)125)
#define UNDEFINED_SHORT ((short)-125)
#define UNDEFINED_FLOAT (-100000000.0f)
#define UNDEFINED_DOUBLE (-99999999.0)

#define ZV_ARRAY_STATS_DECL(T, N)                                                                    \
  T return_sum_##N(T **t, int n, int c);                                                             \
  double return_mean_##N(T **t, int n, int c);                                                       \
  double return_wmean_##N(T **t, int n, int c, int w);                                               \
  T return_sd_##N(T **t, int n, int c, T mean);                                                      \
  T return_min_##N(T **t, int n, int c);                                                             \
  T return_max_##N(T **t, int n, int c);                                                             \
  T return_min_coor_##N(T **t, int flag, int c, int *row);                                           \
  T return_max_coor_##N(T **t, int flag, int c, int *row);                                           \
  T return_2Dmin_##N(T **t, int first_row, int n_rows, int first_col, int n_cols);                   \
  T return_2Dmax_##N(T **t, int first_row, int n_rows, int first_col, int n_cols);                   \
  T return_2Dmin_coor_##N(T **t, int first_row, int end_row, int first_col, int end_col, int *row,   \
                          int *col);                                                                 \
  T return_2Dmax_coor_##N(T **t, int first_row, int end_row, int first_col, int end_col, int *row,   \
                          int *col);                                                                 \
  T return_min_##N##_hor(T **t, int n, int r);                                                       \
  T return_max_##N##_hor(T **t, int n, int r);                                                       \
  T **copy_##N(T **t, T **old, int rows, int cols);                                                  \
  T **duplicate_##N(T **t, int rows, int cols);                                                      \
  void swap_##N(T *a, T *b, int n);                                                                  \
  T *invert_list_##N(T *a, int n);

ZV_ARRAY_STATS_DECL(char, char)
ZV_ARRAY_STATS_DECL(short, short)
ZV_ARRAY_STATS_DECL(int, int)
ZV_ARRAY_STATS_DECL(float, float)
ZV_ARRAY_STATS_DECL(double, double)
#undef ZV_ARRAY_STATS_DECL

short *ga_memcpy_short(short *src, short *tgt, int n);
int *ga_memcpy_int(int *src, int *tgt, int n);
float *ga_memcpy_float(float *src, float *tgt, int n);
double *ga_memcpy_double(double *src, double *tgt, int n);

int **inverse_int(int **t, int n, int c, int a, int b);
float **inverse_float(float **t, int n, int c, int a, int b);
float **inverse_2D_float(float **t, int first_row, int n_rows, int first_col, int n_cols, int a, int b);
