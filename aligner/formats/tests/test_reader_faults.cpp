// Inputs that readers once read with data lost or invented: control bytes,
// residues that are not printable, alignments without rows, a second
// Stockholm record, PIR records without '*', lone CR line ends, names that
// agree once cut, and PIR type codes other than P1.
#include <gtest/gtest.h>

#include <string>

#include "readers_env.h"
#include "formats/aln_readers.h"
#include "formats/format_identify.h"
#include "formats/seq_input.h"
#include "formats/seq_readers.h"
#include "records/alignment.h"
#include "base/memory.h"
#include "records/sequence.h"

namespace {

// Owns one Sequence for the length of a test, so that a failed ASSERT, which returns early, still
// frees it.
struct Set {
  Sequence *S;
  explicit Set(Sequence *s) : S(s) {}
  ~Set() { free_sequence(S, -1); }
};

// Copies the format name into a std::string first, because the C string is the caller's to free.
std::string format_of(const std::string &file) {
  char *f = identify_seq_format(file.c_str());
  std::string s = f;
  vfree(f);
  return s;
}

// These wrappers give readers of different return types one signature, so that the table of cases
// below can hold them as plain function pointers. They free the result in case a reader accepts
// its input and returns.
void read_fasta(const std::string &f) { free_sequence(get_fasta_sequence(f.c_str(), nullptr), -1); }
void read_pir(const std::string &f) { free_sequence(get_pir_sequence(f.c_str(), nullptr), -1); }
// free_aln hands back the Sequence set of the alignment, which is then freed in its turn.
void read_clustal(const std::string &f) { free_sequence(free_aln(read_aln(f.c_str(), nullptr)), -1); }
void read_msf(const std::string &f) { free_sequence(free_aln(read_msf_aln(f.c_str(), nullptr)), -1); }
void read_stockholm(const std::string &f) { free_sequence(free_aln(read_stockholm_aln(f.c_str(), nullptr)), -1); }

}  // namespace

TEST(ReaderFaultsDeathTest, BadBytesEndTheRunNamingFileAndLine) {
  // The length is passed explicitly: built from the literal alone, the string would stop at the
  // zero byte and be empty.
  const std::string nul("\0", 1);
  // Each message is a regular expression searched for anywhere in stderr, so the folder that
  // precedes the file name in the real message does not matter.
  const struct {
    const char *name;
    std::string text;
    void (*read)(const std::string &);
    const char *message;
  } cases[] = {
      {"nul.fa", ">a\nACGT\n>b\nAC" + nul + "GT\n", read_fasta, "nul.fa line 4 holds the control character 0x00"},
      {"ctl_header.fa", ">a x\x01y\nACGT\n", read_fasta, "ctl_header.fa line 1 holds the control character 0x01"},
      {"high.fa", ">a\nAC\n>b\nA\xC3\xA9GT\n", read_fasta, "high.fa line 4: sequence b holds the byte 0xC3"},
      {"nul.pir", ">P1;a\ntitle\nMK" + nul + "V*\n", read_pir, "nul.pir line 3 holds the control character 0x00"},
      {"high.pir", ">P1;a\ntitle\nMK\xFFV*\n", read_pir, "high.pir line 3: sequence a holds the byte 0xFF"},
      {"binary.aln", "CLUSTAL W\n\na  AC\x02\x03GT\nb  ACGTT\n", read_clustal,
       "binary.aln line 3 holds the control character 0x02"},
      {"high.aln", "CLUSTAL W\n\na  AC\xC3\xA9T\nb  ACGT\n", read_clustal, "high.aln line 3: sequence a holds the byte 0xC3"},
      {"empty.aln", "CLUSTAL W\n\n", read_clustal, "empty.aln holds no alignment row"},
      {"noslash.msf", "PileUp\n\n MSF: 5  Type: P\n\n Name: a Len: 5\n\na ACGTA\n", read_msf,
       "noslash.msf does not have a legal msf format"},
      {"two.sto", "# STOCKHOLM 1.0\na AC\nb AG\n//\n# STOCKHOLM 1.0\nc AC\n//\n", read_stockholm,
       "two.sto line 5: a second Stockholm record"},
  };
  // EXPECT_EXIT runs the reader in a child process, so one reader ending its run does not stop the
  // loop; the file is written before that, in the parent.
  for (const auto &c : cases) {
    std::string f = work_file(c.name, c.text);
    EXPECT_EXIT(c.read(f), testing::ExitedWithCode(1), c.message) << c.name;
  }
}

TEST(ReaderFaults, LoneCrLineEndsReadLikeLf) {
  // Record a spans two lines, "AC-GT" and "AC", which must join to the seven symbols "AC-GTAC"
  // with the gap kept.
  std::string f = work_file("cr.fa", ">a one\rAC-GT\rAC\r>b\rACCGT\r");
  // The rows are 7 and 5 symbols long, yet the file counts as an alignment; equal row lengths are
  // not required for this answer.
  EXPECT_EQ(format_of(f), "fasta_aln");
  Set s(get_fasta_sequence(f.c_str(), nullptr));
  ASSERT_NE(s.S, nullptr);
  ASSERT_EQ(s.S->nseq, 2);
  EXPECT_STREQ(s.S->name[0], "a");
  EXPECT_STREQ(s.S->seq_comment[0], " one");
  EXPECT_STREQ(s.S->seq[0], "AC-GTAC");
  EXPECT_STREQ(s.S->seq[1], "ACCGT");
  std::string p = work_file("cr.pir", ">P1;a\rtitle\rMKV*\r>P1;b\rt2\rMKL*\r");
  Set q(get_pir_sequence(p.c_str(), nullptr));
  ASSERT_EQ(q.S->nseq, 2);
  EXPECT_STREQ(q.S->seq_comment[0], "title");
  // PIR residues come back in lower case and without the closing star, so "MKL*" reads as "mkl".
  EXPECT_STREQ(q.S->seq[1], "mkl");
  std::string m = work_file("cr.msf", "PileUp\r\r MSF: 3\r\r//\r\ra ACG\rb A-G\r");
  Alignment *A = read_msf_aln(m.c_str(), nullptr);
  ASSERT_EQ(A->nseq, 2);
  EXPECT_STREQ(A->seq_al[1], "A-G");
  free_sequence(free_aln(A), -1);
}

TEST(ReaderFaults, PirRecordsWithoutTheirStarKeepTheTitleOutOfTheResidues) {
  std::string f = work_file("nostar.pir", ">P1;a\na title\nMKV\n>P1;b\nanother\nMKL\n");
  // The star decides between the two PIR formats: the same records give pir_seq without it and
  // pir_aln with it, as the end of this test shows.
  EXPECT_EQ(format_of(f), "pir_seq");
  Set s(main_read_seq(f.c_str()));
  ASSERT_EQ(s.S->nseq, 2);
  // Without a star the next header has to end the record; otherwise the header and title of b
  // would run into these residues.
  EXPECT_STREQ(s.S->seq[0], "mkv");
  EXPECT_STREQ(s.S->seq_comment[1], "another");
  std::string g = work_file("star.pir", ">P1;a\na title\nMKV*\n>P1;b\nanother\nMKL*\n");
  EXPECT_EQ(format_of(g), "pir_aln");
}

TEST(ReaderFaults, PirTypeCodesAreNotPartOfTheName) {
  // Three header forms: a DL code, a P1 code and no code at all. The name starts after the
  // semicolon when there is one and ends at the first blank, so "Plain x" gives "Plain". An empty
  // title line must still be consumed as the title.
  std::string f = work_file("dl.pir", ">DL;dna1\n\nACGT\n*\n>P1;prot\n\nMKV\n*\n>Plain x\n\nMK*\n");
  Set s(get_pir_sequence(f.c_str(), nullptr));
  ASSERT_EQ(s.S->nseq, 3);
  EXPECT_STREQ(s.S->name[0], "dna1");
  EXPECT_STREQ(s.S->name[1], "prot");
  EXPECT_STREQ(s.S->name[2], "Plain");
}

TEST(ReaderFaults, NamesThatAgreeOnceCutAreMadeUnique) {
  // With the final digit these names are 101 characters long and differ in the last one alone, so
  // a cut at 100 makes them equal.
  std::string longer(100, 'n');
  std::string f = work_file("same.fa", ">a x\nACGT\n>a y\nACGA\n>" + longer + "1\nAC\n>" + longer + "2\nAG\n");
  Set s(main_read_seq(f.c_str()));
  ASSERT_EQ(s.S->nseq, 4);
  EXPECT_STREQ(s.S->name[0], "a");
  EXPECT_STREQ(s.S->name[1], "a_1");
  EXPECT_EQ(std::string(s.S->name[2]), longer);
  // The suffix is added after the cut, so this name is 102 characters long: code that handles
  // names cannot count on 100 as the upper bound.
  EXPECT_EQ(std::string(s.S->name[3]), longer + "_1");
}
