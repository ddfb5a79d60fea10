// K-means clustering of numeric rows.
#include "driver/kmeans/kmeans.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "runtime/memory.h"

// Groups numeric rows around k centres by repeated passes, leaving the cluster number of each row
// in its column dim + 1, so a row needs at least dim + 2 columns. One routine does a single
// clustering from evenly spaced start rows. The other repeats it on rotated row orders, which
// moves the start rows, and keeps the run that agrees best with the others. Both return 0 before
// touching the rows when a count is out of range.
int km_kmeans(double **rows, int n, int dim, int k, double tolerance, double **centroids) {
  if (n < 1 || k < 1 || dim < 0) return 0;
  for (int r = 0; r < n; r++) rows[r][dim + 1] = 0;
  std::vector<std::vector<double>> own;
  std::vector<double *> centre(k);
  if (!centroids) own.assign(k, std::vector<double>(dim));
  for (int c = 0; c < k; c++) centre[c] = centroids ? centroids[c] : own[c].data();
  // start: row c * (n / k), row 0 for every cluster when k > n
  const int step = n / k;
  for (int c = 0; c < k; c++) std::copy(rows[c * step], rows[c * step] + dim, centre[c]);
  std::vector<std::vector<double>> sum(k, std::vector<double>(dim));
  std::vector<int> count(k);
  double previous = DBL_MAX;
  for (;;) {
    for (int c = 0; c < k; c++) {
      std::fill(sum[c].begin(), sum[c].end(), 0.0);
      count[c] = 0;
    }
    double total = 0;
    for (int r = 0; r < n; r++) {
      int best = 0;
      double best_distance = 0;
      for (int c = 0; c < k; c++) {
        double d = 0;
        for (int x = 0; x < dim; x++) d += (rows[r][x] - centre[c][x]) * (rows[r][x] - centre[c][x]);
        // The strict comparison gives a row at equal distance from two centres to the lower
        // cluster number.
        if (c == 0 || d < best_distance) {
          best = c;
          best_distance = d;
        }
      }
      rows[r][dim + 1] = best;
      for (int x = 0; x < dim; x++) sum[best][x] += rows[r][x];
      count[best]++;
      total += best_distance;
    }
    // an empty cluster keeps its (zero) sum as its centroid
    for (int c = 0; c < k; c++)
      for (int x = 0; x < dim; x++) centre[c][x] = count[c] ? sum[c][x] / count[c] : sum[c][x];
    // The total is measured against the centres before their update. A change equal to the
    // tolerance ends the loop, as does a NaN total, for which the comparison is false; the
    // tolerance must not be negative, or an unchanged total would never stop it.
    if (!(std::fabs(total - previous) > tolerance)) break;
    previous = total;
  }
  return 1;
}

double km_kmeans_bs(double **rows, int n, int dim, int k, double tolerance, double **centroids, int replicates) {
  if (n < 1 || k < 1 || dim < 0 || replicates < 1) return 0;
  srand((unsigned)time(nullptr));
  double **order = (double **)vcalloc(n, sizeof(double *));
  int *classes = (int *)vcalloc((size_t)n * replicates, sizeof(int));  // run r: classes + r * n
  for (int r = 0; r < replicates; r++) {
    const int offset = rand() % n;
    // Only pointers are rotated, so the classes written through order can be read back from rows
    // in the original sequence.
    for (int i = 0; i < n; i++) order[i] = rows[(offset + i) % n];
    km_kmeans(order, n, dim, k, tolerance, centroids);
    for (int i = 0; i < n; i++) classes[(size_t)r * n + i] = (int)rows[i][dim + 1];
  }
  vfree(order);
  if (replicates == 1) {
    vfree(classes);
    return 100;
  }
  // agreement of every pair of runs on whether two drawn rows share a class
  int *agreement = (int *)vcalloc(replicates, sizeof(int));
  double agreeing = 0, compared = 100;
  for (int t = 0; t < 100; t++) {
    const int a = rand() % n, b = rand() % n;
    // Cluster numbers depend on the start rows and cannot be compared between runs, but sharing a
    // class can. Each run also meets itself here, which adds the same amount to every agreement
    // count and leaves their ranking unchanged.
    for (int r = 0; r < replicates; r++) {
      const bool same_r = classes[(size_t)r * n + a] == classes[(size_t)r * n + b];
      for (int s = 0; s < replicates; s++) {
        if (same_r == (classes[(size_t)s * n + a] == classes[(size_t)s * n + b])) {
          agreement[r]++;
          agreeing++;
        }
        compared++;
      }
    }
  }
  int kept = 0;
  for (int r = 1; r < replicates; r++)
    if (agreement[r] > agreement[kept]) kept = r;
  for (int i = 0; i < n; i++) rows[i][dim + 1] = classes[(size_t)kept * n + i];
  vfree(agreement);
  vfree(classes);
  return 100 * agreeing / compared;
}
