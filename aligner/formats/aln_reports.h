#pragma once
// Reports computed from an alignment: the per-row statistics table, the
// pairwise similarity matrix ("# ZV_SIMILARITY_MATRIX_FORMAT_01") of one
// alignment or between two, and the sequence-weight lists and displays.
// The write_ forms take an open stream and close nothing.
// read_seq_weight returns a new Weights (free_weights); the other functions
// own nothing they are given.
#include <cstdio>

struct Alignment;
struct Weights;

int output_statistics(const char *file, Alignment *A, const char *mode);
void write_statistics(FILE *fp, Alignment *A, const char *mode);
// table: the caller's similarity table [i][j], used (and required) when the
// mode holds "_memory_"; never taken from the mode text.
int output_similarities(const char *file, Alignment *A, const char *mode, int **table = nullptr);
void write_similarities(FILE *fp, Alignment *A, const char *mode, int **table = nullptr);
int output_similarities_pw(const char *file, Alignment *A, Alignment *B, const char *mode);
void write_similarities_pw(FILE *fp, Alignment *A, Alignment *B, const char *mode);
FILE *display_weights(Weights *W, FILE *fp);
int output_seq_weights(Weights *W, const char *file);
Weights *read_seq_weight(char **names, int n, const char *file);
int output_pw_weights4kelda(Weights *W, float **table, const char *file);
void write_pw_weights4kelda(FILE *fp, Weights *W, float **table);
