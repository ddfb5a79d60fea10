#pragma once
// Readers of matrix files in the BLAST layout (a header line of column
// letters, then one row per letter) and the gorbel layout (one line per
// letter pair with a real value, and a gap line), and the file tests that
// tell the layouts apart.
// The tests return 1 for a file of their layout, 0 otherwise (an unreadable
// file included); none ends the run.
// Each reader returns a new zero-filled 256 x 256 int array (declare_int)
// that the caller frees with free_int(m, -1).

// BLAST layout: score of x against y at [lower(x) - 'a'][lower(y) - 'a'];
// rows and columns of gap characters and '*' are not stored. A row label
// that does not match its header letter ends the run.
int **read_blast_matrix(const char *name);
// Same, but a layout error gives null and no message (used while probing).
int **try_read_blast_matrix(const char *name);
// Gorbel layout: already in the standard matrix form (both cases, the gap
// score in column 60), values x 1000 truncated toward zero.
int **read_gorbel_matrix(const char *name);
// Older BLAST reader: letters from an "ALPHABET=" comment, standard form.
int **read_blast_matrix_old(const char *name);

// A line holds "BLAST_MATRIX" or the letters B, Z, X, * of a BLAST header.
int is_blast_matrix(const char *file);
// A word of the file begins with "GORBEL_MATRIX" / "CLUSTALW_MATRIX".
int is_gorbel_matrix(const char *file);
int is_clustalw_matrix(const char *file);
