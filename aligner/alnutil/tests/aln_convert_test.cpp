/*
 * Checks the tables that link columns with residue numbers, the conversions between sequence sets
 * and alignments, the cutting of column blocks, and the input files written for methods. Residues
 * and columns count from 1 in the position tables, where zero and negative values mark hidden
 * residues and gaps. Calls expected to warn run with stderr captured. Tests that need a file make
 * one with mkstemp and remove it at the end.
 */
#include "alnutil/aln_convert.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include <unistd.h>

#include "alnutil/templates.h"
#include "methods/method_file.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/memory.h"
#include "records/sequence.h"
#include "base/strings.h"
#include "records/tests/test_util.h"

using namespace zvt;
using V = std::vector<int>;
using SV = std::vector<std::string>;

TEST(AlnPos, SimpleTableWithOffsetsGapsAndHiddenResidues) {
  Alignment *A = make_aln({{"s", "-AB--C"}, {"t", "A>-B.."}});
  // A residue gets its number, and a gap gets minus one more than the residues passed so far: -1
  // before the first, -3 after two. The ">" gives 0 but still counts as a residue, so the B behind
  // it is number 3.
  int **p = aln2pos_simple(A, 2);
  EXPECT_EQ(ints(p[0], 6), (V{-1, 1, 2, -3, -3, 3}));
  EXPECT_EQ(ints(p[1], 6), (V{1, 0, -3, 3, -4, -4}));
  free_int(p, -1);
  // The offset shifts gaps as well as residues: the leading gap becomes -11 and A becomes 11.
  A->order[0][1] = 10;
  p = aln2pos_simple(A, 1);
  EXPECT_EQ(ints(p[0], 6), (V{-11, 11, 12, -13, -13, 13}));
  EXPECT_EQ(ints(p[1], 6), (V{0, 0, 0, 0, 0, 0}));  // not listed
  free_int(p, -1);
  EXPECT_EQ(aln2pos_simple(nullptr, 1), nullptr);
  free_aln(A);
}

TEST(AlnPos, GroupsAndResidueCache) {
  Alignment *A = make_aln({{"a", "AB"}, {"b", "-C"}, {"c", "DD"}});
  A->res_cache = declare_int(3, 4);
  A->res_cache[2][1] = 7;
  A->res_cache[2][2] = 0;
  int ns[2] = {1, 1};
  int g0[1] = {2}, g1[1] = {1};
  int *ls[2] = {g0, g1};
  // The groups name rows 2 and 1 only, so row 0 stays zero. Residue numbers are replaced through
  // res_cache: residue 1 of row 2 becomes 7. Gap values do not pass through it, so the -1 in row 1
  // survives.
  int **p = aln2pos_simple(A, 0, ns, ls);
  EXPECT_EQ(ints(p[2], 2), (V{7, 0}));
  EXPECT_EQ(ints(p[1], 2), (V{-1, 0}));  // res_cache row 1 holds zeros
  EXPECT_EQ(ints(p[0], 2), (V{0, 0}));
  free_int(p, -1);
  int **q = aln2pos_simple_2(A);
  EXPECT_EQ(read_array_size(q, sizeof(int *)), 3);
  free_int(q, -1);
  free_aln(A);
}

TEST(AlnPos, InversePositions) {
  // Entry k is the column of residue k: A, B and C stand in columns 2, 3 and 6. Entry 0 is unused
  // and stays 0, so the array has one element more than there are residues, and an empty string
  // still gives one.
  int *inv = seq2inv_pos("-AB--C");
  EXPECT_EQ(ints(inv, 4), (V{0, 2, 3, 6}));
  EXPECT_EQ(read_array_size(inv, sizeof(int)), 4);
  vfree(inv);
  inv = seq2inv_pos("");
  EXPECT_EQ(read_array_size(inv, sizeof(int)), 1);
  EXPECT_EQ(inv[0], 0);
  vfree(inv);
  Alignment *A = make_aln({{"a", "A-B"}, {"b", "--C"}});
  int **t = aln2inv_pos(A);
  EXPECT_EQ(ints(t[0], 3), (V{0, 1, 3}));
  EXPECT_EQ(ints(t[1], 2), (V{0, 3}));
  free_int(t, -1);
  // Groups of a single row must give the same tables as aln2inv_pos above.
  int ns[2] = {1, 1}, g0[1] = {0}, g1[1] = {1};
  int *ls[2] = {g0, g1};
  int **c = seq2aln_pos(A, ns, ls);
  EXPECT_EQ(ints(c[0], 3), (V{0, 1, 3}));
  EXPECT_EQ(ints(c[1], 2), (V{0, 3}));
  free_int(c, -1);
  free_aln(A);
}

TEST(AlnPos, FlagsAndLists) {
  int list[3] = {4, 1, 9};
  // 9 lies beyond the six positions and is dropped. Going back through pos2list gives ascending
  // order, so the original order 4, 1 is lost.
  int *f = list2pos(list, 3, 6);
  EXPECT_EQ(ints(f, 6), (V{0, 1, 0, 0, 1, 0}));
  int n = -1;
  int *l = pos2list(f, 6, &n);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(ints(l, 2), (V{1, 4}));
  vfree(f);
  vfree(l);
}

TEST(AlnConvert, SeqToAlnModes) {
  Sequence *S = make_seq({{"x", "A-C"}, {"y", "GGGG"}});
  // Mode 1 removes the gaps and then pads every row to the longest. Mode 0, below, keeps them and
  // pads, while len still counts only residues. Mode '+' neither strips nor pads and leaves
  // len_aln at 0.
  Alignment *A = seq2aln(S, nullptr, 1);
  EXPECT_EQ(rows_of(A), (SV{"AC--", "GGGG"}));
  EXPECT_EQ(A->len_aln, 4);
  EXPECT_EQ(A->len[0], 2);
  EXPECT_EQ(A->len[1], 4);
  // The alignment points to the set it was given, so S outlives each of the alignments and is
  // freed last.
  EXPECT_EQ(A->S, S);
  free_aln(A);
  A = seq2aln(S, nullptr, 0);
  EXPECT_EQ(rows_of(A), (SV{"A-C-", "GGGG"}));
  EXPECT_EQ(A->len[0], 2);
  free_aln(A);
  A = seq2aln(S, nullptr, '+');
  EXPECT_EQ(rows_of(A), (SV{"A-C", "GGGG"}));
  EXPECT_EQ(A->len_aln, 0);
  free_aln(A);
  free_sequence(S, -1);
  // every gap symbol counts as a gap, every other byte as a residue
  S = make_seq({{"g", "a.b#c*d~e-f"}, {"r", "?!xX"}});
  A = seq2aln(S, nullptr, 1);
  EXPECT_EQ(rows_of(A), (SV{"abcdef", "?!xX--"}));
  EXPECT_EQ(A->len[0], 6);
  EXPECT_EQ(A->len[1], 4);
  free_aln(A);
  A = seq2aln(S, nullptr, 0);
  EXPECT_EQ(rows_of(A), (SV{"a.b#c*d~e-f", "?!xX-------"}));
  EXPECT_EQ(A->len[0], 6);
  Sequence *U = aln2seq(A);
  EXPECT_STREQ(U->seq[0], "abcdef");
  EXPECT_STREQ(U->seq[1], "?!xX");
  EXPECT_EQ(U->len[0], 6);
  free_sequence(U, -1);
  free_aln(A);
  free_sequence(S, -1);
}

TEST(AlnConvert, AlnToSeqAndBack) {
  Alignment *A = make_aln({{"a", "A-C"}, {"b", "GG-"}});
  set_text_row(A->seq_comment, 0, "first");
  Sequence *S = aln2seq(A);
  ASSERT_NE(S, nullptr);
  EXPECT_STREQ(S->seq[0], "AC");
  EXPECT_STREQ(S->seq_comment[0], "first");
  EXPECT_EQ(S->len[1], 2);
  EXPECT_EQ(S->max_len, 4);
  free_sequence(S, -1);
  // Mode 0 keeps the gaps, and the length then counts them too: 3 instead of 2.
  S = aln2seq_main(A, 0);
  EXPECT_STREQ(S->seq[0], "A-C");
  EXPECT_EQ(S->len[0], 3);
  free_sequence(S, -1);
  A->nseq = 0;
  EXPECT_EQ(aln2seq(A), nullptr);
  EXPECT_EQ(aln2seq(nullptr), nullptr);
  free_aln(A);
}

TEST(AlnConvert, StringsRowsAndSegments) {
  Alignment *A = strings2aln(2, "one", "AC-D", "two", "GG");
  EXPECT_EQ(rows_of(A), (SV{"ACD", "GG-"}));
  EXPECT_EQ(names_of(A), (SV{"one", "two"}));
  Sequence *S = A->S;
  // Takes two residues of sequence 0 after skipping one, so ACD gives CD, and puts them in row 2.
  // order records the source sequence and the number of residues skipped.
  Alignment *B = chseqIaln("piece", 0, 1, 2, S, 2, nullptr);
  EXPECT_EQ(B->nseq, 3);
  EXPECT_STREQ(B->seq_al[2], "CD");
  EXPECT_EQ(B->order[2][0], 0);
  EXPECT_EQ(B->order[2][1], 1);
  EXPECT_EQ(B->len_aln, 2);
  EXPECT_STREQ(B->name[2], "piece");
  free_aln(B);
  // Each line holds a sequence index, a start counted from 1 and a length. The first takes one
  // residue of GG from residue 2, which shows up as offset 1 in order; the second takes all of
  // ACD.
  int **coor = declare_int(2, 3);
  coor[0][0] = 1; coor[0][1] = 2; coor[0][2] = 1;
  coor[1][0] = 0; coor[1][1] = 1; coor[1][2] = 3;
  B = seq_coor2aln(S, nullptr, coor, 2);
  EXPECT_EQ(rows_of(B), (SV{"G", "ACD"}));
  EXPECT_EQ(names_of(B), (SV{"Repeat_0_1", "Repeat_1_0"}));
  EXPECT_EQ(B->order[0][0], 0);
  EXPECT_EQ(B->order[0][1], 1);
  free_int(coor, -1);
  free_aln(B);
  free_aln(A);
  free_sequence(S, -1);
}

TEST(AlnConvert, AddAlignedRowAndNumbers) {
  // A null alignment starts a new one with this row.
  Alignment *A = add_align_seq2aln(nullptr, "A-C", "r1");
  A = add_align_seq2aln(A, "AGC", "r2");
  A = add_align_seq2aln(A, "12~", "r3");
  EXPECT_EQ(A->nseq, 3);
  EXPECT_EQ(A->len_aln, 3);
  aln2number(A);
  EXPECT_EQ(A->seq_al[2][0], 1);
  EXPECT_EQ(A->seq_al[2][2], 127);
  char *col = aln_column2string(A, 1);
  EXPECT_EQ(col[0], '-');
  EXPECT_EQ(col[1], 'G');
  // The digit 2 of the third row is now the byte value 2, which is not zero, so strlen still
  // counts three.
  EXPECT_EQ(strlen(col), 3u);
  vfree(col);
  free_aln(A);
}

TEST(AlnConvertDeathTest, FatalPaths) {
  Alignment *A = make_aln({{"a", "ACD"}});
  EXPECT_EXIT(add_align_seq2aln(A, "AC", "b"), testing::ExitedWithCode(1),
              "Attempt to stack incompatible aln and aligned sequence");
  // The column index counts from 0, so 3 is already one past the end of a length of 3.
  EXPECT_EXIT(aln_column2string(A, 3), testing::ExitedWithCode(1), "index \\(p=3\\) loger than aln \\(l=3\\)");
  free_aln(A);
}

TEST(AlnBlock, Selections) {
  Alignment *A = make_aln({{"a", "ABCDEFG"}, {"b", "abcdefg"}});
  // The start counts from 1 and the end is excluded, so 2 to 4 gives columns 2 and 3.
  Alignment *B = aln2block(A, 2, 4, nullptr);
  EXPECT_EQ(rows_of(B), (SV{"BC", "bc"}));
  EXPECT_EQ(B->len_aln, 2);
  free_aln(B);
  testing::internal::CaptureStderr();
  // An empty range, or an end beyond 8 for seven columns, gives back A itself, so these results
  // must not be freed as separate blocks.
  EXPECT_EQ(aln2block(A, 3, 3, nullptr), A);
  EXPECT_EQ(aln2block(A, 1, 9, nullptr), A);
  testing::internal::GetCapturedStderr();
  B = aln2block(A, 1, 8, nullptr);
  EXPECT_EQ(B->len_aln, 7);
  free_aln(B);
  char i1[] = "1", i2[] = "5-7", bad[] = "4-x", out[] = "9";
  char *items[] = {i1, i2};
  // The end of a range in the list is excluded as well: "5-7" gives columns 5 and 6, E and F.
  B = alnpos_list2block(A, 2, items);
  EXPECT_EQ(rows_of(B), (SV{"AEF", "aef"}));
  free_aln(B);
  char *items2[] = {i1, bad};
  testing::internal::CaptureStderr();
  // A malformed item rejects the whole list and returns A, whereas the column 9 used next is
  // merely left out and the rest still counts.
  EXPECT_EQ(alnpos_list2block(A, 2, items2), A);
  char *items3[] = {out, i1};
  B = alnpos_list2block(A, 2, items3);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(rows_of(B), (SV{"A", "a"}));
  free_aln(B);
  EXPECT_EQ(rows_of(A), (SV{"ABCDEFG", "abcdefg"}));
  free_aln(A);
}

TEST(AlnBlock, PositionFile) {
  char path[] = "/tmp/zv_alnutil_posXXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  FILE *fp = fdopen(fd, "w");
  // The word after 2 is ignored, and so are the line starting with "!" and the blank one. 4-6 adds
  // columns 4 and 5, which makes B, D and E.
  fprintf(fp, "2 first\n! 3\n\n4-6\n");
  fclose(fp);
  Alignment *A = make_aln({{"a", "ABCDEFG"}});
  char *items[] = {path};
  Alignment *B = alnpos_list2block(A, 1, items);
  EXPECT_EQ(rows_of(B), (SV{"BDE"}));
  free_aln(B);
  free_aln(A);
  remove(path);
}

TEST(AlnResIndex, PrintsGapsAsMinusOneInRefOrder) {
  Alignment *A = make_aln({{"a", "A-C"}, {"b", "G>-"}});
  Alignment *R = make_aln({{"b", ""}, {"zz", ""}, {"a", ""}});
  char *buf = nullptr;
  size_t size = 0;
  FILE *out = open_memstream(&buf, &size);
  int **p = aln2resindex(A, R, out);
  fclose(out);
  // Columns follow the order of R, and zz is left out because A has no such row. A gap prints as
  // -1, and the ">" as 0.
  EXPECT_STREQ(buf, "# b a\n   1   1\n   0  -1\n  -1   2\n");
  free(buf);
  free_int(p, -1);
  free_aln(R);
  free_aln(A);
}

TEST(AlnConvert, MethodInputFiles) {
  char path[] = "/tmp/zv_alnutil_inXXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  Sequence *S = make_seq({{"a", "ACD"}, {"b", "KLM"}, {"c", "PQ"}});
  ZV_method *M = declare_ZV_method();
  // The first number is the count and the others are sequence indices in the order to write, so "2
  // 2 0" writes c and then a.
  EXPECT_EQ(seq_list2in_file(M, S, "2 2 0", path), 1);
  EXPECT_EQ(slurp(path), ">c c\nPQ\n>a a\nACD\n");
  strcpy(M->seq_type, "R");  // a profile method: the sequence stands for its missing profile
  seq_list2in_file(M, S, "1 1", path);
  EXPECT_EQ(slurp(path), ">b\nKLM\n#ZV_LINE_SEPARATOR\nTARGET_SEQ_NAME: b \n#ZV_LINE_SEPARATOR\n");
  strcpy(M->seq_type, "P");
  seq_list2in_file(M, S, "0", path);
  EXPECT_EQ(slurp(path), "TARGET_SEQ_NAME: \n#ZV_LINE_SEPARATOR\n");
  EXPECT_EQ(seq_list2in_file(M, nullptr, "0", path), 0);

  // Attached templates: each listed sequence gives its template file of the
  // method's kind; a kind it lacks, or a template without a file, gives
  // nothing (a profile method writes the sequence instead).
  const std::string dir = std::string(path) + "_t";
  // Makes a record for sequence i, writes its template file and attaches it. The empty
  // template_file text is freed before the path replaces it, because the record owns it. With no
  // file name that text stays empty.
  auto attach = [&](int i, const char *tag, const std::string &file, const std::string &text) {
    X_template *X = fill_X_template(S->name[i], (std::string(tag) + " " + file).c_str(), tag);
    if (!file.empty()) {
      FILE *fp = fopen(file.c_str(), "w");
      fputs(text.c_str(), fp);
      fclose(fp);
      vfree(X->template_file);
      X->template_file = new_string(file);
    }
    set_seq_template(S, i, X);
  };
  attach(0, "_P_", dir + "a.pdb", "HEADER a\nATOM a\n");
  attach(1, "_R_", dir + "b.prf", ">b\nKLM\n>b2\nKL-\n");
  attach(2, "_G_", dir + "c.gen", ">c_dna\nacgt\n");
  // Gives c a structure template without a file, the case in which nothing is written for it.
  attach(2, "_P_", "", "");
  struct {
    const char *type, *list, *content;
  } cases[] = {
      {"P", "3 0 1 2", "HEADER a\nATOM a\n\n#ZV_LINE_SEPARATOR\nTARGET_SEQ_NAME: a b c \n#ZV_LINE_SEPARATOR\n"},
      {"R", "2 1 0",
       ">b\nKLM\n>b2\nKL-\n\n#ZV_LINE_SEPARATOR\n>a\nACD\n#ZV_LINE_SEPARATOR\n"
       "TARGET_SEQ_NAME: b a \n#ZV_LINE_SEPARATOR\n"},
      {"g", "2 2 1", ">c_dna\nacgt\n\n#ZV_LINE_SEPARATOR\nTARGET_SEQ_NAME: c b \n#ZV_LINE_SEPARATOR\n"},
  };
  for (const auto &c : cases) {
    strcpy(M->seq_type, c.type);
    EXPECT_EQ(seq_list2in_file(M, S, c.list, path), 1);
    EXPECT_EQ(slurp(path), c.content) << c.type;
  }
  for (const char *f : {"a.pdb", "b.prf", "c.gen"}) remove((dir + f).c_str());
  // The records are reached through the holders in S, so they must go before S does.
  free_seq_templates(S);
  free_ZV_method(M);
  free_sequence(S, -1);
  remove(path);
}
