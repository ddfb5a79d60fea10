#include "alnfiles/weight_program.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "files_env.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "records/sequence.h"
#include "records/tests/test_util.h"

using namespace zvt;

namespace {

// The stand-in program first on the PATH, no SEQ2MSA_WEIGHT setting.
class WeightProgram : public testing::Test {
 protected:
  void SetUp() override {
    // Copied into a string, since the pointer from getenv may not survive the setenv below.
    old_path_ = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", (weights_fixture_dir() + ":" + old_path_).c_str(), 1);
    unsetenv("SEQ2MSA_WEIGHT");
  }
  void TearDown() override {
    setenv("PATH", old_path_.c_str(), 1);
    unsetenv("SEQ2MSA_WEIGHT");
    unsetenv("ZV_TEST_WEIGHTER");
  }
  std::string old_path_;
};

using WeightProgramDeathTest = WeightProgram;

std::vector<std::vector<float>> table_of(float **t, int rows) {
  std::vector<std::vector<float>> v;
  for (int i = 0; i < rows; i++) v.push_back({t[i][0], t[i][1]});
  return v;
}

// Three weights and the spare row: get_weight allocates nseq + 1 rows, and the last one stays 0.
const std::vector<std::vector<float>> kExpected = {{0, 0.5f}, {1, 1}, {2, 1.5f}, {0, 0}};

}  // namespace

TEST_F(WeightProgram, AlignmentAndSequencesGoToTheProgram) {
  Alignment *A = make_aln({{"a", "AC-D"}, {"b", "ACED"}, {"c", "A--D"}});
  float **W = get_weight(A, nullptr, "msa");
  EXPECT_EQ(table_of(W, 4), kExpected);
  free_float(W, -1);
  Sequence *S = make_seq({{"a", "ACD"}, {"b", "ACED"}, {"c", "AD"}});
  W = get_weight(nullptr, S, nullptr);
  EXPECT_EQ(table_of(W, 4), kExpected);
  free_float(W, -1);
  // The program named by the setting, and by a mode naming a variable.
  setenv("SEQ2MSA_WEIGHT", (weights_fixture_dir() + "/seq2msa_weight").c_str(), 1);
  // With the fixture folder off the PATH, the full path in the setting has to lead to the program.
  setenv("PATH", "/usr/bin:/bin", 1);
  W = get_weight(A, S, "");
  EXPECT_EQ(table_of(W, 4), kExpected);
  free_float(W, -1);
  setenv("ZV_TEST_WEIGHTER", (weights_fixture_dir() + "/seq2msa_weight").c_str(), 1);
  W = get_weight(A, S, "ZV_TEST_WEIGHTER");
  EXPECT_EQ(table_of(W, 4), kExpected);
  free_float(W, -1);
  free_sequence(S, -1);
  free_aln(A);
}

TEST_F(WeightProgram, PercentDistanceModes) {
  Alignment *A = make_aln({{"a", "ACDE"}, {"b", "ACDK"}});
  float **W = get_weight(A, nullptr, "pwsim");
  // One of the four columns differs, so the distance is 25 percent.
  EXPECT_FLOAT_EQ(W[0][1], 25);
  free_float(W, -1);
  free_aln(A);
}

TEST_F(WeightProgramDeathTest, ProgramsThatCannotGiveWeights) {
  Alignment *A = make_aln({{"a", "AC"}, {"b", "AD"}});
  // EXPECT_EXIT runs the call in a child process, so the exit leaves this test running.
  EXPECT_EXIT(get_weight(A, nullptr, "ZV_TEST_UNSET_WEIGHTER"), testing::ExitedWithCode(1),
              "ZV_TEST_UNSET_WEIGHTER is not a valid mode for weight computation");
  setenv("PATH", "/usr/bin:/bin", 1);
  EXPECT_EXIT(get_weight(A, nullptr, "msa"), testing::ExitedWithCode(1),
              "weighting program seq2msa_weight could not be found");
  setenv("SEQ2MSA_WEIGHT", "/no/such/folder/weigher", 1);
  EXPECT_EXIT(get_weight(A, nullptr, "msa"), testing::ExitedWithCode(1), "could not be found");
  setenv("ZV_TEST_WEIGHTER", "/bin/false", 1);
  EXPECT_EXIT(get_weight(A, nullptr, "ZV_TEST_WEIGHTER"), testing::ExitedWithCode(1),
              "program /bin/false failed \\(status 1\\)");
  // This program ends with status 0 but writes nothing, so the check for the output file has to
  // stop the run.
  setenv("ZV_TEST_WEIGHTER", "/bin/true", 1);
  EXPECT_EXIT(get_weight(A, nullptr, "ZV_TEST_WEIGHTER"), testing::ExitedWithCode(1), "wrote no weights");
  free_aln(A);
}
