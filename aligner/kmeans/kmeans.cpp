// K-means clustering of numeric rows.
#include "kmeans/kmeans.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <utility>
#include <vector>

#include "base/memory.h"

// Groups numeric rows by Lloyd passes: each pass puts every row in its nearest centroid's cluster,
// then replaces the centroids by the means of their members. The first routine works on filled
// cells alone; km_kmeans takes full rows and hands them to it when at most a quarter of the
// coordinates are nonzero, otherwise it runs the same passes densely. km_kmeans_bs repeats
// km_kmeans on rotated orders and keeps one run's classes. Those two pass results through entry
// dim + 1 of the rows, which each run overwrites.
int km_kmeans_cells(const std::vector<Km_cells> &rows, int dim, int k, double tolerance, int *classes,
                    double **centroids) {
  const int n = (int)rows.size();
  if (n < 1 || k < 1 || dim < 0) return 0;
  // only the coordinates that some row fills take part; the centroids are
  // stored by coordinate, the k values of one coordinate side by side
  std::vector<int> place((size_t)dim, -1), used;
  std::vector<Km_cells> cells((size_t)n);
  for (int r = 0; r < n; r++)
    for (const auto &[x, v] : rows[(size_t)r]) {
      // Coordinates are numbered in order of first appearance: cells at 7 and then 2 become 0 and
      // 1, with used = {7, 2} to map them back at the end.
      if (place[(size_t)x] < 0) {
        place[(size_t)x] = (int)used.size();
        used.push_back(x);
      }
      cells[(size_t)r].push_back({place[(size_t)x], v});
    }
  const size_t D = used.size(), K = (size_t)k;
  std::vector<double> C(D * K, 0.0), sum(D * K), length(K), distance(K);
  // start: row c * (n / k), row 0 for every cluster when k > n
  const int step = n / k;
  for (size_t c = 0; c < K; c++)
    for (const auto &[x, v] : cells[c * (size_t)step]) C[(size_t)x * K + c] = v;
  std::vector<int> count(K);
  for (int r = 0; r < n; r++) classes[r] = 0;
  double previous = DBL_MAX;
  for (;;) {
    std::fill(sum.begin(), sum.end(), 0.0);
    std::fill(count.begin(), count.end(), 0);
    std::fill(length.begin(), length.end(), 0.0);
    for (size_t x = 0; x < D; x++)
      for (size_t c = 0; c < K; c++) length[c] += C[x * K + c] * C[x * K + c];
    double total = 0;
    for (int r = 0; r < n; r++) {
      // the squared length of the centroid, corrected over the row's cells
      distance = length;
      // An unfilled cell adds the centroid's own square, so length is right except at filled
      // cells, where that square is swapped for the real difference. Centroid (3, 4) and row (3,
      // 0): 25 + (0 - 9) = 16.
      for (const auto &[x, v] : cells[(size_t)r]) {
        const double *at = &C[(size_t)x * K];
        for (size_t c = 0; c < K; c++) distance[c] += (v - at[c]) * (v - at[c]) - at[c] * at[c];
      }
      size_t best = 0;
      for (size_t c = 1; c < K; c++)
        if (distance[c] < distance[best]) best = c;
      classes[r] = (int)best;
      for (const auto &[x, v] : cells[(size_t)r]) sum[(size_t)x * K + best] += v;
      count[best]++;
      total += distance[best];
    }
    // an empty cluster keeps its (zero) sum as its centroid
    for (size_t x = 0; x < D; x++)
      for (size_t c = 0; c < K; c++) C[x * K + c] = count[c] ? sum[x * K + c] / count[c] : sum[x * K + c];
    // The centroids are already the means of the classes just given when the loop ends. The
    // negated test also stops on a NaN total, which would otherwise never compare as settled.
    if (!(std::fabs(total - previous) > tolerance)) break;
    previous = total;
  }
  if (centroids)
    for (size_t c = 0; c < K; c++) {
      std::fill(centroids[c], centroids[c] + dim, 0.0);
      for (size_t x = 0; x < D; x++) centroids[c][used[x]] = C[x * K + c];
    }
  return 1;
}

int km_kmeans(double **rows, int n, int dim, int k, double tolerance, double **centroids) {
  if (n < 1 || k < 1 || dim < 0) return 0;
  for (int r = 0; r < n; r++) rows[r][dim + 1] = 0;
  std::vector<std::vector<double>> own;
  std::vector<double *> centre(k);
  if (!centroids) own.assign(k, std::vector<double>(dim));
  for (int c = 0; c < k; c++) centre[c] = centroids ? centroids[c] : own[c].data();
  // start: row c * (n / k), row 0 for every cluster when k > n
  const int step = n / k;
  // The starts are copied because the passes overwrite centre, while the rows must keep their
  // coordinates.
  for (int c = 0; c < k; c++) std::copy(rows[c * step], rows[c * step] + dim, centre[c]);
  // rows that fill few of their coordinates go the faster way
  std::vector<Km_cells> cells((size_t)n);
  size_t filled = 0;
  // Collecting stops after the row that passes the limit, so cells is complete only if the limit
  // holds. With 4 rows of 10 coordinates, 10 filled cells go the faster way and 11 do not.
  for (int r = 0; r < n && filled <= (size_t)n * (size_t)dim / 4; r++)
    for (int x = 0; x < dim; x++)
      if (rows[r][x] != 0) {
        cells[(size_t)r].push_back({x, rows[r][x]});
        filled++;
      }
  if (filled <= (size_t)n * (size_t)dim / 4) {
    std::vector<int> classes((size_t)n);
    km_kmeans_cells(cells, dim, k, tolerance, classes.data(), centre.data());
    for (int r = 0; r < n; r++) rows[r][dim + 1] = classes[(size_t)r];
    return 1;
  }
  cells.clear();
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
        // The strict comparison leaves a tie with the lower cluster number, as in km_kmeans_cells.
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
    // Only pointers are rotated, so classes land in the caller's rows and can be read back in
    // their own order. With n = 4, k = 2 and offset 1, the starts are rows 1 and 3.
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
    for (int r = 0; r < replicates; r++) {
      // Cluster numbers differ between runs, so only sharing is compared: classes 0, 0 in one run
      // agree with 1, 1 in another.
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
  // The rows still hold the last run's classes here; a centroid table is not rewritten and stays
  // that of the last run.
  for (int i = 0; i < n; i++) rows[i][dim + 1] = classes[(size_t)kept * n + i];
  vfree(agreement);
  vfree(classes);
  return 100 * agreeing / compared;
}
