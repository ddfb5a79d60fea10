#pragma once
// Substitution matrices: loading by name (built-in tables, the tables built
// by rule and matrix files in the BLAST, gorbel and ClustalW layouts), the
// shift to non-negative scores and a debugging print.
// A matrix is a 256 x 256 int array (declare_int); the score of letters x
// and y sits at [x - 'A'][y - 'A'] for both cases, column 60 holds a
// residue's gap score (gorbel files, tdamat). vemlorP and vemlorR are
// indexed by the character codes themselves.
// Every matrix returned is the caller's: free it with free_int(m, -1).

// Size of every matrix table.
enum { ZV_MATRIX_SIZE = 256, ZV_MATRIX_GAP_COLUMN = '}' - 'A' };

// The names of the built-in matrices (the tables, the tables built by rule
// and the short forms), null-ended: such a name is always the built-in
// table, never a file of that name.
const char *const *matrix_names(void);
// The table named, or null when the name is no matrix (no message).
// "list" prints the list of matrices and ends the process with status 0.
int **read_matrice(const char *name);
// Same, for callers that only test whether a word names a matrix: "list" is
// an ordinary name, and a matrix file that cannot be parsed gives null
// instead of ending the run.
int **probe_matrice(const char *name);
// "blast": the BLAST file reader's table as it makes it; "clustalw":
// read_matrice(name); any other format ends the run.
int **get_matrix(const char *name, const char *format);
// In place: shifts the letter cells so that none is negative; returns m.
int **neg_matrix2pos_matrix(int **m);
// Prints rows and columns 0 to 25 on standard error.
int display_matrix(int **m);
