// Statistics and accuracy measures: correlation, z-scores, distances,
// prediction accuracies from true/false positive counts, combinatorics and
// the significance of the overlap of two I/O position profiles.
// Arrays returned by return_r and counts2accuracy are new accounted blocks
// (caller vfrees). factorial and factorial_log keep process-wide caches.
#ifndef ZV_RUNTIME_ACCURACY_STATS_H
#define ZV_RUNTIME_ACCURACY_STATS_H

#include <cstdio>

// n rows of (x, y): new array {r, r2, n}.
double *return_r(double **pairs, int n);
double return_z_score(double value, double sum, double sum2, double n);
float return_mean_diff_float(float **rows, int n, int field, float reference);
double sq_dist(double *a, double *b, int n);
// Euclidean distance of rows i and j over n components for mode "euclidian", else 0.
float get_geometric_distance(float **matrix, int n, int i, int j, const char *mode);

// Fills each out-pointer that is not null; returns the least of the three rates.
float rates2sensitivity(int tp, int tn, int fp, int fn, float *sp, float *sn, float *sen2, float *best);
// counts = {tp, tn, fp, fn}: new array {sp, sn, sen2, ac}.
float *counts2accuracy(float *counts);
FILE *display_accuracy(float *counts, FILE *stream);
float profile2sensitivity(const char *pred, const char *ref, float *sp, float *sn, float *sen2, float *best);

double factorial(int start, int end);
double M_chooses_N(int m, int n);
float factorial_log(int start, int end);
float M_chooses_Nlog(int m, int n);
double profile2evalue(const char *a, const char *b);

#endif
