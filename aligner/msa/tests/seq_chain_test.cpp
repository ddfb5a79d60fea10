// Intermediate sequence chains: depth-first chains under a similarity
// floor with their report, the depth limit and the step budget, and the
// rows kept for the sequences of interest in the large set's order.
#include "msa/seq_chain.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/alignment.h"
#include "base/arrays.h"
#include "base/memory.h"
#include "records/tests/test_util.h"

namespace {

std::vector<std::string> names_of(const Alignment *A) {
  std::vector<std::string> v;
  for (int i = 0; i < A->nseq; i++) v.push_back(A->name[i]);
  return v;
}

TEST(SeqChain, ChainReportAndDepthLimit) {
  Alignment *A = zvt::make_aln({{"s", "A"}, {"m1", "A"}, {"m2", "A"}, {"t", "A"}, {"x", "A"}});
  int **sim = declare_int(5, 5);
  const int steps[][3] = {{0, 1, 80}, {1, 2, 80}, {2, 3, 80}, {0, 3, 10}, {0, 4, 70}, {4, 3, 70}};
  for (const auto &e : steps) sim[e[0]][e[1]] = sim[e[1]][e[0]] = e[2];
  testing::internal::CaptureStderr();
  int *marks = aln2seq_chain(A, sim, 0, 3, 75, 20);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "#s t N: 4 Lower: 75 Sim: 10 DELTA: 65\n#s -->80 -->m1 -->80 -->m2 -->80 -->t\n");
  ASSERT_NE(marks, nullptr);
  EXPECT_EQ(std::vector<int>(marks, marks + 5), (std::vector<int>{1, 2, 3, 4, 0}));
  vfree(marks);
  // two steps deep is not enough at 75; at 70 the short way through x is found
  testing::internal::CaptureStderr();
  EXPECT_EQ(aln2seq_chain(A, sim, 0, 3, 75, 2), nullptr);
  marks = aln2seq_chain(A, sim, 0, 3, 70, 2);
  testing::internal::GetCapturedStderr();
  ASSERT_NE(marks, nullptr);
  EXPECT_EQ(marks[4], 2);
  vfree(marks);
  free_int(sim, -1);
  free_aln(A);
}

TEST(SeqChain, ExhaustedBudgetFailsTheSearch) {
  // 40 rows all 50 % alike and a target like none of them: without the
  // budget the depth-first search would walk every path of 20 steps.
  const int n = 41;
  zvt::Rows rows;
  for (int i = 0; i < n; i++) rows.emplace_back("r" + std::to_string(i), "A");
  Alignment *A = zvt::make_aln(rows);
  int **sim = declare_int(n, n);
  for (int i = 0; i < n - 1; i++)
    for (int j = 0; j < n - 1; j++) sim[i][j] = 50;
  EXPECT_EQ(aln2seq_chain(A, sim, 0, n - 1, 50, 20), nullptr);
  free_int(sim, -1);
  free_aln(A);
}

TEST(SeqChain, KeptRowsFollowTheLargeSet) {
  const std::string a(20, 'A'), w(20, 'W');
  Alignment *large = zvt::make_aln({{"end", w},
                                    {"other", std::string(20, 'K')},
                                    {"mid", a.substr(0, 10) + w.substr(0, 10)},
                                    {"start", a}});
  Alignment *interest = zvt::make_aln({{"start", "A"}, {"absent", "A"}, {"end", "W"}});
  testing::internal::CaptureStderr();
  Alignment *R = seq2seq_chain(large, interest, nullptr);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(names_of(R), (std::vector<std::string>{"end", "mid", "start"})) << err;
  EXPECT_NE(err.find("#start end N: 3"), std::string::npos) << err;
  free_aln(R);
  free_aln(interest);

  free_aln(large);

  // a pair already alike keeps no intermediate
  Alignment *set = zvt::make_aln({{"twin", a}, {"half", a.substr(0, 10) + w.substr(0, 10)}, {"start", a}});
  Alignment *close = zvt::make_aln({{"start", "A"}, {"twin", "A"}});
  testing::internal::CaptureStderr();
  R = seq2seq_chain(set, close, nullptr);
  const std::string report = testing::internal::GetCapturedStderr();
  EXPECT_NE(report.find("#start twin N: 2 Lower: 90"), std::string::npos) << report;
  EXPECT_EQ(names_of(R), (std::vector<std::string>{"twin", "start"}));
  free_aln(R);
  free_aln(close);
  free_aln(set);
}

}  // namespace
