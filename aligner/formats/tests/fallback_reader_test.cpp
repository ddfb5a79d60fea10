#include <gtest/gtest.h>

#include <string>

#include "readers_env.h"
#include "formats/fallback_reader.h"
#include "records/sequence.h"

namespace {

struct Expected {
  const char *file;
  std::vector<std::pair<std::string, std::string>> records;
};

}  // namespace

TEST(FallbackReader, Layouts) {
  const Expected cases[] = {
      {"fallback/good.1", {{"E1", "mkvl"}, {"E2", "aa"}, {"E3", "w"}}},  // EMBL; digits, J and O dropped
      {"fallback/good.2", {{"s1", "ac-gt"}, {"s2", "acxg-"}}},            // PileUp: '.' gap, '*' X
      {"fallback/good.3", {{"row1", "acde"}, {"row2", "ac-e"}}},         // Clustal: 15th column on
      {"fallback/good.5", {{"DD231055", "acgtacgt"}, {"P1_HUMAN", "mkv"}}},  // an EMBL name loses its ';'
      {"pir/good.1", {{"ABC", "mkv"}, {"DEF", "m-k"}}},
      {"fasta/good.1", {{"seq1_", "acgtac"}, {"a_b_", "mkv"}, {"s3_", ""}}},
  };
  for (const Expected &c : cases) {
    Sequence *S = cw_read_sequences(fixture(c.file).c_str());
    ASSERT_NE(S, nullptr) << c.file;
    ASSERT_EQ(S->nseq, (int)c.records.size()) << c.file;
    for (size_t k = 0; k < c.records.size(); k++) {
      EXPECT_EQ(S->name[k], c.records[k].first) << c.file;
      EXPECT_EQ(S->seq[k], c.records[k].second) << c.file;
    }
    free_sequence(S, -1);
  }
}

TEST(FallbackReader, UnknownLayoutDuplicatesAndLongSequences) {
  Sequence *S = cw_read_sequences(fixture("fallback/bad.1").c_str());
  EXPECT_EQ(S->nseq, 0);
  free_sequence(S, -1);
  testing::internal::CaptureStderr();
  S = cw_read_sequences(work_file("dup.fa", ">x\nAC\n>x\nGT\n").c_str());
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Multiple sequences found with same name"), std::string::npos);
  EXPECT_EQ(S->nseq, 0);
  free_sequence(S, -1);
  testing::internal::CaptureStderr();
  S = cw_read_sequences(work_file("long.fa", ">x\n" + std::string(10005, 'A') + "\n").c_str());
  EXPECT_NE(testing::internal::GetCapturedStderr().find("WARNING: Sequence x truncated to 10000 residues"),
            std::string::npos);
  ASSERT_EQ(S->nseq, 1);
  EXPECT_EQ(S->len[0], 10000);
  free_sequence(S, -1);
}
