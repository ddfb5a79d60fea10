/*
 * Feeds small inputs to the sequence readers and format tests and compares the names, rows and
 * counts that come back. Many inputs are written by work_file just before the call; others are
 * stored fixtures. Readers that refuse an input end the process, so those calls run in a child
 * under EXPECT_EXIT. The tests count on the working folder being the current one: run-1.pima and
 * the Corlith output files are opened by bare name.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "readers_env.h"
#include "formats/seq_input.h"
#include "formats/seq_readers.h"
#include "formats/text_checks.h"
#include "base/memory.h"
#include "records/sequence.h"

namespace {

// Owns the set of one reader call, so it is freed even when an ASSERT leaves the test early. A
// copy would free the same set twice.
struct Set {
  Sequence *S;
  explicit Set(Sequence *s) : S(s) {}
  ~Set() { free_sequence(S, -1); }
};

}  // namespace

TEST(FastaReader, Variants) {
  // One record makes the three readers differ: raw keeps the blank and the digit, num drops the
  // blank, sub drops both and lowers the case. The two lines are joined in each result.
  std::string f = work_file("variants.fa", ">r1 c\nAC GT\n1-x.\n");
  Set raw(get_fasta_sequence_raw(f.c_str(), nullptr));
  EXPECT_STREQ(raw.S->seq[0], "AC GT1-x.");
  Set num(get_fasta_sequence_num(f.c_str(), nullptr));
  EXPECT_STREQ(num.S->seq[0], "ACGT1-x.");
  Set sub(get_sub_fasta_sequence(f.c_str(), nullptr));
  EXPECT_STREQ(sub.S->seq[0], "acgt-x.");
  EXPECT_STREQ(sub.S->seq_comment[0], "");
}

// A sequence without a name is refused by every reader, naming the line of
// its header (or its number when the reader has no lines).
TEST(FastaReaderDeathTest, SequencesWithoutANameAreRefused) {
  struct Case {
    const char *file, *text, *message;
    bool pir;
  } cases[] = {
      {"nameless.fa", ">\nACGT\n>\nACGA\n", "file .*nameless.fa line 1: a sequence has no name", false},
      {"blank.fa", ">a\nACGT\n>   \nACGA\n", "file .*blank.fa line 3: a sequence has no name", false},
      {"comma.fa", ">a\nAC\n>b\nAC\n>,\nAC\n", "file .*comma.fa line 5: a sequence has no name", false},
      {"nameless.pir", ">P1;a\nt\nAC*\n>P1;\nt\nAC*\n", "file .*nameless.pir line 4: a sequence has no name",
       true},
  };
  for (const Case &c : cases) {
    const std::string file = work_file(c.file, c.text);
    EXPECT_EXIT(c.pir ? get_pir_sequence(file.c_str(), nullptr) : get_fasta_sequence(file.c_str(), nullptr),
                testing::ExitedWithCode(1), c.message)
        << c.file;
  }
  char a[] = "a", empty[] = "";
  char *names[] = {a, empty};
  EXPECT_EXIT(check_names("x.aln", 2, names), testing::ExitedWithCode(1), "file x.aln: sequence 2 has no name");
}

// Rows of one file share row blocks, long rows get blocks of their own; every
// row can still be grown, cut and freed on its own.
TEST(FastaReader, RowsOfManySizesGrowAndFreeAlone) {
  // With the closing zero the rows take 5001, 2, 4096 and 1 bytes: a long row, a short one, one
  // that fills 4096 exactly and an empty one.
  std::string text, want[4] = {std::string(5000, 'W'), "A", std::string(4095, 'C'), ""};
  for (int i = 0; i < 4; i++) text += ">r" + std::to_string(i) + "\n" + want[i] + "\n";
  Sequence *S = get_fasta_sequence(work_file("sizes.fa", text).c_str(), nullptr);
  ASSERT_NE(S, nullptr);
  ASSERT_EQ(S->nseq, 4);
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(std::string(S->seq[i]), want[i]) << i;
    EXPECT_EQ(read_array_size(S->seq[i], 1), (long)want[i].size() + 1) << i;
  }
  // Growing row 1 from 2 to 6000 bytes and filling it would damage a neighbour if it stayed in a
  // shared block, hence the checks of rows 3 and 0 below.
  S->seq[1] = static_cast<char *>(vrealloc(S->seq[1], 6000));
  memset(S->seq[1], 'K', 5999);
  vfree(S->seq[2]);
  // Cleared so that free_sequence does not meet the freed row again.
  S->seq[2] = nullptr;
  EXPECT_STREQ(S->seq[3], "");
  EXPECT_EQ(std::string(S->seq[0]), want[0]);
  free_sequence(S, -1);
}

TEST(FastaReader, LongNamesAreCutWithAWarning) {
  for (size_t n : {150u, 2000u}) {
    std::string name(n, 'N');
    std::string f = work_file("long.fa", ">" + name + "\nAC\n");
    testing::internal::CaptureStderr();
    Set s(get_fasta_sequence(f.c_str(), nullptr));
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_NE(s.S, nullptr);
    EXPECT_EQ(std::string(s.S->name[0]), std::string(100, 'N'));
    EXPECT_NE(err.find("Seq Name Too long"), std::string::npos);
    EXPECT_STREQ(s.S->seq[0], "AC");
  }
}

TEST(TranslateName, Table) {
  // Marks become underscores byte for byte, so the three-byte UTF-8 character gives three of them;
  // a blank ends the name instead.
  struct {
    const char *in, *out;
  } cases[] = {{"a(b)", "a_b_"}, {"x y", "x"}, {"p;q,r:s#t>u<v'w", "p_q_r_s_t_u_v_w"}, {"\xEF\xBF\xBDz", "___z"}};
  for (const auto &c : cases) {
    char *n = static_cast<char *>(vcalloc(strlen(c.in) + 1, 1));
    strcpy(n, c.in);
    n = translate_name(n);
    EXPECT_STREQ(n, c.out) << c.in;
    vfree(n);
  }
}

TEST(OtherToolReaders, DialignDaliPimaGor) {
  Set dali(get_sequence_dali(work_file("dali.txt", "1abcA MKV.LL\n2xyzB AC-D\n").c_str()));
  ASSERT_EQ(dali.S->nseq, 2);
  EXPECT_STREQ(dali.S->name[0], "1abcA");
  EXPECT_STREQ(dali.S->seq[0], "mkv-ll");
  Set dia(get_dialign_sequence(work_file("dia.txt", ">d1,\nAC-g\nTT\n>d2\nGG\n").c_str()));
  EXPECT_STREQ(dia.S->name[0], "d1");
  EXPECT_STREQ(dia.S->seq[0], "ac-gtt");
  Set gor(get_gor_sequence(work_file("gor.txt", "!g(1) x\nAC 1-\n!g2\nTT\n").c_str(), nullptr));
  EXPECT_STREQ(gor.S->name[0], "g_1_");
  EXPECT_STREQ(gor.S->seq[0], "ac1-");
  // The record run_cons is left out of the set, and the name "x.1," is cut to x.
  work_file("run-1.pima", ">x.1,\nAC GT\n>run_cons\nAA\n");  // the working folder is current
  Set p(get_pima_sequence("run-1.pima"));
  ASSERT_EQ(p.S->nseq, 1);
  EXPECT_STREQ(p.S->name[0], "x");
  EXPECT_STREQ(p.S->seq[0], "acgt");
}

TEST(ListAndConverterReaders, FileListAndExcel) {
  // The indented line stops the reading, so f3 is not counted.
  Set l(get_file_list(work_file("list.txt", "f1 first file\nf2\n indented stops\nf3\n").c_str()));
  ASSERT_EQ(l.S->nseq, 2);
  EXPECT_STREQ(l.S->name[1], "f2");
  Set e(perl_reformat2fasta("excel2fasta.pl", work_file("table.txt", "r1 0 1 2\nr2 1 0 0\n").c_str()));
  ASSERT_NE(e.S, nullptr);
  ASSERT_EQ(e.S->nseq, 2);
  // A 0 becomes O, while 1 and 2 both become I.
  EXPECT_STREQ(e.S->seq[0], "OII");
  EXPECT_STREQ(e.S->seq[1], "IOO");
}

TEST(FormatTests, FastaSequencesAndAlignments) {
  EXPECT_TRUE(format_is_fasta(fixture("fasta/good.1").c_str()));
  EXPECT_TRUE(format_is_fasta_seq(fixture("fasta/good.1").c_str()));
  EXPECT_TRUE(format_is_fasta_aln(fixture("fasta/good.2").c_str(), 0));
  EXPECT_FALSE(format_is_fasta_seq(fixture("fasta/good.2").c_str()));
  EXPECT_FALSE(format_is_fasta(fixture("fasta/bad.1").c_str()));
  EXPECT_FALSE(format_is_fasta(fixture("pir/good.1").c_str()));
}

TEST(CorlithLists, EntriesBecomeFilesAndLists) {
  // the lists are written to the current (private working) folder
  std::string list = work_file("corlith.txt",
                               "ignored\n##fam1##\n>P1;a\ncommentX\nMKV*\n>P1;b\nsecondY\nMK-*\n#\n"
                               "skipped text\n###fam2###\n>P1;c\nthirdZ\nA L*\n#\n");
  // Family fam1 has two entries and fam2 one, hence the files corlith_nseq2 and corlith_nseq1. A
  // title loses its last character (commentX gives comment); residues lose blanks and the asterisk
  // and go to lower case.
  ASSERT_EQ(get_corlith_list_zv_seq(list.c_str()), 2);
  EXPECT_EQ(read_text("fam1.pep"), ">a comment\nmkv\n>b second\nmk-\n");
  EXPECT_EQ(read_text("fam1.check"), "comment\nsecond\n");
  EXPECT_EQ(read_text("fam2.pep"), ">c third\nal\n");
  EXPECT_EQ(read_text("corlith_nseq2"), "2fam1.pep\n");
  EXPECT_EQ(read_text("corlith_nseq1"), "1fam2.pep\n");
  // One line per family size: no family of size 0, one of size 1 and one of size 2.
  EXPECT_EQ(read_text("corlith_length"), "0: 0\n1: 1\n2: 1\n");
  EXPECT_EQ(read_text("make_dir").substr(0, 13), "mkdir 'fam1'\n");
}
