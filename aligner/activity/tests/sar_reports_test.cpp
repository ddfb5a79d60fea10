// Activity (SAR) analyses that print reports: column scores and the simple
// predictor, the similarity predictors and position weights, the filtered
// nearest-neighbour predictor and the window and combination scans.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "activity/sar_columns.h"
#include "activity/sar_inputs.h"
#include "activity/sar_neighbours.h"
#include "activity/sar_scan.h"
#include "activity/sar_simpred.h"
#include "base/tests/private_dir.h"
#include "records/alignment.h"
#include "records/tests/test_util.h"

using zvt::slurp;

namespace {

Alignment *aln(const std::vector<std::pair<std::string, std::string>> &rows)
{
  std::vector<std::string> names, seqs;
  for (auto &r : rows) names.push_back(r.first), seqs.push_back(r.second);
  return sar_rows2aln((int)rows.size(), names.data(), seqs.data());
}

std::string temp_file(const std::string &name, const std::string &text)
{
  std::string path = private_test_path(name);
  std::ofstream(path) << text;
  return path;
}

// Runs a report that ends the run, in a child whose standard output goes to
// a file; returns that output. fresh: the child is a new process, without
// the tables that earlier calls of this one left.
std::string run_ending(const std::string &name, int status, const std::function<void()> &report, bool fresh = false)
{
  if (fresh) GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::string path = private_test_path(name + ".out");
  EXPECT_EXIT(
      {
        if (!freopen(path.c_str(), "w", stdout)) abort();
        report();
      },
      testing::ExitedWithCode(status), "");
  return slurp(path);
}

TEST(SarColumns, ColumnScoresOfEveryMethod)
{
  const char *act = "IIOOOO";
  int best = 'x';
  EXPECT_NEAR(sar_vs_seq3(act, "KKRRRR", 0, nullptr, &best), std::log(15.0), 1e-5);
  EXPECT_NEAR(sar_vs_seq5(act, "KKRRRR", 0, nullptr, &best), std::log(15.0), 1e-5);
  EXPECT_EQ(sar_vs_seq5(act, "KKRRKR", 0, nullptr, &best), 0);
  EXPECT_EQ(best, 'x');  // methods 2 to 5 leave the best residue alone
  EXPECT_NEAR(sar_vs_iseq1(act, seq2iseq("KKRRRR"), 0, nullptr, &best), std::log(15.0), 1e-5);
  EXPECT_EQ(best, 'K');
  EXPECT_EQ(sar_vs_iseq4("IIOOO", seq2iseq("KKKRR"), 0, nullptr, &best), 66);
  EXPECT_EQ(sar_vs_iseq4("IIII", seq2iseq("KKKK"), 0, nullptr, &best), 0);  // no inactive place
  // any gap scores 0 whatever the method
  EXPECT_EQ(sar_vs_seq3(act, "KK-RRR", 0, nullptr, &best), 0);
  EXPECT_EQ(sar_vs_seq5(act, "KK-RRR", 0, nullptr, &best), 0);
  EXPECT_EQ(sar_vs_iseq1(act, seq2iseq("KK-RRR"), 0, nullptr, &best), 0);
  EXPECT_EQ(sar_vs_iseq4(act, seq2iseq("KK-RRR"), 0, nullptr, &best), 0);
  EXPECT_EQ(sar_vs_seq2(act, "KK-RRR", 0, nullptr, &best), 0);
  EXPECT_EQ(pair_seq2seq("A-", "CD"), (std::vector<int>{256 * 'A' + 'C', -1}));
}

TEST(SarColumns, IdentityWeightedScoreFindsTheActiveLetter)
{
  Alignment *A = aln({{"a", "K"}, {"b", "K"}, {"c", "R"}, {"d", "R"}});
  int s[4][4] = {{100, 90, 10, 10}, {90, 100, 10, 10}, {10, 10, 100, 90}, {10, 10, 90, 100}};
  int *rows[4] = {s[0], s[1], s[2], s[3]};
  int best = 0;
  EXPECT_GT(sar_vs_seq2("IIOO", "KKRR", 0, rows, &best), 0);
  free_aln(A);
}

TEST(SarColumns, SimplePredictionOfTargets)
{
  // rows 0-3 are the references of the matrix, rows 4-5 the targets
  Alignment *A = aln({{"r1", "AK"}, {"r2", "AK"}, {"r3", "AR"}, {"r4", "AR"}, {"t1", "AK"}, {"t2", "AW"}});
  Alignment *M = aln({{"c1", "IIOO"}});
  std::string out = run_ending(
      "simple_predict", 0,
      [&] {
        simple_sar_predict(A, M, nullptr);
        exit(0);
      },
      true);
  EXPECT_NE(out.find(">t1                        c1                        Pos   1 ZScore  10 Rscore  17 Activity +: 2 -: 0 **\nKKRRKW c1\nIIOO  c1\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find(">t2                        c1                        Pos   1 ZScore  10 Rscore  17 Activity +: 0 -: 0 \n"),
            std::string::npos)
      << out;
  free_aln(A);
  free_aln(M);
}

TEST(SarColumns, ColumnAndPairReports)
{
  Alignment *A = aln({{"r1", "AKL"}, {"r2", "AKM"}, {"r3", "ARL"}, {"r4", "ARM"}});
  Alignment *M = aln({{"c1", "IIOO"}, {"c2", "IOIO"}});
  std::string out = run_ending(
      "column_report", 0,
      [&] {
        display_simple_sar_analyze_col(A, M, "_METHOD_5");
        exit(0);
      },
      true);
  EXPECT_NE(out.find("SEQ     2"), std::string::npos) << out;
  EXPECT_NE(out.find("KKRR                   c1 0 |\nCOM     2"), std::string::npos) << out;
  EXPECT_NE(out.find("\n#MSA >cons\n#MSA A"), std::string::npos) << out;
  testing::internal::CaptureStdout();
  display_simple_sar_analyze_pair_col(A, M, nullptr);
  out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("COMP S:   1   0 IIOO                   c1  2 #\nSEQ1 S:   1   0 AAAA"), std::string::npos) << out;
  std::vector<Sar_pair_entry> list = simple_sar_analyze_pair_col(A, M);
  ASSERT_EQ(list.size(), 7u);  // three pairs for each compound and the end mark
  EXPECT_EQ(list.back().compound, -1);
  for (size_t k = 1; k + 1 < list.size(); k++) EXPECT_LE(list[k - 1].score, list[k].score);
  free_aln(A);
  free_aln(M);
}

// Rows a, b (alike) and c, d (alike), each ending in tail, against one
// compound c1 active on a and b.
struct Four_rows : testing::Test {
  Alignment *A, *M;
  explicit Four_rows(const std::string &tail)
      : A(aln({{"a", "KLVK" + tail}, {"b", "KLVR" + tail}, {"c", "WWWW" + tail}, {"d", "WWWF" + tail}})),
        M(aln({{"c1", "IIOO"}}))
  {
  }
  ~Four_rows() override
  {
    free_aln(A);
    free_aln(M);
  }
};

struct Simpred : Four_rows {
  Simpred() : Four_rows("") {}
};

TEST_F(Simpred, PairsOfSimilarRows)
{
  std::string out = run_ending("simpred", 1, [&] { sar2simpred(A, M, "all", "c1", 70, 0); });
  EXPECT_EQ(out, "\n             c1 N11     1 SP 0.20  N11     1 SP 1.00 SN 1.00 SIM 75.00");
}

TEST_F(Simpred, ReferencesPredictTheOtherRows)
{
  std::string out = run_ending("simpred2", 0, [&] { sar2simpred2(A, M, "a", "all", "c1", 50); });
  EXPECT_NE(out.find(">b               1 I OVERALL_SIM:75 POSITION_SIM 75\nKLVR\n"), std::string::npos) << out;
  EXPECT_NE(out.find(">c               0 u OVERALL_SIM:0 POSITION_SIM 0\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\nZIuu\n"), std::string::npos) << out;
  // every reference below the limit: undecided
  out = run_ending("simpred2_limit", 0, [&] { sar2simpred2(A, M, "a", "all", "c1", 101); });
  EXPECT_NE(out.find("\nZUuu\n"), std::string::npos) << out;
}

TEST_F(Simpred, PositionWeights)
{
  std::string w = temp_file("sar_weights.txt", "c1 4 5 x k\nc1 1 3 x K\nc2 1 9 x k\n");
  std::string out = run_ending("weight2sar", 0, [&] { weight2sar(A, M, w.c_str(), 0); });
  EXPECT_EQ(out, ">a\nI\n>b\nO\n>c\nO\n>d\nO\n");  // an upper-case residue never matches
  aln2weighted_sar_score(A, M, w.c_str(), "c1");
  EXPECT_STREQ(A->seq_comment[0], "Compound c1              Reactivity I SAR_SCORE     5");
  EXPECT_STREQ(A->seq_comment[3], "Compound c1              Reactivity O SAR_SCORE     0");
  aln2weighted_sar_score(A, nullptr, w.c_str(), "c1");
  EXPECT_STREQ(A->seq_comment[1], "Compound c1              Reactivity U SAR_SCORE     0");
}

struct Neighbours : Four_rows {
  Neighbours() : Four_rows("AAAAAA") {}
};

TEST_F(Neighbours, NearestActiveNeighbour)
{
  std::string out = run_ending("analyze", 0, [&] { sar_analyze(A, M, "_METHOD_1000"); });
  EXPECT_NE(out.find("\n>c1                       a I Compound_Count:2 primary_predictions: 1 Total: 1"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("\n>#Method 0 Compound              c1 sp=1.00 sn=1.00 sn2=1.00"), std::string::npos) << out;
  EXPECT_NE(out.find("\n>#Combined: T=0 Compound           TOTAL sp=1.00"), std::string::npos) << out;
  out = run_ending("analyze0", 0, [&] { sar_analyze(A, M, "_METHOD_0000"); });
  EXPECT_NE(out.find("primary_predictions:  Total: 0"), std::string::npos) << out;
  out = run_ending("analyze_all", 0, [&] { sar_analyze(A, M, "_JACK_1__T1_100__T3_500"); });
  EXPECT_NE(out.find("primary_predictions: 1111 Total: 4"), std::string::npos) << out;
}

TEST_F(Neighbours, TargetsHaveNoTruthAndNoRates)
{
  Alignment *T = aln({{"t", "KLVKAAAAAA"}});
  std::string f = private_test_path("sar_target.fasta");
  std::ofstream(f) << ">t\nKLVKAAAAAA\n";
  std::string out = run_ending("analyze_target", 0, [&] { sar_analyze(A, M, ("_METHOD_1000__TARGET_" + f).c_str()); });
  EXPECT_NE(out.find("\n>c1                       t ? Compound_Count:2 primary_predictions: 1 Total: 1"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("#Method"), std::string::npos) << out;
  std::ofstream(f) << ">t\nKLV\n";
  EXPECT_EXIT(sar_analyze(A, M, ("_TARGET_" + f).c_str()), testing::ExitedWithCode(1),
              "is incompatible with the reference alignment");
  free_aln(T);
}

TEST(SarScan, SingleColumnsAndWindows)
{
  Alignment *A = aln({{"a", "KLV"}, {"b", "KLV"}, {"c", "RLV"}, {"d", "RLV"}});
  Alignment *M = aln({{"a", "I"}, {"b", "I"}, {"c", "O"}, {"d", "O"}});
  std::string out = run_ending("scan_single", 0, [&] { or_scan(A, M, "_MODE_self__NPOS_1"); });
  EXPECT_NE(out.find("\nPARAMETERS: _MODE_self__NPOS_1\n"), std::string::npos);
  EXPECT_NE(out.find("P: 1  S: 1000\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("P: 2  S:"), std::string::npos) << out;  // the last two columns are not scored
  out = run_ending("scan_window", 0,
                   [&] { or_scan(A, M, "_SMODE_scan__SMINW_1__SW_1__SSTART_0__MODE_self__NPOS_1"); });
  EXPECT_NE(out.find("P: 0  I: 0 0 Score:     0 L:  1\nP: 2  I: 1 3"), std::string::npos) << out;
  EXPECT_NE(out.find("P: 2  I: 1 3 Score:  1000 L:  3\n"), std::string::npos) << out;
  free_aln(A);
  free_aln(M);
}

TEST(SarScan, ColumnCombinations)
{
  Alignment *A = aln({{"a", "KL"}, {"b", "KL"}, {"c", "RL"}, {"d", "RL"}});
  Alignment *M = aln({{"a", "IO"}, {"b", "IO"}, {"c", "OO"}, {"d", "OI"}});
  std::string out = run_ending("scan_comp", 0, [&] { or_scan(A, M, "_SMODE_scan_comp__NPOS_2"); });
  EXPECT_NE(out.find("\n>0 PPPP: S: cons SC: 1000 EV: 0 NBest: 1 W: K 1  1 "), std::string::npos) << out;
  EXPECT_NE(out.find("\n>0 PPPP: S: b SC: 1000 EV: 0 NBest: 1 W: K 1  1 "), std::string::npos) << out;
  EXPECT_NE(out.find("\n>TOT_P: 1 4\n>TOT_P: 2 0"), std::string::npos) << out;
  out = run_ending("scan_comp_old", 0, [&] { or_scan(A, M, "_SMODE_scan_comp_old__SW_0__MODE_self__NPOS_1"); });
  EXPECT_NE(out.find("\n>0 PPPP: 1 1 SC: 1000"), std::string::npos) << out;
  EXPECT_NE(out.find("\n>TOT_P: 1 4"), std::string::npos) << out;
  free_aln(A);
  free_aln(M);
}

}  // namespace
