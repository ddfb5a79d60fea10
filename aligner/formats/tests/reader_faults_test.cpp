// Inputs that readers once read with data lost or invented: PIR records
// without '*', FASTA files that end in a header, lone CR line ends, names that agree once cut, PIR type codes
// other than P1, alignment rows of unequal length padded without a word,
// MSF files of other tools refused for their check sums, stop codons taken
// for gaps, and a '>' after blanks or residues read as residues (bad bytes
// and files without rows are rows of the reader table in readers_test.cpp).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "readers_env.h"
#include "formats/aln_readers.h"
#include "formats/format_identify.h"
#include "formats/seq_input.h"
#include "formats/seq_readers.h"
#include "records/alignment.h"
#include "base/memory.h"
#include "records/sequence.h"
#include "system/file_text.h"

namespace {

struct Set {
  Sequence *S;
  explicit Set(Sequence *s) : S(s) {}
  ~Set() { free_sequence(S, -1); }
};

std::string format_of(const std::string &file) {
  char *f = identify_seq_format(file.c_str());
  std::string s = f;
  vfree(f);
  return s;
}

}  // namespace

TEST(ReaderFaults, LoneCrLineEndsReadLikeLf) {
  std::string f = work_file("cr.fa", ">a one\rAC-GT\rAC\r>b\rACCGT\r");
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
  EXPECT_STREQ(q.S->seq[1], "mkl");
  std::string m = work_file("cr.msf", "PileUp\r\r MSF: 3\r\r//\r\ra ACG\rb A-G\r");
  Alignment *A = read_msf_aln(m.c_str(), nullptr);
  ASSERT_EQ(A->nseq, 2);
  EXPECT_STREQ(A->seq_al[1], "A-G");
  free_sequence(free_aln(A), -1);
}

// A file is PIR when every header is a PIR name and every record ends with
// '*': its title lines stay out of the residues. FASTA whose names carry a
// PIR type code (no title line, no '*') is FASTA and keeps every residue,
// and a line after a PIR header that holds blanks, commas or digits is the
// record's title there too. Where only some records have the '*', a record
// is cut short or lost its '*': the file is refused, naming the first such
// record's line (the file's last line when only the last record lacks it).
TEST(ReaderFaults, PirTypeCodesInFastaAndRecordsWithoutTheirStar) {
  const std::string coded = work_file("coded.fa", ">P1;a\nACDEFG\n>P1;b\nACDEFG\n");
  EXPECT_EQ(format_of(coded), "fasta_seq");
  {
    testing::internal::CaptureStderr();
    Set s(main_read_seq(coded.c_str()));
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("WARNING"), std::string::npos);
    ASSERT_EQ(s.S->nseq, 2);
    EXPECT_STREQ(s.S->name[0], "P1_a");
    EXPECT_STREQ(s.S->seq[0], "ACDEFG");
    EXPECT_STREQ(s.S->seq[1], "ACDEFG");
  }
  const std::string pir = work_file("star.pir", ">P1;a\na title\nMKV*\n>P1;b\nanother\nMKL*\n");
  EXPECT_EQ(format_of(pir), "pir_seq");  // a '*' is no sign of an alignment
  {
    Set s(main_read_seq(pir.c_str()));
    ASSERT_EQ(s.S->nseq, 2);
    EXPECT_STREQ(s.S->seq[0], "mkv");
    EXPECT_STREQ(s.S->seq_comment[1], "another");
  }
  const std::string some = work_file("some.pir", ">P1;a\ntitle\nMKV*\n>P1;b\nMKLW\n>P1;c\nMKLV\n");
  EXPECT_EQ(format_of(some), "fasta_seq");
  const std::string cut = work_file("cut.pir", ">P1;a\ntitle\nMKV*\n>P1;b\nt2\nMKLWAA\n");
  for (const auto &read : {main_read_seq, +[](const char *f) { return get_pir_sequence(f, nullptr); }}) {
    EXPECT_EXIT(read(some.c_str()), testing::ExitedWithCode(1),
                "file .*some.pir line 4: record P1;b \\(and 1 more: P1;c\\) lacks the closing '\\*' that the other PIR "
                "records of the file have: the record is cut short, or its '\\*' is missing \\[FATAL:ZORVAK\\]");
    EXPECT_EXIT(read(cut.c_str()), testing::ExitedWithCode(1),
                "file .*cut.pir line 6: the last record, P1;b, lacks the closing '\\*' that every other PIR record of "
                "the file has: the file is cut short \\[FATAL:ZORVAK\\]");
  }
  // Titles of real PIR entries in a file without '*': the titles are
  // comments, in the identification as in the reading (their '.' and '-'
  // make no alignment).
  const std::string titled =
      work_file("titled.pir",
                ">P1;LYSC_HUMAN\nLysozyme C precursor (EC 3.2.1.17) - human\nKVFERCELARTLKR\n"
                ">P1;LYSC_CHICK\nlysozyme, chicken, 129 aa\r\nKVFGRCELAAAMKR\n>DL;dna\n\nACGT\n");
  EXPECT_EQ(format_of(titled), "fasta_seq");
  testing::internal::CaptureStderr();
  Set t(main_read_seq(titled.c_str()));
  EXPECT_EQ(testing::internal::GetCapturedStderr().find("WARNING"), std::string::npos);
  ASSERT_EQ(t.S->nseq, 3);
  EXPECT_STREQ(t.S->name[0], "P1_LYSC_HUMAN");
  EXPECT_STREQ(t.S->seq[0], "KVFERCELARTLKR");
  EXPECT_STREQ(t.S->seq_comment[0], "Lysozyme C precursor (EC 3.2.1.17) - human");
  EXPECT_STREQ(t.S->seq[1], "KVFGRCELAAAMKR");
  EXPECT_STREQ(t.S->seq_comment[1], "lysozyme, chicken, 129 aa");
  EXPECT_STREQ(t.S->seq[2], "ACGT");  // an empty line is no title
}

// A FASTA file that ends inside the header of its last record is cut short:
// refused naming the header's line. An empty last record after a whole
// header line is read as empty, with a warning naming it, as are empty
// records before the last (without a word) and lists of names.
TEST(ReaderFaults, FastaEndingInAHeader) {
  const std::string cut = work_file("cut.fa", ">a x\nMKV\n>b y\nMKL\n>c long na");
  for (const auto &read : {main_read_seq, +[](const char *f) {
                             Alignment *A = main_read_aln(f, nullptr);
                             return A ? free_aln(A) : nullptr;
                           }})
    EXPECT_EXIT(read(cut.c_str()), testing::ExitedWithCode(1),
                "file .*cut.fa line 5: the file ends inside the header of its last record, c, which holds no residue: "
                "the file is cut short \\[FATAL:ZORVAK\\]");
  const struct {
    const char *file, *text;
    int nseq;
    const char *warning;
  } cases[] = {
      {"blank.fa", ">a x\nMKV\n>b\n\n  \n", 2,
       "file .*blank.fa line 3: the last record, b, holds no residue: it is read as an empty sequence \\(is the "
       "file cut short\\?\\)"},
      {"middle.fa", ">a\nMKV\n>b\n>c\nMKL\n", 3, nullptr},
      {"names.fa", ">a\n>b\n>c", 3, nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file);
    testing::internal::CaptureStderr();
    Set s(main_read_seq(work_file(c.file, c.text).c_str()));
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_NE(s.S, nullptr);
    EXPECT_EQ(s.S->nseq, c.nseq);
    if (c.warning) EXPECT_TRUE(testing::internal::RE::PartialMatch(err, testing::internal::RE(c.warning))) << err;
    else EXPECT_EQ(err.find("WARNING"), std::string::npos) << err;
  }
}

TEST(ReaderFaults, PirTypeCodesAreNotPartOfTheName) {
  std::string f = work_file("dl.pir", ">DL;dna1\n\nACGT\n*\n>P1;prot\n\nMKV\n*\n>Plain x\n\nMK*\n");
  Set s(get_pir_sequence(f.c_str(), nullptr));
  ASSERT_EQ(s.S->nseq, 3);
  EXPECT_STREQ(s.S->name[0], "dna1");
  EXPECT_STREQ(s.S->name[1], "prot");
  EXPECT_STREQ(s.S->name[2], "Plain");
}

TEST(ReaderFaults, NamesThatAgreeOnceCutAreMadeUnique) {
  std::string longer(100, 'n');
  std::string f = work_file("same.fa", ">a x\nACGT\n>a y\nACGA\n>" + longer + "1\nAC\n>" + longer + "2\nAG\n");
  Set s(main_read_seq(f.c_str()));
  ASSERT_EQ(s.S->nseq, 4);
  EXPECT_STREQ(s.S->name[0], "a");
  EXPECT_STREQ(s.S->name[1], "a_1");
  EXPECT_EQ(std::string(s.S->name[2]), longer);
  EXPECT_EQ(std::string(s.S->name[3]), longer + "_1");
}

// FASTA and PIR alignments whose rows differ in length are padded with gaps,
// with a warning that names the shorter rows.
TEST(ReaderFaults, UnequalAlignmentRowsArePaddedWithAWarning) {
  const struct {
    const char *file, *rows;
    int width;
    const char *last_row;
  } cases[] = {
      {"fasta_aln/bad.1", "s2 (7), s4 (2)", 10, "AC--------"},
      {"pir_aln/bad.2", "s2 (6)", 10, "acdegf----"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file);
    testing::internal::CaptureStderr();
    Alignment *A = main_read_aln(fixture(c.file).c_str(), nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_NE(A, nullptr);
    EXPECT_EQ(A->len_aln, c.width);
    EXPECT_STREQ(A->seq_al[A->nseq - 1], c.last_row);
    EXPECT_NE(err.find("the alignment's rows differ in length; padded with gaps to " + std::to_string(c.width) +
                       " columns: " + c.rows + " [ZORVAK:WARNING]"),
              std::string::npos)
        << err;
    free_sequence(free_aln(A), -1);
  }
  testing::internal::CaptureStderr();
  Alignment *A = main_read_aln(fixture("fasta_aln/good.1").c_str(), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr().find("differ in length"), std::string::npos);
  free_sequence(free_aln(A), -1);
}

// Rows of a repeated name are renamed with the set read with them, so that
// each row keeps its own residues.
TEST(ReaderFaults, RepeatedNamesKeepTheirRows) {
  std::string f = work_file("repeated.fa", ">a\nAC-DE\n>a\nKLMNP\n>b\nAC-DE\n");
  testing::internal::CaptureStderr();
  Alignment *A = main_read_aln(f.c_str(), nullptr);
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_NE(A, nullptr);
  ASSERT_EQ(A->nseq, 3);
  EXPECT_STREQ(A->name[1], "a_1");
  EXPECT_STREQ(A->seq_al[1], "KLMNP");
  EXPECT_STREQ(A->S->name[1], "a_1");
  EXPECT_STREQ(A->S->seq[1], "KLMNP");
  EXPECT_NE(err.find("a is duplicated in File " + f), std::string::npos) << err;
  free_sequence(free_aln(A), -1);
}

// A check sum other than the header's Check: (computed as GCG does, over the
// row as written, '~' and '.' included) is a warning naming the rows; the
// MSF files of clustalo and seqret carry the right ones, kalign's others.
TEST(ReaderFaults, MsfCheckSumsOtherThanTheHeadersAreAWarning) {
  const struct {
    const char *file, *warning;
  } cases[] = {
      {"msf/good.2", "the check sums of 1 MSF rows are not their header's Check:; the rows are read as written: s2 "
                     "(238 where the header gives 9953) [ZORVAK:WARNING]"},
      {"outside/kalign.msf", "the check sums of 4 MSF rows are not their header's Check:; the rows are read as "
                             "written: HBA_HUMAN (1053 where the header gives 4507), HBB_HUMAN"},
      {"outside/clustalo.msf", nullptr},
      {"outside/seqret.msf", nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file);
    testing::internal::CaptureStderr();
    Alignment *A = main_read_aln(fixture(c.file).c_str(), nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_NE(A, nullptr);
    EXPECT_GE(A->nseq, 3);
    if (c.warning) EXPECT_NE(err.find(c.warning), std::string::npos) << err;
    else EXPECT_EQ(err.find("check sum"), std::string::npos) << err;
    free_sequence(free_aln(A), -1);
  }
}

// A '*' that ends a sequence (a stop codon) is no sign of an alignment: the
// sequences are read without a padding warning. A '*' inside a sequence is
// removed, with a warning naming the sequences that held one.
TEST(ReaderFaults, StopCodonsAreNoGapsAndInnerOnesAreReported) {
  const std::string ends = work_file("stops.fa", ">a\nMKVLAAGIVACDE*\n>b\nMKVLAGFEEKFIVACDF*\n>c\nMKVLAGIWACDF*\n");
  EXPECT_EQ(format_of(ends), "fasta_seq");
  testing::internal::CaptureStderr();
  {
    Set s(main_read_seq(ends.c_str()));
    ASSERT_EQ(s.S->nseq, 3);
    EXPECT_STREQ(s.S->seq[1], "MKVLAGFEEKFIVACDF");
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr().find("WARNING"), std::string::npos);

  const std::string inner = work_file("inner.fa", ">a\nMKVFE*EKF*\n>b\nMKVLAG*\n>c\nMK*VL*AGW\n");
  EXPECT_EQ(format_of(inner), "fasta_seq");
  testing::internal::CaptureStderr();
  {
    Set s(main_read_seq(inner.c_str()));
    ASSERT_EQ(s.S->nseq, 3);
    EXPECT_STREQ(s.S->seq[0], "MKVFEEKF");
    EXPECT_STREQ(s.S->seq[2], "MKVLAGW");
  }
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("file " + inner + ": 2 sequences hold a '*' (a stop codon) inside the residues; the '*' is "
                     "removed and the residues on both sides joined: a, c [ZORVAK:WARNING]"),
            std::string::npos)
      << err;

  // In PIR the '*' closes a record: residues after it mean that the next
  // record's header is missing.
  const std::string pir = work_file("inner.pir", ">P1;a\ntitle\nMKV*LL*\n>P1;b\nt\nMKL*\n");
  EXPECT_EXIT(get_pir_sequence(pir.c_str(), nullptr), testing::ExitedWithCode(1),
              "file .*inner.pir line 3: residues after the '\\*' that closes record a: the header of the next record "
              "is missing \\[FATAL:ZORVAK\\]");
}

// Every '>' outside a header line opens a record, whether it begins its
// line or follows blanks or residues on it; a '>' inside a header line
// belongs to the header. A '>' that ends a record and is not the first
// character of its line is reported once per reading of the file, naming
// the first line and how many.
TEST(ReaderFaults, EveryGreaterThanOutsideAHeaderLineOpensARecord) {
  const std::string tail = "; each such '>' opens a record, and the rest of its line is the record's header "
                           "[ZORVAK:WARNING]";
  struct Case {
    const char *what, *text;
    std::vector<std::string> names, rows;
    const char *warning;  // after "file <path> "; "" for none
  } cases[] = {
      {"blanks before '>'", ">a\nMKVL\n >b-1 x\nMKLV\n>c\nMKVV\n", {"a", "b-1", "c"}, {"MKVL", "MKLV", "MKVV"},
       "line 3: 1 '>' is not the first character of its line"},
      {"'>' after residues", ">a\nMKVL>b x\nMKLV\n", {"a", "b"}, {"MKVL", "MKLV"},
       "line 2: 1 '>' is not the first character of its line"},
      {"tab before '>'", ">a\nMKVL\n\t>b\nMKLV\n", {"a", "b"}, {"MKVL", "MKLV"},
       "line 3: 1 '>' is not the first character of its line"},
      {"several, CR LF", ">a\r\nMKVL>b\r\nMKLV >c\r\nMKVV\r\n", {"a", "b", "c"}, {"MKVL", "MKLV", "MKVV"},
       "line 2: 2 '>' are not the first character of their lines"},
      {"'>' at a line start", ">a\nMKVL\n>b\nMKLV\n", {"a", "b"}, {"MKVL", "MKLV"}, ""},
      {"blank lines and blanks before the first header", "\n \n\n  >a\nMKVL\n>b\nMKLV\n", {"a", "b"},
       {"MKVL", "MKLV"}, ""},
      {"'>' inside a header line", ">a x>y\nMKVL\n>b\nMKLV\n", {"a", "b"}, {"MKVL", "MKLV"}, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string f = work_file("gt.fa", c.text);
    EXPECT_EQ(format_of(f), "fasta_seq");  // a '-' of a header is no gap
    {
      Set s(get_fasta_sequence(f.c_str(), nullptr));
      ASSERT_NE(s.S, nullptr);
      ASSERT_EQ(s.S->nseq, (int)c.names.size());
      for (int i = 0; i < s.S->nseq; i++) {
        EXPECT_EQ(s.S->name[i], c.names[i]);
        EXPECT_EQ(s.S->seq[i], c.rows[i]);
      }
    }
    for (bool aln : {false, true}) {
      testing::internal::CaptureStderr();
      Alignment *A = aln ? main_read_aln(f.c_str(), nullptr) : nullptr;
      Set s(aln ? nullptr : main_read_seq(f.c_str()));
      const std::string err = testing::internal::GetCapturedStderr();
      const int n = aln ? (A ? A->nseq : 0) : (s.S ? s.S->nseq : 0);
      ASSERT_EQ(n, (int)c.names.size()) << err;
      for (int i = 0; i < n; i++) EXPECT_EQ(aln ? A->name[i] : s.S->name[i], c.names[i]);
      if (A) free_sequence(free_aln(A), -1);
      if (*c.warning) {
        const std::string message = "WARNING: file " + f + " " + c.warning + tail;
        EXPECT_NE(err.find(message), std::string::npos) << err;
        EXPECT_EQ(err.find(message, err.find(message) + 1), std::string::npos) << err;  // once
      } else {
        EXPECT_EQ(err.find("WARNING"), std::string::npos) << err;
      }
    }
  }
  // identification counts the records the same way: a PIR-named record
  // opened after blanks lacks its '*'
  const std::string pir = work_file("gt.pir", ">P1;a\nMKV*\n >P1;b\nMKL\n");
  EXPECT_EQ(format_of(pir), "fasta_seq");
  File_text text(pir.c_str());
  EXPECT_EQ(pir_records_without_star(text.text()), std::vector<std::string>{"P1;b"});
}
