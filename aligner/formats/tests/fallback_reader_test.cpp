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

// EMBL entries are walked as the SwissProt reader walks them: an entry that
// the next ID line or the end of the file cuts short, or whose SQ line is
// missing, ends the run naming the file and the line.
TEST(FallbackReader, CutAndJoinedEmblEntriesAreRefused) {
  const struct {
    const char *file, *text, *message;
  } cases[] = {
      {"joined.embl", "ID   E1 standard;\nSQ   Sequence 4 BP;\n     acgt\nID   E2 standard;\nSQ\n     gg\n//\n",
       "file .*joined.embl line 4: an ID line inside entry E1 \\(line 1\\)"},
      {"cut.embl", "ID   E1 standard;\nSQ\n     acgt\n//\nID   E2 standard;\nSQ\n     gg",
       "file .*cut.embl line 7: the file ends inside entry E2 \\(line 5\\), before its // line"},
      {"nosq.embl", "ID   E1 standard;\nDE   no sequence\n//\n",
       "file .*nosq.embl line 3: entry E1 \\(line 1\\) ends without an SQ line"},
  };
  for (const auto &c : cases)
    EXPECT_EXIT(cw_read_sequences(work_file(c.file, c.text).c_str()), testing::ExitedWithCode(1), c.message)
        << c.file;
}
