// Trimming of sequence sets and k-means splits through files.
#include "alnfiles/set_trim.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "alnutil/aln_similarity.h"
#include "files_env.h"
#include "base/arrays.h"
#include "base/memory.h"
#include "records/sequence.h"
#include "records/tests/test_util.h"

using namespace zvt;

namespace {

// Deterministic pseudo-random residues.
struct Lcg {
  unsigned long long s;
  // Steps the state modulo 2^64, as unsigned overflow wraps, then reduces the high bits to 0..n-1.
  // The shift drops the low bits, which have short periods under a power-of-two modulus. n must be
  // above zero.
  int next(int n)
  {
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    return (int)((s >> 33) % (unsigned long long)n);
  }
};

const char kAa[] = "ACDEFGHIKLMNPQRSTVWY";

// 200 rows of 60 columns: 15 families of 10 close members (about 80 %
// identity within a family) and 50 unrelated rows.
Rows two_hundred_rows()
{
  Lcg g{42};
  Rows rows;
  for (int f = 0; f < 15; f++) {
    std::string root;
    for (int c = 0; c < 60; c++) root += kAa[g.next(20)];
    for (int m = 0; m < 10; m++) {
      // Each column is redrawn with a chance of 2 in 10, and a redraw hits the old residue once in
      // 20. A member thus keeps about 81 % of its root, and two members of a family agree in about
      // 66 % of their columns, still above the 50 % cut of the test.
      std::string r = root;
      for (int c = 0; c < 60; c++)
        if (g.next(10) < 2) r[(size_t)c] = kAa[g.next(20)];
      rows.push_back({"f" + std::to_string(f) + "_" + std::to_string(m), r});
    }
  }
  for (int u = 0; u < 50; u++) {
    std::string r;
    for (int c = 0; c < 60; c++) r += kAa[g.next(20)];
    rows.push_back({"u" + std::to_string(u), r});
  }
  return rows;
}

bool has_name(Alignment *A, const std::string &name)
{
  for (int i = 0; i < A->nseq; i++)
    if (name == A->name[i]) return true;
  return false;
}

}  // namespace

TEST(SimpleTrimseq, FiftyPercentLeavesNoRedundantPair)
{
  Alignment *A = make_aln(two_hundred_rows());
  int **before = fast_aln2sim_mat(A, "idmat");
  Alignment *R = simple_trimseq(A, nullptr, "%50", nullptr, nullptr);
  int **after = fast_aln2sim_mat(R, "idmat");
  for (int i = 0; i < R->nseq; i++)
    for (int j = i + 1; j < R->nseq; j++) EXPECT_LE(after[i][j], 50) << R->name[i] << " " << R->name[j];
  int lonely = 0;
  for (int i = 0; i < A->nseq; i++) {
    bool partner = false;
    for (int j = 0; j < A->nseq; j++) partner = partner || (j != i && before[i][j] > 50);
    // A row with no partner above the cut is redundant to nothing, so it must survive.
    if (partner) continue;
    lonely++;
    EXPECT_TRUE(has_name(R, A->name[i])) << A->name[i];
  }
  // Keeps the loop above from passing with nothing tested: unrelated rows agree in about 5 % of
  // their columns by chance, so most of the 50 should have no partner.
  EXPECT_GE(lonely, 40);
  EXPECT_LT(R->nseq, A->nseq);
  EXPECT_LE(R->nseq, lonely + 30);  // one or two survivors per family
  free_int(before, -1);
  free_int(after, -1);
  free_aln(R);
  free_aln(A);
}

TEST(SimpleTrimseq, CountTargetAndForcedRows)
{
  Rows rows;
  for (int i = 0; i < 20; i++) {
    std::string r = "ACDEFGHIKL";
    // Row i gets its W in column i % 10, so s0 and s10 are identical, while rows with different W
    // columns agree in 8 of 10 places, 80 %.
    r[(size_t)(i % 10)] = 'W';
    rows.push_back({"s" + std::to_string(i), r});
  }
  Alignment *A = make_aln(rows);
  Alignment *R = simple_trimseq(A, nullptr, "_n5", nullptr, nullptr);
  EXPECT_EQ(R->nseq, 5);
  free_aln(R);
  // forced: the rows of the reference, the pattern and the first K
  Alignment *Ref = make_aln({{"s7", "ACDEFGHIKL"}});
  testing::internal::CaptureStderr();
  // s7 comes from Ref, s0 from K1 and s10 to s19 from the pattern, whose anchors leave out s1.
  // That makes 1 + 1 + 10 = 12 forced rows, and the target of 2 doesn't override them.
  R = simple_trimseq(A, Ref, "_n2_K1_P_", "^s1[0-9]$", nullptr);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("FORCED KEEP s7"), std::string::npos);
  EXPECT_NE(err.find("FORCED KEEP s12"), std::string::npos);
  EXPECT_EQ(R->nseq, 12);  // s0, s7, s10..s19: nothing free left to remove
  for (const char *n : {"s0", "s7", "s10", "s19"}) EXPECT_TRUE(has_name(R, n)) << n;
  free_aln(R);
  free_aln(Ref);
  free_aln(A);
  // no pair with a positive identity: nothing removed
  A = make_aln({{"a", "AAAA"}, {"c", "CCCC"}, {"d", "DDDD"}, {"e", "EEEE"}, {"f", "FFFF"}, {"g", "GGGG"}});
  R = simple_trimseq(A, nullptr, "_n2", nullptr, nullptr);
  EXPECT_EQ(R->nseq, 6);
  free_aln(R);
  // the default threshold is 100: nothing removed either
  R = simple_trimseq(A, nullptr, "", nullptr, nullptr);
  EXPECT_EQ(R->nseq, 6);
  free_aln(R);
  free_aln(A);
}

TEST(SimpleTrimseq, EndFilterOutliersAndKmeans)
{
  Alignment *A = make_aln({{"a", "ACDEFGHIKL"}, {"b", "--DEFGHIKL"}, {"c", "ACDEFGHI--"}, {"d", "ACDEFGHIKV"}});
  // b starts with two gaps and c ends with two, so both fall to the end filter.
  Alignment *R = simple_trimseq(A, nullptr, "_F2", nullptr, nullptr);  // frees A
  EXPECT_EQ(names_of(R), (std::vector<std::string>{"a", "d"}));
  free_aln(R);
  // Built anew without a free_aln, since the first call already released the old A.
  A = make_aln({{"a", "ACDEFGHIKL"}, {"b", "ACDEFGHIKV"}, {"c", "ACDEFGHIWW"}, {"z", "WWWWWWWWWW"}});
  testing::internal::CaptureStderr();
  R = simple_trimseq(A, nullptr, "_O30", nullptr, nullptr);
  // z agrees with a and b nowhere and with c in the last two columns: (0 + 0 + 20) / 3 = 6.67,
  // printed as 6 and below the limit of 30. The other three average 56 or more and stay.
  EXPECT_NE(testing::internal::GetCapturedStderr().find("REMOVED OUTLAYER:   6 % avg similarity with remaining sequences [Seq z]"),
            std::string::npos);
  EXPECT_EQ(names_of(R), (std::vector<std::string>{"a", "b", "c"}));
  free_aln(R);
  R = simple_trimseq(A, nullptr, "_kmeans__n2_diaa", nullptr, nullptr);
  EXPECT_EQ(R->nseq, 2);
  EXPECT_TRUE(has_name(R, "z"));
  free_aln(R);
  // EXPECT_EXIT runs the call in a child process, so the exit ends only the child and A can still
  // be used here.
  EXPECT_EXIT(simple_trimseq(A, nullptr, "_kmeans__cov", nullptr, nullptr), testing::ExitedWithCode(1),
              "_kmeans_ does not support coverage");
  EXPECT_EXIT(simple_trimseq(A, nullptr, "_kmeans__O5", nullptr, nullptr), testing::ExitedWithCode(1),
              "_kmeans_ does not support outlayers");
  free_aln(A);
}

TEST(SimpleTrimseq2, SingleLinkageClusters)
{
  int **sim = declare_int(4, 4);
  // Rows 0 and 2 are only 10 alike, but both pass 50 with row 1, which joins all three in one
  // cluster. Row 3 links to nothing and stays alone.
  const int v[4][4] = {{100, 80, 10, 0}, {80, 100, 60, 0}, {10, 60, 100, 0}, {0, 0, 0, 100}};
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) sim[i][j] = v[i][j];
  int **C = simple_trimseq2(4, sim, 50);
  // C[0][0] holds the number of clusters. Each further row starts with the cluster's size,
  // followed by the indices of its members.
  ASSERT_EQ(C[0][0], 2);
  EXPECT_EQ(C[1][0], 3);
  EXPECT_EQ(C[1][1], 1);  // the most connected member first
  EXPECT_EQ(C[2][0], 1);
  EXPECT_EQ(C[2][1], 3);
  free_int(C, -1);
  free_int(sim, -1);
}

TEST(SimFilter, BoundsAroundTheReference)
{
  Alignment *A = make_aln({{"r", "ACDEFGHIKL"}, {"p90", "ACDEFGHIKW"}, {"p50", "ACDEFWWWWW"}, {"p0", "WWWWWWWWWW"}});
  // Without a name the first row, r, is the reference. p90 is 90 % identical to it and exceeds 60,
  // while p50 with 50 and p0 with 0 don't. r isn't dropped for matching itself.
  Alignment *R = sim_filter(A, "_I60", nullptr);
  EXPECT_EQ(names_of(R), (std::vector<std::string>{"r", "p50", "p0"}));
  free_aln(R);
  // Against p90, r has 90 % and p50 has 60 %, as its last W matches too, so both lie within 40 to
  // 95. p0 shares just that last W, 10 %, and is removed.
  R = sim_filter(A, "_i40_I95", "p90");
  EXPECT_EQ(names_of(R), (std::vector<std::string>{"r", "p90", "p50"}));
  free_aln(R);
  R = sim_filter(A, "_seq__I60", nullptr);
  EXPECT_FALSE(has_name(R, "p90"));
  EXPECT_TRUE(has_name(R, "r"));
  free_aln(R);
  EXPECT_EXIT(sim_filter(A, "_I60", "nope"), testing::ExitedWithCode(1), "nope is not a valid sequence");
  free_aln(A);
}

TEST(Seq2filter, PartnersStrictlyBetweenTheBounds)
{
  Sequence *S = make_seq({{"a", "ACDEFGHIKL"}, {"b", "AC-DEFGHIKV"}, {"c", "WWWWWWWWWW"}});
  testing::internal::CaptureStderr();
  // Once the gap in b is dropped, a and b agree in 9 of 10 residues, and 90 lies between 50 and
  // 101. c matches neither and goes.
  Sequence *R = seq2filter(S, 50, 101);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Sim "), std::string::npos);
  ASSERT_NE(R, nullptr);
  ASSERT_EQ(R->nseq, 2);
  EXPECT_STREQ(R->name[1], "b");
  EXPECT_STREQ(R->seq[1], "ACDEFGHIKV");
  free_sequence(R, -1);
  testing::internal::CaptureStderr();
  // No value lies strictly between 100 and 100, so no pair qualifies and the result is null, not
  // an empty set.
  EXPECT_EQ(seq2filter(S, 100, 100), nullptr);
  testing::internal::GetCapturedStderr();
  free_sequence(S, -1);
}

TEST(Trimseq, UpperBoundByDefaultAndSummary)
{
  Rows rows = {{"a", "ACDEFGHIKL"}, {"b", "ACDEFGHIKV"}, {"c", "WWWWWACDEF"}};
  Alignment *A = make_aln(rows);
  Sequence *S = make_seq(rows);
  testing::internal::CaptureStderr();
  // The parameter gives no bound, so the default of 50 applies. a and b are 90 % identical and one
  // of them has to go, while c stays.
  Alignment *R = trimseq(A, S, "s");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(R->nseq, 2);
  EXPECT_NE(err.find("\tUse...........: pairwise_aln\n"), std::string::npos);
  EXPECT_NE(err.find("\tupper_id_bound: 50.00%\n"), std::string::npos);
  EXPECT_NE(err.find("\tnseq_kept.....: 2 (out of 3)\n"), std::string::npos);
  // the removed one is named in the comment of its closest kept row
  bool noted = false;
  for (int i = 0; i < R->nseq; i++) noted = noted || std::string(R->seq_comment[i]).find(" a") != std::string::npos ||
                                             std::string(R->seq_comment[i]).find(" b") != std::string::npos;
  EXPECT_TRUE(noted);
  // R carries a sequence set of its own, apart from S, which is used again below. It goes first
  // because R is needed to reach it.
  free_sequence(R->S, -1);
  free_aln(R);
  // a count target, and a protected name
  R = trimseq(A, S, "n1_K_a:c");
  EXPECT_EQ(R->nseq, 2);
  EXPECT_EQ(names_of(R), (std::vector<std::string>{"a", "c"}));
  free_sequence(R->S, -1);
  free_aln(R);
  free_sequence(S, -1);
  free_aln(A);
}

TEST(MasterTrimseq, CandidatesWithinTheBoundsOfTheMaster)
{
  Rows rows = {{"m", "ACDEFGHIKL"}, {"near", "ACDEFGHIKV"}, {"far", "WWWWWACDEF"}, {"mid", "ACDEFWWWWW"}};
  Alignment *A = make_aln(rows);
  Sequence *S = make_seq(rows);
  // #1 picks the master by position, counted from one, here m. Measured against m, near has 90 %,
  // far has 0 and mid has exactly 50, which the bound still admits.
  Alignment *R = master_trimseq(A, S, "aln_K_#1");
  EXPECT_EQ(names_of(R), (std::vector<std::string>{"m", "far", "mid"}));  // near is above 50 %
  free_sequence(R->S, -1);
  free_aln(R);
  R = master_trimseq(A, S, "aln");  // no master: nothing removed
  EXPECT_EQ(R->nseq, 4);
  free_sequence(R->S, -1);
  free_aln(R);
  free_sequence(S, -1);
  free_aln(A);
}

TEST(Trimseq, ReportsOfBothTrimmers)
{
  Rows rows = {{"m", "ACDEFGHIKL"}, {"near", "ACDEFGHIKV"}, {"far", "WWWWWACDEF"}};
  // Each case lists texts that must appear on stderr and stdout. An empty in_err also demands that
  // no summary is printed, and neighbours says whether the closest-neighbour list must be present
  // or absent.
  struct {
    bool master;
    const char *param;
    std::vector<std::string> in_err, in_out;
    bool neighbours;
  } cases[] = {
      // bounds above 100 are hundredths, each on its own for trimseq
      {false, "L4550_U9000_s", {"\nTRIM seq Informations:\n", "\tlower_id_bound: 45.50%\n", "upper_id_bound: 90.00%\n"}, {}, false},
      // master_trimseq scales both bounds by the upper one
      {true, "aln_L10_U9000_s_K_#1", {"\nTRIM Informations:\n", "\tlower_id_bound: 0.10%\n", "upper_id_bound: 90.00%\n"}, {}, false},
      {true, "aln_U40_s_K_#1", {"\tlower_id_bound: -1.00%\n", "\tnseq_kept.....: 2 (out of 3)\n"}, {}, false},
      {false, "p_t", {}, {"\nSIMILARITY MATRIX\n", "List of sequences with their closest removed neighbors"}, true},
      {true, "p_t_K_#1", {}, {"\nSIMILARITY MATRIX\n"}, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.param);
    Alignment *A = make_aln(rows);
    Sequence *S = make_seq(rows);
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    Alignment *R = c.master ? master_trimseq(A, S, c.param) : trimseq(A, S, c.param);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    for (const std::string &t : c.in_err) EXPECT_NE(err.find(t), std::string::npos) << err;
    for (const std::string &t : c.in_out) EXPECT_NE(out.find(t), std::string::npos) << out;
    EXPECT_EQ(out.find("closest removed neighbors") != std::string::npos, c.neighbours) << out;
    if (c.in_err.empty()) {
      EXPECT_EQ(err.find("Informations"), std::string::npos) << err;
    }
    free_sequence(R->S, -1);
    free_aln(R);
    free_sequence(S, -1);
    free_aln(A);
  }
}

TEST(Seq2subseq1, GreedyDiverseSelection)
{
  // a and d are identical, so each has 100, 90 and 0 % with the other rows, while b has 90, 90 and
  // 0. The tie goes to a as the earlier row.
  Rows rows = {{"a", "ACDEFGHIKL"}, {"b", "ACDEFGHIKV"}, {"c", "WWWWWWWWWW"}, {"d", "ACDEFGHIKL"}};
  Alignment *A = make_aln(rows);
  Sequence *S = make_seq(rows);
  struct {
    int max_percent, max_n;
    size_t kept;
  } cases[] = {{0, 0, 4}, {0, 2, 2}, {0, 1, 1}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.max_n);
    testing::internal::CaptureStderr();
    Alignment *R = seq2subseq1(A, S, 0, c.max_percent, c.max_n, nullptr, "pwsim");
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ((size_t)R->nseq, c.kept) << err;
    EXPECT_NE(err.find("\nTRIM:\n\n1-Chosen Sequences\n"), std::string::npos) << err;
    EXPECT_NE(err.find("\tn_seq.........: " + std::to_string(c.kept) + "\n"), std::string::npos) << err;
    // the start is the first row closest to all; next the farthest row once
    // distances are weighted by mean identity, which keeps the unrelated one
    // (mean identity about 0) last
    EXPECT_STREQ(R->name[0], "a");
    if (c.kept >= 2) {
      EXPECT_STREQ(R->name[1], "b");
      EXPECT_NE(err.find("\tADD b (set score: "), std::string::npos) << err;
    }
    free_sequence(R->S, -1);
    free_aln(R);
  }
  free_sequence(S, -1);
  free_aln(A);
}

TEST(KmeansSubset, SplitsIntoClusterAlignments)
{
  Alignment *A = make_aln({{"a1", "AAAAAAAAAACCCCCCCCCC"}, {"w1", "WWWWWWWWWWYYYYYYYYYY"},
                           {"a2", "AAAAAAAAAACCCCCCCCCA"}, {"w2", "WWWWWWWWWWYYYYYYYYYW"}});
  int count = 0;
  // The second argument limits the rows per group: all four fit into one group of 4, so nothing is
  // split.
  Alignment **one = seq2kmeans_subset(A, 4, &count, "diaa");
  EXPECT_EQ(count, 1);
  EXPECT_EQ(one[0], A);
  // Only the array is released, as its one entry is A itself, which the next call still needs.
  vfree(one);
  Alignment **two = seq2kmeans_subset(A, 2, &count, "diaa");
  ASSERT_EQ(count, 2);
  int total = 0;
  for (int c = 0; c < count; c++) {
    ASSERT_NE(two[c], nullptr);
    total += two[c]->nseq;
    EXPECT_EQ(two[c]->nseq, 2);
    EXPECT_EQ(two[c]->name[0][0], two[c]->name[1][0]);  // one family each
    // free_aln hands back the alignment's sequence set, so the nested call releases both.
    free_sequence(free_aln(two[c]), -1);
  }
  EXPECT_EQ(total, 4);
  vfree(two);
  free_aln(A);
}

TEST(KmeansSubsetDeathTest, ClusterFilesEndTheRun)
{
  Alignment *A = make_aln({{"a1", "AAAAAAAAAA-CCCCCCCCCC"}, {"w1", "WWWWWWWWWWYYYYYYYYYY-"},
                           {"a2", "AAAAAAAAAACCCCCCCCCA-"}});
  const std::string stem = run_folder() + "work_km";
  // km_seq ends the process with status 0, so it runs in a child. The files it wrote outlast the
  // child and are read below.
  EXPECT_EXIT(km_seq(A, 2, "diaa", stem.c_str()), testing::ExitedWithCode(0), "Group 1: [12] seq ---> ");
  std::string one = slurp(stem + ".cluster_1.fasta"), two = slurp(stem + ".cluster_2.fasta");
  // Each record is 4 characters of name line, 20 residues without the gap and a newline, 25 in
  // all, so three come to 75. Adding up both files leaves open which cluster gets number 1.
  EXPECT_EQ(one.size() + two.size(), std::string(">a1\nAAAAAAAAAACCCCCCCCCC\n").size() * 3);
  EXPECT_NE((one + two).find(">w1\nWWWWWWWWWWYYYYYYYYYY\n"), std::string::npos);
  free_aln(A);
}
