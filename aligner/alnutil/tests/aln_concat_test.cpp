/*
 * Checks how alignments are joined by row index, by name and by species, how columns are inserted,
 * moved, dropped and padded, and how annotation rows are merged or laid out. The tests build small
 * records with make_aln or make_seq, run the operation and compare names_of and rows_of with
 * literal rows. Many operations edit their first argument in place, so later steps in a test start
 * from the result of earlier ones. The fatal cases run under EXPECT_EXIT in a child process, which
 * leaves the parent's records intact for the frees that follow.
 */
#include "alnutil/aln_concat.h"

#include <gtest/gtest.h>

#include <string>

#include "records/alignment.h"
#include "base/arrays.h"
#include "base/memory.h"
#include "records/sequence.h"
#include "records/small_records.h"
#include "records/tests/test_util.h"

using namespace zvt;
using SV = std::vector<std::string>;

TEST(Concat, StackAndCatByIndex) {
  Alignment *A = make_aln({{"a", "AC"}, {"b", "GT"}});
  Alignment *B = make_aln({{"c", "TTTT"}});
  B->order[0][1] = 3;
  B->score_aln = 5;
  A->score_aln = 2;
  // Rows are appended without padding, so "AC" stays two long while len_aln rises to 4, the longer
  // of the two. The scores add up, 2 + 5 = 7, and the offset 3 of row c travels with it.
  stack_aln(A, B);
  EXPECT_EQ(names_of(A), (SV{"a", "b", "c"}));
  EXPECT_EQ(rows_of(A), (SV{"AC", "GT", "TTTT"}));
  EXPECT_EQ(A->len_aln, 4);
  EXPECT_EQ(A->order[2][1], 3);
  EXPECT_EQ(A->score_aln, 7);
  EXPECT_EQ(stack_aln(A, nullptr), A);
  // The other argument itself is returned, not a copy, so B is still freed just once.
  EXPECT_EQ(stack_aln(nullptr, B), B);
  free_aln(B);
  free_aln(A);
  A = make_aln({{"a", "AC"}, {"b", "GT"}});
  B = make_aln({{"x", "WWW"}, {"y", "---"}});
  // Rows are paired by index and the names play no part: a takes the text of x. The length becomes
  // 2 + 3 = 5.
  aln_cat(A, B);
  EXPECT_EQ(rows_of(A), (SV{"ACWWW", "GT---"}));
  EXPECT_EQ(A->len_aln, 5);
  Alignment *C = make_aln({{"x", "W"}});
  EXPECT_EXIT(aln_cat(A, C), testing::ExitedWithCode(1), "ERROR IN ALN CAT: DIFFERENT NSEQ");
  free_aln(C);
  free_aln(B);
  free_aln(A);
}

TEST(Concat, ByName) {
  Alignment *A = make_aln({{"a", "AA"}, {"b", "BB"}});
  Alignment *B = make_aln({{"b", "bbb"}, {"c", "ccc"}});
  // The result has every name of either side once. A row missing on one side gets gaps as wide as
  // that side: three for a, two for c.
  Alignment *C = concatenate_aln(A, B, nullptr);
  EXPECT_EQ(names_of(C), (SV{"a", "b", "c"}));
  EXPECT_EQ(rows_of(C), (SV{"AA---", "BBbbb", "--ccc"}));
  EXPECT_EQ(C->len_aln, 5);
  free_aln(C);
  free_aln(B);
  free_aln(A);
}

TEST(Concat, Orthologous) {
  Alignment *A = make_aln({{"hum_k1", "AC"}, {"mou_k1", "GT"}, {"hum_k2", "WW"}, {"nounderscore", "YY"}});
  Sequence *set = make_seq({{"hum", ""}, {"mou", ""}});
  set->weights = declare_weights(2);
  set->weights->seq_weight[0] = 0.25f;
  set->weights->seq_weight[1] = 2.0f;
  testing::internal::CaptureStderr();
  // Names split at the underscore into species and gene: each gene becomes a row and each species
  // of the set a block of columns. Gene k2 has no mou row, so its second block is gaps.
  Alignment *C = orthologous_concatenate_aln(A, set, "given");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("WARNING: Seq nounderscore could not be included."), std::string::npos);
  EXPECT_EQ(names_of(C), (SV{"k1", "k2"}));
  EXPECT_EQ(rows_of(C), (SV{"ACGT", "WW--"}));
  // Columns 1 and 2 lie on either side of the block border, so they carry the weights of hum and
  // mou.
  EXPECT_FLOAT_EQ(C->col_weight[1], 0.25f);
  EXPECT_FLOAT_EQ(C->col_weight[2], 2.0f);
  vfree(C->col_weight);
  free_aln(C);
  testing::internal::CaptureStderr();
  C = orthologous_concatenate_aln(A, set, "voronoi");
  err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Voronoi Weights: Species hum ---> "), std::string::npos);
  // The weights entered this call as 0.25 and 2.0, so the reversed order shows that they were
  // computed anew.
  EXPECT_GT(set->weights->seq_weight[0], set->weights->seq_weight[1]);
  vfree(C->col_weight);
  free_aln(C);
  free_sequence(set, -1);
  free_sequence(A->S, -1);  // the rows' weighted set made for "voronoi"
  free_aln(A);
}

TEST(Concat, SequencesJoined) {
  Sequence *S = make_seq({{"a", "AC"}, {"b", "G"}, {"c", "TT"}});
  int order[3] = {2, 0, 1};
  char *old = static_cast<char *>(vcalloc(4, 1));
  // The old buffer is handed over, and the test frees only the result. Order 2, 0, 1 joins TT, AC
  // and G.
  char *s = concatenate_seq(S, old, order);
  EXPECT_STREQ(s, "TTACG");
  vfree(s);
  free_sequence(S, -1);
}

TEST(Columns, InsertShiftCondensePad) {
  Alignment *A = make_aln({{"a", "ABC"}, {"b", "abc"}});
  insert_gap_col(A, 0, 2);
  EXPECT_EQ(rows_of(A), (SV{"--ABC", "--abc"}));
  // Inserting at the very end adds nothing: the length stays at 3 + 2 = 5.
  insert_gap_col(A, A->len_aln, 1);
  EXPECT_EQ(A->len_aln, 5);
  insert_gap_col(A, 3, 1);
  EXPECT_EQ(rows_of(A), (SV{"--A-BC", "--a-bc"}));
  free_aln(A);
  A = make_aln({{"a", "ABC"}, {"b", "abc"}});
  shift_column(A, 0, 1);
  EXPECT_EQ(rows_of(A), (SV{"BAC", "bac"}));
  // Starts from BAC, the result of the first shift: B moves from column 0 to column 2.
  shift_column(A, 0, 2);
  EXPECT_EQ(rows_of(A), (SV{"ACB", "acb"}));
  free_aln(A);
  A = make_aln({{"a", "A-"}, {"b", "-B"}});
  // No row has a residue in both columns, so the two can merge into one.
  condense_aln(A);
  EXPECT_EQ(rows_of(A), (SV{"A", "B"}));
  EXPECT_EQ(A->len_aln, 1);
  free_aln(A);
  A = make_aln({{"a", "A"}, {"b", "ABC"}});
  padd_aln(A);
  EXPECT_EQ(rows_of(A), (SV{"A--", "ABC"}));
  EXPECT_EQ(A->len_aln, 3);
  free_aln(A);
}

TEST(Columns, ScaleAndShortRows) {
  Alignment *A = make_aln({{"a", "ABCDEFGHIJKL"}});
  aln2scale(A, nullptr);
  EXPECT_EQ(names_of(A), (SV{"a", "1", "10"}));
  EXPECT_EQ(std::string(A->seq_al[1]), "123456789012");
  // The tens digit is 0 for columns 1 to 9 and 1 for columns 10 to 12.
  EXPECT_EQ(std::string(A->seq_al[2]), "000000000111");
  EXPECT_EQ(A->seq_al[1][10], '1');
  EXPECT_EQ(A->seq_al[2][10], '1');
  free_aln(A);
  A = make_aln({{"a", "ABC"}});
  // The count goes on from 98, so the columns are 99, 100 and 101. Three digits need three ruler
  // rows, four rows in all.
  aln2scale(A, "98");
  EXPECT_EQ(A->nseq, 4);
  EXPECT_STREQ(A->seq_al[3], "011");  // 99, 100, 101
  free_aln(A);
  A = make_aln({{"a", "Kxx-xxxxxK"}, {"b", "K-xxxx"}});
  // K is kept, gaps vanish and the other residues shrink to marks: seven x between two K give
  // three, four x at the end give one. len_aln keeps its old value of 10.
  aln2short_aln(A, "K", "#", 3);
  EXPECT_EQ(rows_of(A), (SV{"K###K", "K#"}));
  EXPECT_EQ(A->len_aln, 10);
  free_aln(A);
}

TEST(Annotation, MergeDigits) {
  Alignment *A = make_aln({{"t", "A-CD"}, {"u", "AACD"}});
  Alignment *N = make_aln({{"x", "3-12"}, {"y", "7-05"}});
  // Each column keeps the larger digit: 7 from 3 and 7, 1 from 1 and 0, 5 from 2 and 5. With a
  // null name the result lands in the first row.
  merge_annotation(A, N, nullptr);
  EXPECT_STREQ(A->seq_al[0], "7-15");
  EXPECT_EXIT(merge_annotation(A, N, "ghost"), testing::ExitedWithCode(1), "ERROR: ghost is not in your MSA \\[FATAL: ZORVAK\\]");
  free_aln(N);
  free_aln(A);
}

TEST(Annotation, LaidOutLikeTheAlignment) {
  Alignment *A = make_aln({{"s", "A-CD-"}});
  Alignment *ST = make_aln({{"s", "HEC"}});
  // The three symbols of HEC take the places of the residues A, C and D, and the gaps stay in
  // columns 2 and 5. ST itself is changed and returned.
  Alignment *R = STseq2STaln(A, ST);
  EXPECT_EQ(R, ST);
  EXPECT_STREQ(R->seq_al[0], "H-EC-");
  Alignment *bad = make_aln({{"s", "HE"}, {"z", "WWWWWWW"}});
  EXPECT_EXIT(STseq2STaln(A, bad), testing::ExitedWithCode(1),
              "ERROR: Sequence s has different length in the alignment and in the  structure Alignment");
  free_aln(bad);
  free_aln(ST);
  free_aln(A);
}

TEST(Annotation, SplitJoinedRows) {
  Sequence *S = make_seq({{"p", "ABC"}, {"skip", "ZZ"}, {"q", "DE"}});
  Alignment *counter = make_aln({{"n", "-"}});
  Alignment *B = make_aln({{"r0", "BC"}, {"r1", "DE"}});
  B->order[0][1] = 1;
  B->order[1][1] = 4;
  Alignment *list[2] = {counter, B};
  char np[] = "p", nq[] = "q";
  char *names[] = {np, nq};
  // The pointer passed is to the second element, so the counter alignment lies directly in front
  // of the list.
  split_seq_in_aln_list(list + 1, S, 2, names);
  EXPECT_EQ(names_of(B), (SV{"p_1_1", "q_1_2"}));
  EXPECT_EQ(B->order[0][1], 2);
  EXPECT_EQ(B->order[0][0], 0);
  EXPECT_EQ(B->order[1][1], 1);
  // The index is q's place among the two names given, not its index 2 in S.
  EXPECT_EQ(B->order[1][0], 1);
  free_aln(B);
  free_aln(counter);
  free_sequence(S, -1);
}
