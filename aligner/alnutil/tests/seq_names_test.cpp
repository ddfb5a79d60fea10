/*
 * Tests the handling of sequence names: making them unique, renaming, looking them up, noting
 * removed sequences in the comments of kept ones, and splitting tags, headers and coordinates out
 * of a name. Names need not be unique on input, so much of the checking is about which bearer of a
 * name is meant. Look-ups and renaming take the last one, while making names unique leaves the
 * first untouched.
 */
#include "alnutil/seq_names.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "records/alignment.h"
#include "base/arrays.h"
#include "base/memory.h"
#include "records/sequence.h"
#include "records/tests/test_util.h"

using namespace zvt;
using SV = std::vector<std::string>;

TEST(Names, UniqueNames) {
  Alignment *A = make_aln({{"a", "A"}, {"b", "C"}, {"a", "G"}, {"a", "T"}});
  // The result tells whether anything was renamed, so the second call, on names already unique,
  // returns 0.
  EXPECT_EQ(name_list2unique_name_list(A->nseq, A->name), 1);
  EXPECT_EQ(names_of(A), (SV{"a", "b", "a_1", "a_2"}));
  EXPECT_EQ(name_list2unique_name_list(A->nseq, A->name), 0);
  free_aln(A);
  A = make_aln({{"x", "A"}, {std::string(100, 'n'), "C"}, {std::string(100, 'n'), "G"}});
  // Row 2 is the one renamed, but the warning gives the file of row 1, the first to bear the name.
  set_text_row(A->file, 1, "in.fa");
  testing::internal::CaptureStderr();
  aln2unique_name_aln(A);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::string(A->name[2]), std::string(100, 'n') + "_1");  // name buffer grown
  EXPECT_NE(err.find("is duplicated in file in.fa. The sequence will be renamed"), std::string::npos);
  free_aln(A);
  Sequence *S = make_seq({{"q", "A"}, {"q", "C"}});
  testing::internal::CaptureStderr();
  seq2unique_name_seq(S);
  testing::internal::GetCapturedStderr();
  EXPECT_STREQ(S->name[1], "q_1");
  free_sequence(S, -1);
}

TEST(Names, UniqueNamesOnManyRows) {
  const int n = 50000;
  char **names = declare_char(n, 101);
  for (int i = 0; i < n; i++) snprintf(names[i], 101, "s%d", i % 1000);
  EXPECT_EQ(name_list2unique_name_list(n, names), 1);
  // Each of 1000 names occurs 50 times. Row 1000 is the second s0 and gets _1; row 49999 has 49
  // earlier namesakes and gets _49. Comparing all pairs of rows would take about 1.25 billion
  // steps.
  EXPECT_STREQ(names[1000], "s0_1");
  EXPECT_STREQ(names[49999], "s999_49");
  free_char(names, -1);
}

TEST(Names, Renaming) {
  Sequence *S = make_seq({{"a", "A"}, {"b", "C"}});
  Alignment *A = make_aln({{"a", "A"}, {"b", "C"}, {"a", "G"}});
  // Attaching the set makes the renaming reach its names too. It is still freed separately at the
  // end.
  A->S = S;
  char o1[] = "a", n1[] = "z", o2[] = "b", n2[] = "y", end[] = "";
  // The pair of empty strings ends the list, which is passed without a count.
  char *p1[] = {o1, n1}, *p2[] = {o2, n2}, *p3[] = {end, end};
  char **pairs[] = {p1, p2, p3};
  rename_seq_in_aln(A, pairs);
  EXPECT_EQ(names_of(A), (SV{"a", "y", "z"}));  // the last row bearing the name
  EXPECT_STREQ(S->name[0], "z");
  EXPECT_STREQ(S->name[1], "y");
  EXPECT_EQ(rename_seq_in_aln(nullptr, pairs), nullptr);
  free_aln(A);
  free_sequence(S, -1);
}

TEST(Names, LookUps) {
  Sequence *S = make_seq({{"a", "A"}, {"b", "C"}, {"a", "G"}});
  EXPECT_EQ(seq_name2index("a", S), 2);
  EXPECT_EQ(seq_name2index("c", S), -1);
  EXPECT_EQ(seq_name2index("a", nullptr), -1);
  char n1[] = "b", n2[] = "zz", n3[] = "a";
  char *names[] = {n1, n2, n3};
  int *idx = get_name_index(names, 3, S->name, S->nseq);
  EXPECT_EQ(ints(idx, 3), (std::vector<int>{1, -1, 2}));
  vfree(idx);
  free_sequence(S, -1);
}

TEST(Names, RemovedSequencesNamedInComments) {
  Sequence *S = make_seq({{"k1", "A"}, {"gone", "A"}, {"k2", "A"}, {"far", "A"}});
  Alignment *A = make_aln({{"k1", "A"}, {"k2", "A"}});
  float **d = declare_float(4, 4);
  // Both indices of d are positions in S. The sequence gone is at 40 from k1 and 10 from k2, so it
  // is noted with k2, which is column 2 here but row 1 of A.
  d[1][0] = 40; d[1][2] = 10;
  d[3][0] = 100; d[3][2] = 100;
  seq_name2removed_seq_name(S, A, d);
  EXPECT_STREQ(A->seq_comment[1], " gone");
  EXPECT_STREQ(A->seq_comment[0], " far");  // nothing below 100: row 0
  free_float(d, -1);
  free_aln(A);
  free_sequence(S, -1);
}

TEST(Names, TagsHeadersAndCoordinates) {
  char l1[] = "1abc_P_1abcA", l2[] = "plain", l3[] = "x_G_y z", l4[] = "u_R_v";
  char *lines[] = {l1, l2, l3, l4};
  // _P_ and _G_ are recognised without being passed in. A line with no tag gives an empty string,
  // so the result keeps one entry per line.
  char **t = rm_name_tag(lines, 4, "_R_");
  EXPECT_STREQ(t[0], ">1abc _P_ 1abcA");
  EXPECT_STREQ(t[1], "");
  EXPECT_STREQ(t[2], ">x _G_ y z");
  EXPECT_STREQ(t[3], ">u _R_ v");
  free_char(t, -1);
  EXPECT_EQ(rm_name_tag(nullptr, 1, nullptr), nullptr);

  Sequence *S = make_seq({{"s1", "A"}, {"s2", "C"}});
  Sequence *H = make_seq({{"s1", ""}, {"s2", ""}});
  // Text before the semicolon is joined to the name and the rest becomes the comment, with blanks
  // and the comma dropped.
  set_text_row(H->seq_comment, 0, " one, two;three four");
  swap_header(S, H);
  EXPECT_STREQ(S->name[0], "s1onetwo");
  EXPECT_STREQ(S->seq_comment[0], "threefour");
  EXPECT_STREQ(S->name[1], "s2");
  free_sequence(S, -1);
  free_sequence(H, -1);

  struct Case {
    const char *in, *name;
    int start, end;
  } cases[] = {{"seq_12_40", "seq", 12, 40}, {"seq_12", "seq", 12, 0}, {"seq", "seq", 0, 0}};
  for (const Case &c : cases) {
    char buf[32];
    strcpy(buf, c.in);
    // Starting at -1 shows that the call itself writes 0 for a coordinate the name does not have.
    int s = -1, e = -1;
    EXPECT_STREQ(seq_name2coor(buf, &s, &e, '_'), c.name);
    EXPECT_EQ(s, c.start);
    EXPECT_EQ(e, c.end);
  }
}
