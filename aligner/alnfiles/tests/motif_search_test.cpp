// Activity motif search.
#include "alnfiles/motif_search.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "records/alignment.h"
#include "records/tests/test_util.h"

using namespace zvt;

namespace {

// Column 0 follows the activities of both compounds, column 1 does not.
const Rows kSeqs = {{"s1", "KAW"}, {"s2", "KCW"}, {"s3", "EAW"}, {"s4", "ECW"}};
const Rows kSar = {{"s1", "IO"}, {"s2", "IO"}, {"s3", "OI"}, {"s4", "OI"}};

// A constant with a fraction: the search test expects "Delta= 42", so the printed value drops the
// .7.
double fixed_delta(Alignment *, Alignment *, int *, int) { return 42.7; }

// flags has one entry per column of seqs, and the nonzero ones select the columns the motif is
// built from; c is the compound. The return value is 0 whether or not a motif is printed.
std::string motif_output(const Rows &seqs, const Rows &sar, int *flags, int c)
{
  Alignment *A = make_aln(seqs), *S = make_aln(sar);
  testing::internal::CaptureStdout();
  EXPECT_EQ(sar_aln2motif(A, S, flags, c), 0);
  std::string out = testing::internal::GetCapturedStdout();
  free_aln(A);
  free_aln(S);
  return out;
}

}  // namespace

TEST(MotifSearch, BestMotifOfACompound)
{
  int flags[3] = {1, 0, 0};
  std::string out = motif_output(kSeqs, kSar, flags, 0);
  EXPECT_NE(out.find("\nMotifCompound 0 pred: 1.00 motif: [K]-SCORE: 1"), std::string::npos) << out;
  EXPECT_NE(out.find("s1"), std::string::npos);
  out = motif_output(kSeqs, kSar, flags, 1);
  EXPECT_NE(out.find("\nMotifCompound 1 pred: 1.00 motif: [E]-SCORE: 1"), std::string::npos) << out;
  // a column that does not follow the activities: half right at best
  int both[3] = {0, 1, 0};
  out = motif_output(kSeqs, kSar, both, 0);
  EXPECT_NE(out.find("\nMotifCompound 0 pred: 0.50 motif: [A]-SCORE: 1"), std::string::npos) << out;
  // one row per residue: no candidate scores, the first one ("K") stays
  out = motif_output({{"s1", "KAW"}, {"s2", "KCW"}, {"s3", "KAW"}, {"s4", "KCW"}}, kSar, flags, 0);
  EXPECT_NE(out.find("\nMotifCompound 0 pred: 0.00 motif: [K]-SCORE: 1"), std::string::npos) << out;
}

TEST(MotifSearch, NothingForGapsEmptyGroupsOrNoColumn)
{
  int flags[3] = {1, 0, 0};
  EXPECT_EQ(motif_output({{"s1", "-AW"}, {"s2", "KCW"}, {"s3", "EAW"}, {"s4", "ECW"}}, kSar, flags, 0), "");
  EXPECT_EQ(motif_output(kSeqs, {{"s1", "OO"}, {"s2", "OO"}, {"s3", "OO"}, {"s4", "OO"}}, flags, 0), "");
  int none[3] = {0, 0, 0};
  EXPECT_EQ(motif_output(kSeqs, kSar, none, 0), "");
  Alignment *A = make_aln(kSeqs), *five = make_aln({{"s1", "IOIOI"}, {"s2", "IOIOI"}, {"s3", "OIOIO"}, {"s4", "OIOIO"}});
  EXPECT_EQ(search_best_combo_sar_aln(A, five), 0);
  free_aln(A);
  free_aln(five);
}

TEST(MotifSearchDeathTest, SearchPrintsTheColumnsAndMotifsThenEnds)
{
  Alignment *A = make_aln(kSeqs), *S = make_aln(kSar);
  // This must come before connect_sar_delta, since it expects the exit taken while no delta
  // function is connected.
  EXPECT_EXIT(search_best_combo(A, S), testing::ExitedWithCode(1), "delta score of the activity analyses");
  connect_sar_delta(fixed_delta);
  EXPECT_EXIT(
      {
        dup2(2, 1);
        count_misc(A, S);
      },
      testing::ExitedWithCode(0),
      "\n 1 P: 0 S:[0-9.]+ Delta= 42\nR: [0-9.]+ (.|\n)*MotifCompound 0 pred: 1.00 motif: \\[K\\]-SCORE: 1"
      "(.|\n)*MotifCompound 1 pred: 1.00 motif: \\[E\\]-SCORE: 1");
  // The children exit on their own, but the connection was made in the parent and would otherwise
  // remain for later tests.
  connect_sar_delta(nullptr);
  free_aln(A);
  free_aln(S);
}
