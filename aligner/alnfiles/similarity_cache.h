#pragma once
// The similarity matrix of an unaligned sequence set: one identity score
// (idscore_pairseq) per pair, cached in the cache directory in the
// similarity matrix format, one file per set content, matrix and measure
// ("<cache><key>.<matrix>.<measure>_file", key: a hash of the names and
// residues and of the matrix scores), so an edited input never reuses the
// scores of its earlier content.
// Computing ungaps (and idscore_pairseq lower-cases) the set's strings in
// place. The matrix returned is new (free_int), 100 on the diagonal.

struct Sequence;

int **seq2comp_mat(Sequence *S, const char *matrix, const char *measure);
int **seq2sim_mat(Sequence *S, const char *matrix);  // measure "sim"
int **seq2cov_mat(Sequence *S, const char *matrix);  // measure "cov"
