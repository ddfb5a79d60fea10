#pragma once
// K-means clustering of numeric rows: plain Lloyd iterations from a fixed
// start (km_kmeans) and the best-agreeing of several runs from rotated row
// orders (km_kmeans_bs). Services for the set splitting and the k-means
// guide trees; they print nothing.
//
// A row holds dim coordinates, one entry left alone, then the entry dim + 1
// that receives the row's cluster number (0 .. k - 1) as a double; entries
// after it are the caller's and are never touched. The caller owns the rows
// and the optional centroid table (k rows of dim doubles), which, when
// given, holds the final centroids of the last run; everything the routines
// allocate is freed before they return.

#include <utility>
#include <vector>

// A row given by its filled coordinates: (coordinate, value) pairs, each
// coordinate at most once; the others are 0.
typedef std::vector<std::pair<int, double>> Km_cells;

// Clusters the n rows into k clusters; stops when the total squared
// distance of two passes differs by at most tolerance. Returns 1, or 0
// without touching the rows when n < 1, k < 1 or dim < 0.
int km_kmeans(double **rows, int n, int dim, int k, double tolerance, double **centroids);

// km_kmeans over rows given by their filled coordinates (below dim): the
// same start, passes and stop, in time that grows with the filled cells,
// not with dim. classes (n ints) receives every row's cluster; centroids,
// when given, the final centroids (k rows of dim doubles). Returns 1, or 0
// when there is no row, k < 1 or dim < 0.
int km_kmeans_cells(const std::vector<Km_cells> &rows, int dim, int k, double tolerance, int *classes,
                    double **centroids);

// Runs km_kmeans replicates times from rotated row orders (offsets drawn
// with rand after reseeding it from the clock), keeps the run that agrees
// best with all runs on 100 drawn row pairs and returns the agreement in
// percent (100 for one replicate). The caller's row order is kept. Returns
// 0 without touching the rows when an argument is out of range (as above,
// or replicates < 1).
double km_kmeans_bs(double **rows, int n, int dim, int k, double tolerance, double **centroids, int replicates);
