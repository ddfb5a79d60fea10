// K-means of numeric rows: fixed starts, ties, empty clusters, stopping,
// and the agreement of bootstrap runs.
#include "kmeans/kmeans.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>
#include <vector>

namespace {

// Rows of one coordinate, the untouched entry, the class and a caller's
// marker (the row's number) behind it.
struct Table {
  std::vector<std::vector<double>> rows;
  std::vector<double *> pointers;
  Table(const std::vector<std::vector<double>> &coordinates) {
    for (size_t r = 0; r < coordinates.size(); r++) {
      std::vector<double> row = coordinates[r];
      row.push_back(-7);    // not touched
      row.push_back(-1);    // class
      row.push_back((double)r);  // caller's data
      rows.push_back(row);
    }
    for (auto &row : rows) pointers.push_back(row.data());
  }
  std::vector<int> classes(int dim) const {
    std::vector<int> c;
    for (const auto &row : rows) c.push_back((int)row[dim + 1]);
    return c;
  }
  void expect_untouched(int dim) const {
    for (size_t r = 0; r < rows.size(); r++) {
      EXPECT_EQ(rows[r][dim], -7);
      EXPECT_EQ(rows[r][dim + 2], (double)r);
    }
  }
};

TEST(Kmeans, ClustersFromFixedStarts) {
  struct Case {
    std::vector<std::vector<double>> rows;
    int k;
    std::vector<int> classes;
  };
  const Case cases[] = {
      {{{0}, {0}, {10}, {10}}, 2, {0, 0, 1, 1}},
      // starts at rows 0 and 2: the far pair joins row 0's cluster, whose
      // centroid then moves away, leaving the first three to cluster 1
      {{{0, 1}, {1, 0}, {0, 0}, {9, 9}, {10, 9}}, 2, {1, 1, 1, 0, 0}},
      // identical rows: both starts coincide and ties go to cluster 0
      {{{3, 4}, {3, 4}}, 2, {0, 0}},
      // more clusters than rows: every start is row 0
      {{{5}, {6}}, 3, {0, 0}},
      {{{2}}, 1, {0}},
  };
  for (const Case &c : cases) {
    Table t(c.rows);
    const int dim = (int)c.rows[0].size();
    EXPECT_EQ(km_kmeans(t.pointers.data(), (int)c.rows.size(), dim, c.k, 0.0001, nullptr), 1);
    EXPECT_EQ(t.classes(dim), c.classes);
    t.expect_untouched(dim);
  }
}

TEST(Kmeans, CentroidTableAndEmptyClusters) {
  Table t({{3, 4}, {3, 4}});
  std::vector<double> c0(2, -1), c1(2, -1);
  double *centroids[2] = {c0.data(), c1.data()};
  km_kmeans(t.pointers.data(), 2, 2, 2, 0, centroids);
  EXPECT_EQ(c0, (std::vector<double>{3, 4}));
  EXPECT_EQ(c1, (std::vector<double>{0, 0}));  // no member: the zero vector
  Table u({{0}, {2}, {10}, {12}});
  std::vector<double> d0(1), d1(1);
  double *means[2] = {d0.data(), d1.data()};
  km_kmeans(u.pointers.data(), 4, 1, 2, 0, means);
  EXPECT_EQ(d0[0], 1);
  EXPECT_EQ(d1[0], 11);
}

// The plain Lloyd passes, for comparison with the routines' faster ways.
std::vector<int> reference_kmeans(const std::vector<std::vector<double>> &rows, int k, double tolerance,
                                  std::vector<std::vector<double>> *centre) {
  const int n = (int)rows.size(), dim = (int)rows[0].size();
  centre->assign(k, {});
  for (int c = 0; c < k; c++) (*centre)[c] = rows[(size_t)c * (n / k)];
  std::vector<int> klass((size_t)n, 0);
  double previous = DBL_MAX;
  for (;;) {
    std::vector<std::vector<double>> sum(k, std::vector<double>(dim, 0.0));
    std::vector<int> count(k, 0);
    double total = 0;
    for (int r = 0; r < n; r++) {
      int best = 0;
      double best_d = 0;
      for (int c = 0; c < k; c++) {
        double d = 0;
        for (int x = 0; x < dim; x++) d += (rows[r][x] - (*centre)[c][x]) * (rows[r][x] - (*centre)[c][x]);
        if (c == 0 || d < best_d) best = c, best_d = d;
      }
      klass[r] = best;
      for (int x = 0; x < dim; x++) sum[best][x] += rows[r][x];
      count[best]++;
      total += best_d;
    }
    for (int c = 0; c < k; c++)
      for (int x = 0; x < dim; x++) (*centre)[c][x] = count[c] ? sum[c][x] / count[c] : 0;
    if (!(std::fabs(total - previous) > tolerance)) break;
    previous = total;
  }
  return klass;
}

TEST(Kmeans, RowsOfFewFilledCellsClusterAsThePlainPasses) {
  // word compositions: a few filled cells among hundreds, some rows alike
  std::mt19937 draw(7);
  struct Case {
    int n, k;
  };
  for (const Case &c : {Case{60, 7}, Case{25, 25}, Case{5, 9}, Case{1, 3}}) {
    const int dim = 400;
    std::vector<std::vector<double>> rows((size_t)c.n, std::vector<double>(dim, 0.0));
    for (int r = 0; r < c.n; r++) {
      const int family = r % 4;
      for (int t = 0; t < 12; t++) rows[r][(family * 37 + (int)(draw() % 60)) % dim] += 1 + (int)(draw() % 3);
    }
    std::vector<std::vector<double>> expected_centre;
    const std::vector<int> expected = reference_kmeans(rows, c.k, 0.0001, &expected_centre);

    Table t(rows);
    std::vector<std::vector<double>> centre(c.k, std::vector<double>(dim, -1));
    std::vector<double *> centre_rows;
    for (auto &x : centre) centre_rows.push_back(x.data());
    EXPECT_EQ(km_kmeans(t.pointers.data(), c.n, dim, c.k, 0.0001, centre_rows.data()), 1);
    EXPECT_EQ(t.classes(dim), expected) << c.n << " rows, k " << c.k;
    t.expect_untouched(dim);
    for (int k = 0; k < c.k; k++)
      for (int x = 0; x < dim; x++) EXPECT_NEAR(centre[k][x], expected_centre[k][x], 1e-9);

    std::vector<Km_cells> cells((size_t)c.n);
    for (int r = 0; r < c.n; r++)
      for (int x = 0; x < dim; x++)
        if (rows[r][x] != 0) cells[r].push_back({x, rows[r][x]});
    std::vector<int> klass((size_t)c.n, -1);
    EXPECT_EQ(km_kmeans_cells(cells, dim, c.k, 0.0001, klass.data(), nullptr), 1);
    EXPECT_EQ(klass, expected);
  }
  std::vector<int> none;
  EXPECT_EQ(km_kmeans_cells({}, 3, 2, 0.1, none.data(), nullptr), 0);
}

TEST(Kmeans, OutOfRangeArgumentsLeaveTheRows) {
  Table t({{1}, {2}});
  EXPECT_EQ(km_kmeans(t.pointers.data(), 2, 1, 0, 0.1, nullptr), 0);
  EXPECT_EQ(km_kmeans(t.pointers.data(), 0, 1, 2, 0.1, nullptr), 0);
  EXPECT_EQ(km_kmeans_bs(t.pointers.data(), 2, 1, 2, 0.1, nullptr, 0), 0);
  EXPECT_EQ(t.classes(1), (std::vector<int>{-1, -1}));
}

TEST(KmeansBootstrap, AgreementOfTheRuns) {
  // one replicate: 100 and the run's classes; two: every rotation starts
  // with one row of each pair, so all runs make one partition and agree on
  // every pair: 100 x 400 / 500
  const struct {
    int runs;
    double agreement;
    bool one_partition;
  } cases[] = {{1, 100.0, true}, {2, 80.0, true}, {5, 100.0 * 2500 / 2600, false}};
  for (const auto &k : cases) {
    SCOPED_TRACE(k.runs);
    Table t({{0}, {0}, {10}, {10}});
    EXPECT_DOUBLE_EQ(km_kmeans_bs(t.pointers.data(), 4, 1, 2, 0.001, nullptr, k.runs), k.agreement);
    if (!k.one_partition) continue;
    const std::vector<int> c = t.classes(1);
    EXPECT_EQ(c[0], c[1]);
    EXPECT_EQ(c[2], c[3]);
    EXPECT_NE(c[0], c[2]);
    t.expect_untouched(1);
  }
}

}  // namespace
