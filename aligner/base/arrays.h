#pragma once
// Arrays of N dimensions built from accounted blocks: every level above the
// last is a block of row addresses, the last level holds the elements. Shapes
// are read back from the block headers, so nothing stores dimensions.
// Arrays returned here belong to the caller, who releases them with
// free_arrayN (same n) or the typed destructor (free_int, free_char, ...).
#include <cstddef>

void *declare_arrayN(int n, size_t size, ...);                 // n int dimensions follow
void *declare_arrayN2(int n, const int *dims, size_t size);  // declare_arrayN with the dimensions in an array
void *declare_arrayNnomemset(int n, size_t size, ...);
void *declare_arrayN2nomemset(int n, const int *dims, size_t size);
void *realloc_arrayN(int n, void *array, size_t size, ...);     // -1 keeps a size
void *realloc_arrayN2(int n, void *array, const int *dims, size_t size);
void free_arrayN(void *array, int n);                           // null is ignored
int **declare_int2(int rows, const int *lengths, int extra);  // rows of lengths[i] + extra zeroed ints
// A copy of an int table whose rows may have different widths (null rows kept).
int **duplicate_int_rows(int **table);

// Text tables whose rows are sized to their text: every row holds a string
// carved from the table's row block, or the shared "" (empty_text_row) until
// set. The table and its rows belong to the owner of the table (free_char).
char **declare_text_rows(int rows);
char **grow_text_rows(char **table, int rows);  // more rows (new ones ""); a null table is made
// Row i becomes an exact-size copy of text (null gives ""), cut to limit - 1
// characters when limit > 0; the old row is released. Returns the row.
char *set_text_row(char **table, int i, const char *text, long limit = 0);
// An exact-size copy of every row of src (null rows kept); old is released.
char **copy_text_rows(char **src, char **old);

// Tables whose rows are carved from one row block (vcalloc_row): rows x
// cols cleared elements of size bytes. They are used and freed like the
// arrays above (free_char, free_int, free_arrayN with n 2).
void **declare_blocked_array(int rows, int cols, size_t size);
// At least rows rows (new ones carved, null rows made) and every row at
// least cols elements wide (a row that outgrows its room moves); a null
// table is made. May move; keep the result.
void **grow_blocked_array(void **table, int rows, int cols, size_t size);

char **declare_char(int rows, int cols);
short **declare_short(int rows, int cols);
int **declare_int(int rows, int cols);
float **declare_float(int rows, int cols);
double **declare_double(int rows, int cols);
void **declare_array(int rows, int cols, size_t size);

char **declare_char_nomemset(int rows, int cols);
short **declare_short_nomemset(int rows, int cols);
int **declare_int_nomemset(int rows, int cols);
float **declare_float_nomemset(int rows, int cols);
double **declare_double_nomemset(int rows, int cols);
void **declare_array_nomemset(int rows, int cols, size_t size);

// The row count argument is ignored; rows are read from the header.
void free_char(char **array, int rows);
void free_short(short **array, int rows);
void free_int(int **array, int rows);
void free_float(float **array, int rows);
void free_double(double **array, int rows);

// Relative resize: (rows, cols) are the current sizes (-1 reads them),
// (add_rows, add_cols) the change. May move; keep the result.
void **realloc_array(void **array, size_t size, int rows, int cols, int add_rows, int add_cols);
char **realloc_char(char **array, int rows, int cols, int add_rows, int add_cols);
short **realloc_short(short **array, int rows, int cols, int add_rows, int add_cols);
int **realloc_int(int **array, int rows, int cols, int add_rows, int add_cols);
float **realloc_float(float **array, int rows, int cols, int add_rows, int add_cols);
double **realloc_double(double **array, int rows, int cols, int add_rows, int add_cols);

// Absolute resize of an existing array (-1 keeps the current value).
char **new_realloc_char(char **array, int rows, int cols);
short **new_realloc_short(short **array, int rows, int cols);
int **new_realloc_int(int **array, int rows, int cols);
float **new_realloc_float(float **array, int rows, int cols);
double **new_realloc_double(double **array, int rows, int cols);
