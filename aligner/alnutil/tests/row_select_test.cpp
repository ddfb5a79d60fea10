/*
 * Covers picking rows by pattern, editing fields by pattern, splitting rows into groups of
 * near-identical sequences and writing listed sequences to a FASTA file. The alignment tests start
 * from sample(), built anew for each use, whose third column is a gap in every row, so results
 * also show whether empty columns are removed. Bad arguments end the process, which is why they
 * are checked in death tests that run the call in a child process.
 */
#include "alnutil/row_select.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "alnutil/aln_convert.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/memory.h"
#include "records/sequence.h"
#include "records/tests/test_util.h"

using namespace zvt;
using SV = std::vector<std::string>;

namespace {

Alignment *sample() {
  Alignment *A = make_aln({{"hum_1", "AC-T"}, {"mou_1", "AG-T"}, {"hum_2", "AA-A"}});
  set_text_row(A->seq_comment, 0, "kinase (putative)");
  return A;
}

}  // namespace

TEST(RowSelect, GrepByFieldAndMode) {
  struct Case {
    const char *field, *mode, *pattern;
    SV names;
  } cases[] = {
      {"NAME", "KEEP", "^hum", {"hum_1", "hum_2"}},
      {"NAME", "REMOVE", "^hum", {"mou_1"}},
      {"SEQ", "KEEP", "A[CG]", {"hum_1", "mou_1"}},
      {"COMMENT", "KEEP", "kinase  putative", {"hum_1"}},  // parentheses read as blanks
      {"COMMENT", "REMOVE", "kinase", {"mou_1", "hum_2"}},
  };
  for (const Case &c : cases) {
    Alignment *B = grep_seq(sample(), c.field, c.mode, c.pattern);
    ASSERT_NE(B, nullptr) << c.field << " " << c.pattern;
    EXPECT_EQ(names_of(B), c.names) << c.field << " " << c.pattern;
    EXPECT_EQ(B->len_aln, 3);  // the column of gaps is gone
    free_aln(B);
  }
  // Every name holds an underscore, so no row is left and the result is null, not an empty
  // alignment.
  EXPECT_EQ(grep_seq(sample(), "NAME", "REMOVE", "_"), nullptr);
  Alignment *B = grep_seq(sample(), "NAME", "KEEP", "^hum_1$");
  // Parentheses are read as blanks for matching alone; the comment that comes back still has them.
  EXPECT_STREQ(B->seq_comment[0], "kinase (putative)");
  free_aln(B);
}

TEST(RowSelectDeathTest, BadGrepArguments) {
  EXPECT_EXIT(grep_seq(sample(), "NAME", "MAYBE", "x"), testing::ExitedWithCode(1),
              "ERROR: \\+grep <field> <KEEP\\|REMOVE> <string> \\[FATAL: ZORVAK\\]");
  EXPECT_EXIT(grep_seq(sample(), "ROW", "KEEP", "x"), testing::ExitedWithCode(1),
              "ERROR: \\+grep <NAME\\|COMMENT\\|SEQ> <mode> <string> \\[FATAL: ZORVAK\\]");
  Alignment *A = sample();
  EXPECT_EXIT(seq2id_subset(A, 0, nullptr, "90"), testing::ExitedWithCode(1), "minid<100 Not supported in seq2id_subset");
  free_aln(A);
}

TEST(RowSelect, ModifyFields) {
  Alignment *B = modify_seq(sample(), "NAME", "hum", "human");
  EXPECT_EQ(names_of(B), (SV{"human_1", "mou_1", "human_2"}));
  // Each occurrence is replaced, not just the first: AA-A ends as WWW once its gap column is gone.
  B = modify_seq(B, "SEQ", "A", "W");
  EXPECT_EQ(rows_of(B), (SV{"WCT", "WGT", "WWW"}));
  B = modify_seq(B, "COMMENT", "putative", "sure");
  EXPECT_STREQ(B->seq_comment[0], "kinase (sure)");
  // An unknown field changes nothing here, whereas grep_seq exits on one.
  B = modify_seq(B, "OTHER", "W", "Y");
  EXPECT_EQ(rows_of(B), (SV{"WCT", "WGT", "WWW"}));
  free_aln(B);
}

TEST(RowSelect, IdenticalGroups) {
  Alignment *A = make_aln({{"a", "AAAAAAAAAA"}, {"b", "AAAAACCCCC"}, {"c", "AAAACCCCCC"}, {"d", "AAAAAAAAA"}});
  int n = 0;
  Alignment **g = seq2id_subset(A, 0, &n, "100");
  ASSERT_EQ(n, 3);
  EXPECT_EQ(names_of(g[0]), (SV{"a", "b"}));  // 5 differences
  // c differs from b in a single place, yet b is already in the group of a. Membership is
  // therefore measured against a, the first sequence, where 5 differences pass and 6 do not.
  EXPECT_EQ(names_of(g[1]), (SV{"c"}));       // 6 differences
  EXPECT_EQ(names_of(g[2]), (SV{"d"}));       // other length
  for (int i = 0; i < n; i++) free_aln(g[i]);
  vfree(g);
  free_aln(A);
  A = make_aln({});
  EXPECT_EQ(seq2id_subset(A, 0, &n, "100"), nullptr);
  free_aln(A);
}

TEST(MethodInput, FastaOfListedSequences) {
  Sequence *S = make_seq({{"s0", "AAA"}, {"s1", "CC"}, {"s2", "G"}});
  char path[] = "/tmp/zv_alnutil_fastaXXXXXX";
  // mkstemp creates the file and opens it; the descriptor is closed because the writer is given
  // the path.
  close(mkstemp(path));
  EXPECT_EQ(seq_list2fasta_file(S, nullptr, path, "seq"), 1);
  EXPECT_EQ(slurp(path), ">s0 s0\nAAA\n>s1 s1\nCC\n>s2 s2\nG\n");
  // The first number is the count and the rest are indices, split at blanks or commas: two
  // sequences, 2 and then 0.
  const char *list = "2 2,0";
  EXPECT_EQ(seq_list2fasta_file(S, list, path, "seq"), 1);
  EXPECT_EQ(slurp(path), ">s2 s2\nG\n>s0 s0\nAAA\n");
  EXPECT_STREQ(list, "2 2,0");
  // With this variable set the order of the records is not fixed, so each record is searched for
  // by itself. It is unset right after the call to keep later tests in a fixed order.
  setenv("HoT_4_ZORVAK", "1", 1);
  EXPECT_EQ(seq_list2fasta_file(S, "3 0 1 2", path, "seq"), 1);
  unsetenv("HoT_4_ZORVAK");
  std::string shuffled = slurp(path);
  for (const char *r : {">s0 s0\nAAA\n", ">s1 s1\nCC\n", ">s2 s2\nG\n"}) EXPECT_NE(shuffled.find(r), std::string::npos);
  EXPECT_EQ(seq_list2fasta_file(nullptr, nullptr, path, "seq"), 0);
  free_sequence(S, -1);
  remove(path);
}
