/*
 * Runs gap removal, row reordering, extraction and rotation on small alignments and sequence sets,
 * then compares the rows, names and lengths that remain. Ungapping and reordering change the
 * object they are given, so within a test each step works on what the previous one left.
 * Extraction returns a new object that is freed on its own. Range conventions differ between the
 * extraction functions, and the cases pin down which end is included. Bad input either produces a
 * warning on standard error and is skipped, or ends the program with code 1.
 */
#include "alnutil/aln_ungap.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "records/alignment.h"
#include "base/array_stats.h"
#include "base/arrays.h"
#include "base/memory.h"
#include "records/sequence.h"
#include "records/tests/test_util.h"

using namespace zvt;
using SV = std::vector<std::string>;

// The four columns hold 0, 100, 50 and 25 percent gaps. A positive n removes columns with at least
// that share, so 50 takes the middle two and 100 only the second. Of the special values, -1
// removes each column containing a gap and -100 removes the one without gaps; 0 and -7 change
// nothing.
TEST(Ungap, ColumnRemovalByGapPercentage) {
  struct Case {
    int n;
    SV expected;
  } cases[] = {
      {50, {"AC", "AC", "AC", "A-"}},
      {100, {"A-C", "A-C", "ABC", "AB-"}},
      {0, {"A--C", "A--C", "A-BC", "A-B-"}},
      {-100, {"--C", "--C", "-BC", "-B-"}},
      {-1, {"A", "A", "A", "A"}},
      {-7, {"A--C", "A--C", "A-BC", "A-B-"}},
  };
  for (const Case &c : cases) {
    Alignment *A = make_aln({{"a", "A--C"}, {"b", "A--C"}, {"c", "A-BC"}, {"d", "A-B-"}});
    ungap_aln_n(A, c.n);
    EXPECT_EQ(rows_of(A), c.expected) << "n=" << c.n;
    EXPECT_EQ(A->len_aln, (int)c.expected[0].size());
    free_aln(A);
  }
}

TEST(Ungap, OneGapAmongTwoHundredRows) {
  Rows rows;
  for (int i = 0; i < 200; i++) rows.push_back({"s" + std::to_string(i), i == 7 ? "A-C" : "ABC"});
  Alignment *A = make_aln(rows);
  // One gap in 200 rows is half a percent, which truncates to 0, yet the column must still go at n
  // = 1.
  ungap_aln_n(A, 1);
  EXPECT_EQ(A->len_aln, 2);
  EXPECT_STREQ(A->seq_al[0], "AC");
  free_aln(A);
}

TEST(Ungap, SubRowsCompressDegapAndCounts) {
  Alignment *A = make_aln({{"a", "A-.C"}, {"b", "-B.-"}, {"c", "--.D"}});
  int rows[2] = {0, 2};
  // Only rows 0 and 2 are looked at and shortened, and '.' counts as a gap here. Row 1 keeps its
  // four characters, so the alignment length stays 4 and the rows end up uneven.
  ungap_sub_aln(A, 2, rows);
  EXPECT_EQ(rows_of(A), (SV{"AC", "-B.-", "-D"}));
  EXPECT_EQ(A->len_aln, 4);
  free_aln(A);
  A = make_aln({{"a", "A-.C"}, {"b", "--.-"}, {"c", "---D"}});
  // Both '-' and '.' are counted: 2 + 4 + 3 = 9.
  EXPECT_EQ(aln2ngap(A), 9);
  compress_aln(A);
  EXPECT_EQ(rows_of(A), (SV{"A.C", "-.-", "--D"}));  // '.' is not '-'
  // Each row loses its own gaps independently, so columns no longer line up, and len_aln keeps its
  // old value of 3.
  degap_aln(A);
  EXPECT_EQ(rows_of(A), (SV{"AC", "", "D"}));
  EXPECT_EQ(A->len_aln, 3);
  free_aln(A);
  Sequence *S = make_seq({{"x", "A-C-"}, {"y", "G"}});
  // The length limits are recomputed from the ungapped strings, AC and G.
  ungap_seq(S);
  EXPECT_STREQ(S->seq[0], "AC");
  EXPECT_EQ(S->max_len, 2);
  EXPECT_EQ(S->min_len, 1);
  free_sequence(S, -1);
  EXPECT_EQ(ungap_seq(nullptr), nullptr);
}

TEST(Ungap, RemoveGapColumnByChosenRows) {
  Alignment *A = make_aln({{"x", "A-C"}, {"y", "ABC"}, {"z", "AB-"}});
  // "#1" picks a row by number, counting from 1. Where a chosen row has a gap, the whole column is
  // overwritten with '-' but not deleted, so the length stays 3.
  char list[] = "#1";
  remove_gap_column(A, list);
  EXPECT_EQ(rows_of(A), (SV{"A-C", "A-C", "A--"}));
  EXPECT_EQ(A->len_aln, 3);
  free_aln(A);
  A = make_aln({{"x", "A-C"}, {"y", "ABC"}, {"z", "AB-"}});
  // Names are separated by ':', and one that matches no row is ignored. The empty list further
  // down stands for all rows.
  char list2[] = "z:nobody";
  remove_gap_column(A, list2);
  EXPECT_EQ(rows_of(A), (SV{"A--", "AB-", "AB-"}));
  char empty[] = "";
  remove_gap_column(A, empty);
  EXPECT_EQ(rows_of(A), (SV{"A--", "A--", "A--"}));
  free_aln(A);
}

TEST(Reorder, AlignmentRowsByNames) {
  Alignment *A = make_aln({{"r1", "AA"}, {"r2", "CC"}, {"r3", "GG"}, {"r4", "TT"}});
  A->order[2][1] = 5;
  set_text_row(A->seq_comment, 2, "third");
  char n3[] = "r3", n1[] = "r1", nx[] = "nope";
  char *names[] = {n3, nx, n1};
  // An absent name is skipped and the rows close up, so three names leave two rows. The order
  // record and the comment travel with their row: order[0][0] is 2, the row's earlier index.
  reorder_aln(A, names, 3);
  EXPECT_EQ(names_of(A), (SV{"r3", "r1"}));
  EXPECT_EQ(rows_of(A), (SV{"GG", "AA"}));
  EXPECT_EQ(A->order[0][0], 2);
  EXPECT_EQ(A->order[0][1], 5);
  EXPECT_STREQ(A->seq_comment[0], "third");
  EXPECT_STREQ(A->seq_al[2], "");
  free_aln(A);
}

// The order a set already has leaves it as it is; among namesakes the last
// one is taken for each name, whatever the order.
TEST(Reorder, SameOrderAndNamesakes) {
  char na[] = "a", nb[] = "b";
  char *same[] = {na, nb, na};
  Alignment *A = make_aln({{"a", "AA"}, {"b", "CC"}, {"a", "GG"}});
  reorder_aln(A, same, 3);
  EXPECT_EQ(names_of(A), (SV{"a", "b", "a"}));
  EXPECT_EQ(rows_of(A), (SV{"GG", "CC", "GG"}));
  free_aln(A);
  Alignment *B = make_aln({{"a", "AA"}, {"b", "CC"}});
  B->order[1][1] = 7;
  reorder_aln(B, same, 2);
  EXPECT_EQ(rows_of(B), (SV{"AA", "CC"}));
  EXPECT_EQ(B->order[1][1], 7);
  free_aln(B);
  Sequence *S = make_seq({{"a", "AAA"}, {"b", "C"}, {"a", "GG"}});
  reorder_seq(S, same, 3);
  EXPECT_STREQ(S->seq[0], "GG");
  EXPECT_STREQ(S->seq[2], "GG");
  free_sequence(S, -1);
}

TEST(Reorder, RandomOrderKeepsEveryRowOnce) {
  Alignment *A = make_aln({{"a", "A"}, {"b", "C"}, {"c", "G"}});
  // Without names the order is random, so the names are sorted before comparing: the test may rely
  // only on no row being lost or doubled.
  reorder_aln(A, nullptr, 0);
  SV names = names_of(A);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (SV{"a", "b", "c"}));
  free_aln(A);
}

TEST(Reorder, SequencesByNamesAndTable) {
  Sequence *S = make_seq({{"a", "AAA"}, {"b", "C"}, {"c", "GG"}});
  char nc[] = "c", nx[] = "zz", na[] = "a";
  char *names[] = {nc, nx, na};
  reorder_seq(S, names, 3);
  EXPECT_STREQ(S->name[0], "c");
  EXPECT_STREQ(S->seq[0], "GG");
  EXPECT_EQ(S->len[0], 2);
  EXPECT_STREQ(S->name[1], "b");  // absent name: position kept
  EXPECT_STREQ(S->name[2], "a");
  EXPECT_EQ(S->nseq, 3);
  int **t = declare_int(2, 2);
  // Column 1 of the table holds the source positions. The set is now c, b, a, so 2 then 0 picks a
  // and c, and the count drops to 2.
  t[0][1] = 2;
  t[1][1] = 0;
  reorder_seq_2(S, t, 1, 2);
  EXPECT_EQ(S->nseq, 2);
  EXPECT_STREQ(S->name[0], "a");
  EXPECT_STREQ(S->name[1], "c");
  free_int(t, -1);
  free_sequence(S, -1);
}

TEST(Extract, CoordinateFileWithOffsets) {
  Alignment *A = make_aln({{"seq1", "ABCDEFGHIJKL"}, {"seq2", "abcdefghijkl"}});
  // Without an offset line the start is exclusive and the end inclusive: 1 10 takes residues 2 to
  // 10. An offset of 1, given on a line starting with '!', is subtracted from both, which takes
  // residues 1 to 9.
  std::string f1 = temp_file("seq1 1 10\n");
  Alignment *B = extract_aln3(A, f1.c_str());
  EXPECT_STREQ(B->seq_al[0], "BCDEFGHIJ");  // residues 2 to 10
  free_aln(B);
  std::string f2 = temp_file("! seq1 1\n# comment\nseq1 1 10\n");
  B = extract_aln3(A, f2.c_str());
  EXPECT_STREQ(B->seq_al[0], "ABCDEFGHI");  // residues 1 to 9
  EXPECT_STREQ(B->seq_al[1], "abcdefghi");
  free_aln(B);
  // For cons the numbers are alignment columns with the end left out: 2 4 takes B and C, and a
  // single number takes that column, H. The three faulty lines between them are reported by line
  // number and skipped, and the later valid line is still read.
  std::string f3 = temp_file("cons 2 4\nbad\nghost 1 2\nseq2 5 3\ncons 8\n");
  testing::internal::CaptureStderr();
  B = extract_aln3(A, f3.c_str());
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_STREQ(B->seq_al[0], "BCH");
  EXPECT_NE(err.find("Wrong format in coordinate file (line=2) ** Line Ignored"), std::string::npos);
  EXPECT_NE(err.find("Seq ghost does not belong to the alignment (line 3) ** Line ignored"), std::string::npos);
  EXPECT_NE(err.find("Illegal coordinates [seq2 5 3] (line 4) ** Line ignored"), std::string::npos);
  free_aln(B);
  remove(f1.c_str());
  remove(f2.c_str());
  remove(f3.c_str());
  // Extraction must leave the source alignment as it was.
  EXPECT_EQ(rows_of(A), (SV{"ABCDEFGHIJKL", "abcdefghijkl"}));
  free_aln(A);
}

TEST(Extract, GappedRowSelectionAndWholeRanges) {
  Alignment *A = make_aln({{"s", "A--BC-D"}, {"t", "abcdefg"}});
  testing::internal::CaptureStderr();
  // Positions count residues of s, not columns. The gap column lying between C and D is kept, so
  // the other rows stay aligned.
  Alignment *B = extract_aln2(A, 2, 4, "s");  // no offset: residues 3 and 4
  testing::internal::GetCapturedStderr();
  EXPECT_STREQ(B->seq_al[0], "C-D");
  free_aln(B);
  // Equal start and end select nothing, while an end of 0 takes the full width and prints a
  // warning.
  B = extract_aln(A, 1, 1);
  EXPECT_EQ(B->len_aln, 0);
  free_aln(B);
  testing::internal::CaptureStderr();
  B = extract_aln(A, 1, 0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(B->len_aln, 7);
  EXPECT_NE(err.find("HERE: Warning Missing positions in File"), std::string::npos);
  free_aln(B);
  free_aln(A);
}

TEST(Extract, OneSequence) {
  Alignment *A = make_aln({{"a", "AC-GT"}, {"b", "TTTTT"}, {"c", "G-G-G"}});
  struct Case {
    const char *id;
    int start, end, keep;
    const char *name, *seq;
  } cases[] = {
      {"#", 0, 0, 0, "c", "G-G-G"},   {"b", 0, 0, 0, "b", "TTTTT"},   {"2", 0, 0, 0, "b", "TTTTT"},
      {"a", 2, 3, 0, "a_2_3", "C-"},  {"a", 2, 3, 1, "a", "C-"},      {"a", 3, 0, 0, "a_3_5", "-GT"},
  };
  // An identifier can be a name, a row number from 1, or '#', which gives the last row here. Both
  // range ends are included and count columns, so 2 to 3 of AC-GT is "C-". An end of 0 runs to the
  // last column, and unless keep is set the range is added to the name, as in a_3_5.
  for (const Case &c : cases) {
    Sequence *S = extract_one_seq(c.id, c.start, c.end, A, c.keep);
    EXPECT_STREQ(S->name[0], c.name) << c.id;
    EXPECT_STREQ(S->seq[0], c.seq) << c.id;
    free_sequence(S, -1);
  }
  EXPECT_EXIT(extract_one_seq("zz", 0, 0, A, 0), testing::ExitedWithCode(1), "Could not find Sequence zz \\[FATAL\\]");
  free_aln(A);
}

TEST(Extract, SubSequencesDefinedRunsAndRemoval) {
  Sequence *ref = make_seq({{"b", ""}, {"a", ""}});
  set_text_row(ref->seq_comment, 0, "2 3");
  set_text_row(ref->seq_comment, 1, "1 1");
  Sequence *S = make_seq({{"a", "MKV"}, {"b", "WXYZ"}});
  // The reference set dictates the order, and its comments hold the inclusive ranges: 2 3 cuts
  // WXYZ to XY.
  extract_sub_seq(ref, S);
  EXPECT_STREQ(S->name[0], "b");
  EXPECT_STREQ(S->seq[0], "XY");
  EXPECT_STREQ(S->seq_comment[0], "2 3");
  EXPECT_STREQ(S->seq[1], "M");
  free_sequence(S, -1);
  free_sequence(ref, -1);

  int *list = static_cast<int *>(vcalloc(8, sizeof(int)));
  // The list is indexed by residue number from 1, so residues 1 and 5 are undefined. Going down
  // from 5 collects residues 4, 3 and 2 and stops at 1; going up collects only F. Going down from
  // 2 meets residue 1 at once, which gives an empty string and a start of -1. Otherwise start is
  // the number of residues before the run.
  list[1] = UNDEFINED;
  list[5] = UNDEFINED;
  char out[20];
  int start = 0;
  extract_defined_seq("AB-C-DEF", 0, 5, list, -1, &start, out);
  EXPECT_STREQ(out, "B-C-D");  // residues 2..4
  EXPECT_EQ(start, 1);
  extract_defined_seq("AB-C-DEF", 0, 5, list, 1, &start, out);
  EXPECT_STREQ(out, "F");
  EXPECT_EQ(start, 5);
  extract_defined_seq("AB-C-DEF", 0, 2, list, -1, &start, out);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(start, -1);
  vfree(list);

  Alignment *A = make_aln({{"x", "AA"}, {"y", "CC"}, {"x", "GG"}, {"z", "TT"}});
  A->order[3][1] = 4;
  // Both rows named x go, and z keeps its order record after moving from index 3 to 1.
  remove_seq_from_aln(A, "x");
  EXPECT_EQ(names_of(A), (SV{"y", "z"}));
  EXPECT_EQ(rows_of(A), (SV{"CC", "TT"}));
  EXPECT_EQ(A->order[1][0], 3);
  EXPECT_EQ(A->order[1][1], 4);
  free_aln(A);
}

TEST(Extract, EmptySequencesRemoved) {
  Sequence *S = make_seq({{"a", "AC"}, {"e", "--"}, {"b", "G"}});
  testing::internal::CaptureStderr();
  // A string of gaps only counts as empty. It is dropped with a warning, and the other sequences
  // keep their order.
  Sequence *N = remove_empty_sequence(S);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(N->nseq, 2);
  EXPECT_STREQ(N->name[1], "b");
  EXPECT_NE(err.find("Sequence e does not contain any residue: automatically removed from the set [WARNING:ZORVAK]"),
            std::string::npos);
  free_sequence(N, -1);
}

TEST(Extract, RowGroupsToFiles) {
  char dir[] = "/tmp/zv_alnutil_dirXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string d(dir);
  std::string groups = temp_file(">" + d + "/one a\n>" + d + "/two a b ghost\n>" + d + "/none\n");
  Alignment *A = make_aln({{"a", "A-C"}, {"b", "-GG"}});
  char *items[] = {&groups[0]};
  // A single item is read as a list file in which each line names an output file and its rows.
  // Unknown names such as ghost are passed over, and a line without rows still creates an empty
  // file.
  aln2sub_aln_file(A, 1, items);
  EXPECT_EQ(slurp(d + "/one"), ">a\nAC\n");
  EXPECT_EQ(slurp(d + "/two"), ">a\nAC\n>b\n-GG\n");  // the row itself was ungapped
  EXPECT_EQ(slurp(d + "/none"), "");
  std::string out = d + "/pair";
  char nb[] = "b";
  char *items2[] = {&out[0], nb, nb};
  // With several items the first is the output file and the rest are row names. Repeating a name
  // writes the row again.
  aln2sub_aln_file(A, 3, items2);
  EXPECT_EQ(slurp(out), ">b\n-GG\n>b\n-GG\n");
  char missing[] = "/nonexistent/zv_groups";
  char *items3[] = {missing};
  EXPECT_EXIT(aln2sub_aln_file(A, 1, items3), testing::ExitedWithCode(1),
              "ERROR: file </nonexistent/zv_groups> does not exist \\[FATAL:ZORVAK\\]");
  free_aln(A);
  for (const char *f : {"one", "two", "none", "pair"}) remove((d + "/" + f).c_str());
  remove(groups.c_str());
  // The directory can be removed only once the files in it are gone.
  rmdir(dir);
}

TEST(Rotate, RowsBecomeColumnsWithNumberedNames) {
  Rows rows;
  for (int i = 0; i < 2; i++) rows.push_back({"r" + std::to_string(i), i ? "abcdefghijk" : "ABCDEFGHIJK"});
  Alignment *A = make_aln(rows);
  // Each of the 11 columns becomes a row of 2 characters. Numbers are padded to the width of the
  // largest, so pos_01 sorts before pos_10; with an empty prefix the name is the bare number.
  Alignment *B = rotate_aln(A, "pos");
  EXPECT_EQ(B->nseq, 11);
  EXPECT_EQ(B->len_aln, 2);
  EXPECT_STREQ(B->name[0], "pos_01");
  EXPECT_STREQ(B->name[8], "pos_09");
  EXPECT_STREQ(B->name[9], "pos_10");
  EXPECT_STREQ(B->seq_al[1], "Bb");
  free_aln(B);
  B = rotate_aln(A, "");
  EXPECT_STREQ(B->name[0], "1");
  free_aln(B);
  invert_aln(A);
  EXPECT_STREQ(A->seq_al[0], "KJIHGFEDCBA");
  free_aln(A);
  Sequence *S = make_seq({{"s", "ABC"}});
  invert_seq2(S);
  EXPECT_STREQ(S->seq[0], "CBA");
  free_sequence(S, -1);
}
