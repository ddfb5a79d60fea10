// Exact-match stretches, the orientation search and EST clustering.
#include "cdna/est_clusters.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "dna/dna_translation.h"
#include "pairwise/add_random.h"
#include "base/arrays.h"
#include "base/memory.h"
#include "records/sequence.h"
#include "records/tests/test_util.h"

namespace {

// The standard fixes what mt19937 yields for a seed, so a fixed seed gives the same letters on
// each run and the lengths expected below stay reproducible.
std::string random_dna(std::mt19937 &rng, size_t n) {
  std::string s;
  for (size_t i = 0; i < n; i++) s += "acgt"[rng() % 4];
  return s;
}

// Takes its argument by value because invert_seq is handed a writable buffer; the result is copied
// into a string before vfree releases it.
std::string reverse_complement(std::string s) {
  char *r = invert_seq(&s[0]);
  std::string out = r;
  vfree(r);
  return out;
}

TEST(BestMatch, LongestReliableStretch) {
  const struct {
    const char *a, *b;
    int best;
  } cases[] = {
      {"aaaaccccgggg", "ccccgggg", 8},
      {"acgtnacgt", "acgtaacgt", 9},          // n matches anything
      {"tttttttttt", "tttttttttt", 0},        // all t: low complexity
      {"aaaaaaaaaaaaaaaaaaaaaaaacg", "aaaaaaaaaaaaaaaaaaaaaaaacg", 0},  // 24 of 26 a: 92%
      {"aaaaaaaaaaaaaaaaaaaccccccccc", "aaaaaaaaaaaaaaaaaaaccccccccc", 28},  // 19 of 28 a: 67%
      {"acgt", "", 0},
      {"acgt", "tgca", 1},
  };
  // The a-rich case expects 0 although its tail "cg" would pass alone: a stretch is judged whole
  // and not trimmed. In the last case the four letters match on four different diagonals, so no
  // stretch exceeds one cell.
  for (const auto &c : cases) EXPECT_EQ(get_best_match(c.a, c.b), c.best) << c.a << " " << c.b;
  // the match matrix grows with the sequences
  std::mt19937 rng(5);
  std::string big = random_dna(rng, 1200);
  EXPECT_EQ(get_best_match(big.c_str(), big.substr(400, 600).c_str()), 600);
}

TEST(DiagonalStretches, OrderAndCoordinates) {
  // rows: "acg", columns: "cgac"
  int **M = declare_int(3, 4);
  const char *a = "acg", *b = "cgac";
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 4; c++) M[r][c] = a[r] == b[c];
  int n = -1;
  int **s = extract_m_diag_streches(M, 3, 4, a, b, &n);
  // diagonals from (2,0) up to (0,0), then (0,1) .. (0,3): "cg" from (1,0), "ac" from (0,2)
  ASSERT_EQ(n, 2);
  // Fields are length, start in a, start in b, end in a, end in b, with inclusive ends. "cg" fills
  // cells (1,0) and (2,1), hence 2, 1, 0, 2, 1.
  const int expected[2][5] = {{2, 1, 0, 2, 1}, {2, 0, 2, 1, 3}};
  for (int k = 0; k < 2; k++)
    for (int f = 0; f < 5; f++) EXPECT_EQ(s[k][f], expected[k][f]) << k << " " << f;
  free_int(M, -1);
}

TEST(DiagonalStretches, ListGrowsPastItsFirstBlock) {
  // isolated matches on every other row: 12,500 one-cell stretches
  const int n = 500;
  // The first string is all a, but the second is all c, so the composition filter, which needs
  // both strings to be rich in one letter, drops nothing here. The returned list belongs to the
  // callee; the test frees just its matrix.
  int **M = declare_int(n, 100);
  std::string a(n, 'a'), b(100, 'c');
  for (int r = 0; r < n; r++)
    for (int c = 0; c < 100; c++) M[r][c] = (r + c) % 2 == 0 && (r % 2 == 0);
  int count = 0;
  int **s = extract_m_diag_streches(M, n, 100, a.c_str(), b.c_str(), &count);
  EXPECT_EQ(count, 250 * 50);
  count = 0;
  // Cells with r + c even form unbroken diagonals: 250 start in column 0 (rows 0, 2 .. 498) and 49
  // in row 0 (columns 2 .. 98).
  for (int r = 0; r < n; r++)
    for (int c = 0; c < 100; c++) M[r][c] = 1 - ((r + c) % 2);
  s = extract_m_diag_streches(M, n, 100, a.c_str(), b.c_str(), &count);
  EXPECT_EQ(count, 250 + 49);  // every other diagonal, each one stretch
  EXPECT_EQ(s[count - 1][0], 2);  // the last starts at (0, 98)
  free_int(M, -1);
}

TEST(SearchForCluster, SingleLinkage) {
  int **score = declare_int(4, 4);
  score[0][1] = score[1][0] = 25;
  score[1][2] = score[2][1] = 30;
  score[2][3] = score[3][2] = 20;  // not above the threshold
  std::vector<int> cluster(4, -1);
  // Sequence 2 has no direct link to 0 and joins through 1, which makes three assignments. The
  // later call on sequence 1 returns 0 because it already has a cluster.
  EXPECT_EQ(search_for_cluster(0, 0, cluster.data(), 20, 4, score), 3);
  EXPECT_EQ(cluster, std::vector<int>({0, 0, 0, -1}));
  EXPECT_EQ(search_for_cluster(1, 1, cluster.data(), 20, 4, score), 0);
  EXPECT_EQ(search_for_cluster(3, 1, cluster.data(), 20, 4, score), 1);
  free_int(score, -1);
}

TEST(Shc, FindsTheAgreeingOrientations) {
  // 0 and 1 agree as stored; 2 matches both reversed
  int **forward = declare_int(3, 3), **reverse = declare_int(3, 3);
  forward[0][1] = forward[1][0] = 50;
  reverse[0][2] = reverse[2][0] = 40;
  reverse[1][2] = reverse[2][1] = 30;
  addrandinit(3);
  testing::internal::CaptureStderr();
  int *o = SHC(3, reverse, forward);
  std::string log = testing::internal::GetCapturedStderr();
  // Orientations are relative: flipping all three signs leaves the agreement unchanged, so the
  // test compares signs with each other and not with +1.
  EXPECT_EQ(o[0], o[1]);
  EXPECT_EQ(o[2], -o[0]);
  EXPECT_NE(log.find("\nI_Score="), std::string::npos);
  EXPECT_NE(log.find("\nScore=10000\n"), std::string::npos);
  vfree(o);
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) forward[i][j] = reverse[i][j] = 0;
  testing::internal::CaptureStderr();
  o = SHC(3, reverse, forward);  // nothing to agree with: already best
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "\nI_Score=10000\n\nScore=10000\n");
  vfree(o);
  free_int(forward, -1);
  free_int(reverse, -1);
}

TEST(ProcessEst, OrientsAndClusters) {
  std::mt19937 rng(9);
  // The pieces cover gene positions 0-250, 150-400 and 80-280. So e1 and e3 share 170 letters, e2
  // and e3 share 130, and e1 and e2 share 100, while e4 comes from an unrelated sequence.
  std::string gene = random_dna(rng, 400), other = random_dna(rng, 200);
  Sequence *S = zvt::make_seq({{"e1", gene.substr(0, 250)},
                               {"e2", gene.substr(150, 250)},
                               {"e3", reverse_complement(gene.substr(80, 200))},
                               {"e4", other}});
  std::vector<int> cluster(4);
  addrandinit(1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(process_est_sequence(S, cluster.data()), 2);
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(cluster, std::vector<int>({0, 0, 0, 1}));
  EXPECT_NE(log.find("THERE are 2 Independant Cluster(s) in your sequences\ne1 e"), std::string::npos) << log;
  // the three pieces of the gene now read in one orientation
  EXPECT_GE(get_best_match(S->seq[0], S->seq[2]), 170);
  EXPECT_GE(get_best_match(S->seq[1], S->seq[2]), 100);
  // Either e3 is turned, or e1 and e2 are, since both choices agree equally well; this gives one
  // or two "i_" names.
  int reversed = 0;
  for (int i = 0; i < 3; i++) reversed += S->name[i][0] == 'i' && S->name[i][1] == '_';
  EXPECT_TRUE(reversed == 1 || reversed == 2);
  // Undoing the reversal where the name shows one must give back the input, whichever way the
  // search went.
  std::string stored = S->name[2][0] == 'i' ? reverse_complement(S->seq[2]) : S->seq[2];
  EXPECT_EQ(stored, reverse_complement(gene.substr(80, 200)));
  free_sequence(S, -1);
}

}  // namespace
