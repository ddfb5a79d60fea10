#pragma once
// Word-composition vectors of sequences, the k-means vector table of an
// alignment's rows (composition or gap pattern), and the k-means operations
// on those rows that need no file: class labels, the row nearest a class
// mean and one representative row per cluster.
// Ownership: seq2diaa/seq2triaa/seq2tetraa return out, or a new buffer
// (vfree) when out is null; aln2km_vector returns a new table (free_double);
// seq2kmeans_class a new int array (vfree). The word counters are kept for
// the whole process (not reentrant).

#include "kmeans/kmeans.h"

struct Alignment;

// Frequencies of the 2-, 3- and 4-letter words of s (26^k doubles: word
// l1..lk at l1 * 26^(k-1) + ... + lk, letters case-folded; a window with a
// character outside a..z is not counted). A string without a counted window
// gives all zeros.
double *seq2diaa(const char *s, double *out);
double *seq2triaa(const char *s, double *out);
double *seq2tetraa(const char *s, double *out);

// One row per alignment row: the kept features, then the class place
// (dim + 1) and the row index (dim + 2). The first mode word found of "diaa",
// "triaa", "tetraa", "msar", "msa1" .. "msa4" chooses the features; any
// other text means "triaa". *dim on entry: 0 keeps every feature, 1 to 100
// keeps the features of largest spread that carry that percentage of the
// summed spread, above 100 the first *dim features; *dim receives the
// number kept (the scaled length feature of the word modes included).
double **aln2km_vector(Alignment *aln, const char *mode, int *dim);

// The rows of aln2km_vector with every feature kept (*dim 0) for the word
// modes, given by their filled cells (the words a row holds, then its
// scaled length); *dim receives the whole feature count. Empty for the
// other modes.
std::vector<Km_cells> aln2km_cells(Alignment *aln, const char *mode, int *dim);

// Row of the given class nearest to the class mean (the first on ties), or
// -1; the class size in *size.
int km_group2centroid(int klass, double **vectors, int n, int dim, int *size);

// Clusters the rows into min(k, nseq) groups and keeps the row nearest each
// group's mean: it gets flag 0 and the comment "Kmeans Cluster Size: %4d";
// the other rows flagged 0 become -1, other flags stay. Returns flags.
int *km2centroids(Alignment *aln, int k, const char *mode, int *flags);

// The k-means class (0 .. k - 1) of every row (vfree).
int *seq2kmeans_class(Alignment *aln, int k, const char *mode);

// Composition-vector similarity of every ordered pair of rows, 0 .. 1000:
// (D - distance) / D * 1000 with D the largest Euclidean distance over the
// vectors of aln2km_vector (60 per cent of the spread); all 1000 when every
// distance is 0. New matrix (free_int).
int **aln2sim_mat_km(Alignment *aln, const char *mode);
