// Word-composition vectors and k-means operations on alignment rows.
#include "alnutil/composition.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/arrays.h"
#include "base/memory.h"
#include "records/tests/test_util.h"

using namespace zvt;

namespace {

// Two families far apart in composition, three rows each.
Rows two_families()
{
  return {{"a1", "AAAAAAAAAACCCCCCCCCC"}, {"w1", "WWWWWWWWWWYYYYYYYYYY"}, {"a2", "AAAAAAAAAACCCCCCCCCA"},
          {"w2", "WWWWWWWWWWYYYYYYYYYW"}, {"a3", "AAAAAAAAACCCCCCCCCCC"}, {"w3", "WWWWWWWWWYYYYYYYYYYY"}};
}

}  // namespace

TEST(Composition, WordFrequencies)
{
  double *v = seq2diaa("AbC", nullptr);
  EXPECT_DOUBLE_EQ(v[1], 0.5);   // ab
  EXPECT_DOUBLE_EQ(v[28], 0.5);  // bc
  double sum = 0;
  for (int i = 0; i < 26 * 26; i++) sum += v[i];
  EXPECT_DOUBLE_EQ(sum, 1.0);
  // no counted window: all zeros, and the counters start clean again
  seq2diaa("A-B", v);
  for (int i = 0; i < 26 * 26; i++) ASSERT_EQ(v[i], 0.0) << i;
  vfree(v);
  double *t = seq2triaa("abcabc", nullptr);
  EXPECT_DOUBLE_EQ(t[0 * 676 + 1 * 26 + 2], 0.5);  // abc twice of four words
  vfree(t);
}

TEST(Composition, VectorTableLayout)
{
  Alignment *A = make_aln({{"s1", "AC-DE"}, {"s2", "ACGDE"}, {"s3", "--GDE"}});
  int dim = 0;
  double **V = aln2km_vector(A, "msa1", &dim);
  EXPECT_EQ(dim, 5);
  EXPECT_EQ(V[0][2], 1);  // gap
  EXPECT_EQ(V[2][0], 1);
  EXPECT_EQ(V[1][2], 0);
  for (int r = 0; r < 3; r++) EXPECT_EQ(V[r][dim + 2], r);
  free_double(V, -1);
  // word modes add the scaled length
  dim = 0;
  V = aln2km_vector(A, "diaa", &dim);
  EXPECT_EQ(dim, 26 * 26 + 1);
  EXPECT_GT(V[1][dim - 1], V[2][dim - 1]);
  free_double(V, -1);
  free_aln(A);
  // 60 per cent of the spread: the first of two equally varying columns
  std::string full(120, 'A'), gapped = full;
  gapped[0] = gapped[1] = '-';
  A = make_aln({{"s1", full}, {"s2", gapped}});
  dim = 60;
  V = aln2km_vector(A, "msa1", &dim);
  EXPECT_EQ(dim, 1);
  EXPECT_EQ(V[1][0], 1);
  EXPECT_EQ(V[1][3], 1);  // the row index after the class place
  free_double(V, -1);
  free_aln(A);
}

TEST(Composition, FilledCellsOfTheWordVectors)
{
  // the cells are the table of aln2km_vector without its zeros
  Alignment *A = make_aln({{"s1", "AC-DEACD"}, {"s2", "acgdeXw"}, {"s3", "--GDE"}, {"s4", "A1B"}});
  for (const char *mode : {"diaa", "triaa", "anything"}) {
    int dim = 0, cells_dim = 0;
    double **V = aln2km_vector(A, mode, &dim);
    const std::vector<Km_cells> cells = aln2km_cells(A, mode, &cells_dim);
    ASSERT_EQ(cells_dim, dim) << mode;
    ASSERT_EQ(cells.size(), 4u);
    for (int r = 0; r < 4; r++) {
      std::vector<double> row((size_t)dim, 0.0);
      for (const auto &[x, v] : cells[(size_t)r]) {
        ASSERT_GE(x, 0);
        ASSERT_LT(x, dim);
        row[(size_t)x] = v;
      }
      for (int x = 0; x < dim; x++) ASSERT_DOUBLE_EQ(row[(size_t)x], V[r][x]) << mode << " row " << r << " cell " << x;
    }
    free_double(V, -1);
  }
  int dim = 0;
  EXPECT_TRUE(aln2km_cells(A, "msa1", &dim).empty());
  free_aln(A);
}

TEST(Composition, MsarNeedsALongAlignment)
{
  Alignment *A = make_aln({{"s1", "ACDE"}, {"s2", "AC-E"}});
  int dim = 0;
  EXPECT_EXIT(aln2km_vector(A, "msar", &dim), testing::ExitedWithCode(1), "more than 110 columns");
  free_aln(A);
}

TEST(Composition, CentroidOfAClass)
{
  // one feature, the free place, the class, the index
  double rows[4][4] = {{0, 0, 0, 0}, {1, 0, 0, 1}, {10, 0, 1, 2}, {2, 0, 0, 3}};
  double *V[4] = {rows[0], rows[1], rows[2], rows[3]};
  int size = -1;
  EXPECT_EQ(km_group2centroid(0, V, 4, 1, &size), 1);  // mean 1: row 1
  EXPECT_EQ(size, 3);
  EXPECT_EQ(km_group2centroid(1, V, 4, 1, &size), 2);
  EXPECT_EQ(size, 1);
  EXPECT_EQ(km_group2centroid(5, V, 4, 1, &size), -1);
  EXPECT_EQ(size, 0);
}

TEST(Composition, CentroidsKeepOnePerClusterAndForcedRows)
{
  Alignment *A = make_aln(two_families());
  int flags[6] = {0, 0, 0, 0, 1, 0};  // a3 forced
  km2centroids(A, 2, "diaa", flags);
  int kept_a = 0, kept_w = 0;
  for (int r = 0; r < 6; r++) {
    if (flags[r] != 0) continue;
    (r % 2 ? kept_w : kept_a)++;
    EXPECT_EQ(std::string(A->seq_comment[r]), "Kmeans Cluster Size:    3");
  }
  EXPECT_EQ(kept_a, 1);  // one representative per family
  EXPECT_EQ(kept_w, 1);
  EXPECT_TRUE(flags[4] == 1 || flags[4] == 0);  // the forced row is never removed
  for (int r = 0; r < 6; r++)
    if (r != 4) {
      EXPECT_TRUE(flags[r] == 0 || flags[r] == -1) << r;
    }
  free_aln(A);
}

TEST(Composition, ClassesSeparateTheFamilies)
{
  Alignment *A = make_aln(two_families());
  int *c = seq2kmeans_class(A, 2, "diaa");
  EXPECT_EQ(c[0], c[2]);
  EXPECT_EQ(c[0], c[4]);
  EXPECT_EQ(c[1], c[3]);
  EXPECT_EQ(c[1], c[5]);
  EXPECT_NE(c[0], c[1]);
  vfree(c);
  free_aln(A);
}

TEST(Composition, SimilarityOfCompositionVectors)
{
  Alignment *A = make_aln({{"a1", "AAAAAAAAAACCCCCCCCCC"}, {"a2", "AAAAAAAAAACCCCCCCCCA"}, {"w1", "WWWWWWWWWWYYYYYYYYYY"}});
  int **M = aln2sim_mat_km(A, "diaa");
  for (int i = 0; i < 3; i++) EXPECT_EQ(M[i][i], 1000);
  EXPECT_EQ(M[0][1], M[1][0]);
  EXPECT_GT(M[0][1], M[0][2]);
  EXPECT_EQ(std::min(M[0][2], M[1][2]), 0);  // the largest distance
  free_int(M, -1);
  free_aln(A);
  A = make_aln({{"a", "ACDE"}, {"b", "ACDE"}});
  M = aln2sim_mat_km(A, "diaa");
  EXPECT_EQ(M[0][1], 1000);  // every distance 0
  free_int(M, -1);
  free_aln(A);
}
