#pragma once
// Built-in substitution tables, generated at build time from the text files
// in aligner/alphabet/data (see data/README.md for where each comes from).
// Each table is the lower triangle of a symmetric 23 x 23 matrix over
// "abcdefghiklmnpqrstvwxyz": 276 ints in row order (A-A, B-A, B-B, C-A ...).
// The tables are read-only and owned by the program.

struct Matrix_triangle {
  const char *name;    // built-in name, e.g. "blosum62mt"
  const int *values;   // 276 entries
};

// Ends with an entry whose name is null.
extern const Matrix_triangle builtin_matrix_tables[];

// The triangle of a generated table, or null when no table has that name.
const int *builtin_matrix_triangle(const char *name);
