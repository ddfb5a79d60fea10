#include "alnutil/seq_sets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "alnutil/templates.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/memory.h"
#include "records/sequence.h"
#include "records/small_records.h"
#include "records/tests/test_util.h"

using namespace zvt;

namespace {

std::vector<std::string> seqs_of(Sequence *S) {
  std::vector<std::string> v;
  for (int i = 0; i < S->nseq; i++) v.push_back(std::string(S->name[i]) + ":" + S->seq[i]);
  return v;
}

}  // namespace

TEST(SeqSets, FromStrings) {
  char a[] = "AC-D", b[] = "K.LMN", na[] = "a", nb[] = "b";
  char *seqs[] = {a, b}, *names[] = {na, nb};
  Sequence *S = fill_sequence_struc(2, seqs, names, nullptr);
  EXPECT_EQ(seqs_of(S), (std::vector<std::string>{"a:ACD", "b:KLMN"}));
  EXPECT_EQ(S->len[1], 4);
  EXPECT_EQ(S->genomic_info, nullptr);
  free_sequence(S, -1);
  EXPECT_EQ(fill_sequence_struc(0, seqs, names, nullptr), nullptr);
  Genomic_info info[1] = {};
  char seg[] = "chr1";
  info[0].seg_name = seg;
  info[0].start = 5;
  S = fill_sequence_struc(1, seqs, names, info);
  EXPECT_STREQ(S->genomic_info[0].seg_name, "chr1");
  EXPECT_NE(S->genomic_info[0].seg_name, seg);
  EXPECT_EQ(S->genomic_info[0].start, 5);
  vfree(S->genomic_info[0].seg_name);  // free_sequence leaves the genomic records
  vfree(S->genomic_info);
  free_sequence(S, -1);
}

TEST(SeqSets, MergeKeepsOneCopyAndReconcilesNamesakes) {
  Sequence *to = make_seq({{"a", "ACDEFG"}, {"b", "KLMN"}});
  Sequence *from = make_seq({{"b", "klmn"}, {"c", "WWW"}, {"a", "ACDEF"}});
  to = merge_seq(from, to);
  // b differs only in case, a is a prefix of its namesake: both unchanged.
  EXPECT_EQ(seqs_of(to), (std::vector<std::string>{"a:ACDEFG", "b:KLMN", "c:WWW"}));
  Sequence *longer = make_seq({{"b", "QKLMNR"}});
  testing::internal::CaptureStderr();
  to = add_sequence(longer, to, 0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_STREQ(to->seq[1], "QKLMNR");  // the consensus of KLMN and QKLMNR
  EXPECT_EQ(to->len[1], 6);
  EXPECT_NE(err.find("DISCREPANCY:b"), std::string::npos);
  free_sequence(longer, -1);
  free_sequence(from, -1);
  free_sequence(to, -1);
}

TEST(SeqSets, MembersOfProfilesAreNotAddedTwice) {
  Sequence *to = make_seq({{"prf", "ACD"}});
  X_template *X = fill_X_template("prf", "p.aln", "_R_");
  X->R = make_aln({{"m1", "ACD"}, {"m2", "ACE"}});
  set_seq_template(to, 0, X);
  Sequence *from = make_seq({{"m2", "ACE"}, {"x", "KKK"}});
  to = merge_seq(from, to);
  EXPECT_EQ(to->nseq, 2);
  int **index = index_seq_name(from, to);
  EXPECT_EQ(ints(index[0], 2), (std::vector<int>{0, 1}));  // m2: row 1 of prf's profile
  EXPECT_EQ(ints(index[1], 2), (std::vector<int>{1, -1}));
  int **res = index_seq_res(from, to, index);
  EXPECT_EQ(ints(res[0], 3), (std::vector<int>{0, 1, 2}));
  free_int(res, -1);
  free_int(index, -1);
  free_seq_templates(to);
  free_sequence(from, -1);
  free_sequence(to, -1);
}

TEST(SeqSetsDeathTest, UnreconcilableOrDuplicatedNames) {
  Sequence *to = make_seq({{"a", "ACDEF"}});
  Sequence *from = make_seq({{"a", "ACWEF"}});
  EXPECT_EXIT(add_sequence(from, to, 0), testing::ExitedWithCode(1), "IMPOSSIBLE TO RECONCILIATE");
  Sequence *dup = make_seq({{"x", "A"}, {"x", "C"}});
  EXPECT_EXIT(merge_seq(dup, to), testing::ExitedWithCode(1), "x is duplicated in file");
  free_sequence(dup, -1);
  free_sequence(from, -1);
  free_sequence(to, -1);
}
