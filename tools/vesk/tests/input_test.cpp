// Options, reads and quality files, matrices, start-up tables and read names.
#include <cerrno>
#include <cstring>
#include <vector>

#include "helpers.h"

using namespace vesk_test;

namespace {

// Checks how command-line words, a reads file and an optional quality file turn into the state of
// a vesk::Assembly, and how bad input ends the process. Option tests pass their words through
// parse, while tests of reads and quality values write files into the test's own folder, read them
// into a record and look at its fields. A refusal runs as a gtest death test: a child process must
// exit with code 1 and print text matching a regular expression. The parent's record stays as it
// was, so one test can try many bad inputs in a row, but files written by the child remain in the
// shared folder.
void parse(vesk::Assembly &a, std::vector<std::string> words) {
  std::vector<char *> argv;
  // Static, because argv points into these strings and the tests look at options such as fnprefix
  // after parse has returned. The next call replaces the words, so a pointer into the old ones
  // must not be used after that.
  static std::vector<std::string> keep;
  keep = std::move(words);
  for (auto &w : keep) argv.push_back(&w[0]);
  vesk::parse_options(a, static_cast<int>(argv.size()), argv.data());
}

// One row tests one bound from both sides: `good` must store `expect` in the option that `field`
// points to, and `bad` must end the run with `message`. The message is a regular expression
// searched for in stderr, so a literal parenthesis in it needs a backslash.
struct OptionCase {
  const char *letter;
  const char *good;
  int vesk::Options::*field;
  int expect;
  const char *bad;
  const char *message;
};

}  // namespace

using InputTest = VeskTest;
struct InputDeathTest : VeskTest {
  // read_reads on a file r.fa holding `fasta` ends the run with `message`.
  void expect_reads_refused(const std::string &fasta, const char *message) {
    SCOPED_TRACE(message);
    write_file(path("r.fa"), fasta);
    // Only the child runs read_reads, so `run` is still unread when the next refused file comes.
    // The file itself is written by the parent and overwrites the previous r.fa.
    EXPECT_EXIT(vesk::read_reads(run, path("r.fa").c_str()), ::testing::ExitedWithCode(1), message);
  }
};

TEST_F(InputDeathTest, EachOptionAcceptsAndRefuses) {
  using namespace vesk;
  // Good and bad values mostly sit next to each other, so a bound that moves by one fails here: -b
  // takes 16 and 99 but refuses 15 and 100. For the far bounds of -m and -n the refused values are
  // the limits of int, which must be stopped by the factor's own limit of 1000 and not as numbers
  // that do not fit.
  const OptionCase cases[] = {
      {"-a", "11", &Options::halfbdwidth, 11, "10", "Value for band expansion size must be > 10"},
      {"-b", "16", &Options::qualcutoff, 16, "15", "Value for base quality cutoff for differences is between 16 and 99"},
      {"-b", "99", &Options::qualcutoff, 99, "100", "Value for base quality cutoff for differences is between 16 and 99"},
      {"-c", "6", &Options::clipqual, 6, "5", "Value for base quality cutoff for clipping is between 6 and 99"},
      {"-d", "21", &Options::qualscorecutoff, 21, "20", "Value for max qscore sum at differences must be >= 20"},
      {"-e", "11", &Options::clearance, 11, "10", "Value for clearance between no. of diff must be > 10"},
      {"-f", "2", &Options::gapmaxlencutoff, 2, "1", "Value for max gap length in any overlap must be > 1"},
      {"-g", "1", &Options::gapfac, 1, "0", "Value for gap penalty factor must be > 0"},
      {"-g", "1000", &Options::gapfac, 1000, "1001", "Value for gap penalty factor must be <= 1000"},
      {"-h", "3", &Options::simdifac, 3, "2", "Overhang percent length must be > 2"},
      {"-i", "21", &Options::segprscorecut, 21, "20", "Value for segment pair score cutoff must be > 20"},
      {"-j", "31", &Options::chainscorecut, 31, "30", "Value for chain score cutoff be must be > 30"},
      {"-k", "0", &Options::endclipflag, 0, "-1", "Value for end clipping flag must be >= 0"},
      {"-m", "1", &Options::match, 1, "0", "Value for match score factor must be > 0"},
      {"-m", "1000", &Options::match, 1000, "2147483647", "Value for match score factor must be <= 1000"},
      {"-n", "-1", &Options::mismatch, -1, "0", "Value for mismatch score factor must be < 0"},
      {"-n", "-1000", &Options::mismatch, -1000, "-2147483648", "Value for mismatch score factor must be >= -1000"},
      {"-o", "16", &Options::over_len, 16, "15", "Value for overlap length cutoff must be > 15"},
      {"-r", "0", &Options::revortoo, 0, "-1", "Value for reverse orientation must be >= 0"},
      {"-s", "251", &Options::cutoffscore, 251, "250", "Value for overlap similarity score cutoff must be > 250"},
      {"-t", "31", &Options::wordcountoff, 31, "30", "Value for max number of word matches must be > 30"},
      {"-u", "1", &Options::minsat, 1, "0", "Value for min number of constraints for correction must be > 0"},
      {"-v", "1", &Options::minlinks, 1, "0", "Value for min number of constraints for linking must be > 0"},
      {"-y", "6", &Options::cliplength, 6, "5", "Value for clipping range must be > 5"},
      {"-z", "1", &Options::clipdepth, 1, "0", "Value for min no. of good reads at clip pos must be > 0"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.letter);
    // A fresh record per row, so that a value stored by an earlier row cannot make this one pass.
    Assembly rec;
    parse(rec, {"vesk", "r.fa", c.letter, c.good});
    EXPECT_EQ(rec.opt.*c.field, c.expect);
    EXPECT_EXIT(parse(rec, {"vesk", "r.fa", c.letter, c.bad}), ::testing::ExitedWithCode(1), c.message);
  }
  Assembly rec;
  // Kept out of the table because its field is a float and not an int: the percentage is stored as
  // a fraction, 80 as 0.8.
  parse(rec, {"vesk", "r.fa", "-p", "80"});
  EXPECT_FLOAT_EQ(rec.opt.per_cent, 0.8f);
  EXPECT_EXIT(parse(rec, {"vesk", "r.fa", "-p", "65"}), ::testing::ExitedWithCode(1),
              "Value for overlap percent identity cutoff must be > 65");
  // The two options that take text instead of a number.
  parse(rec, {"vesk", "r.fa", "-x", "abc", "-w", "clip.txt"});
  EXPECT_STREQ(rec.opt.fnprefix, "abc");
  EXPECT_STREQ(rec.opt.clipfilename, "clip.txt");
}

TEST_F(InputDeathTest, ParsingRules) {
  using namespace vesk;
  // later pairs overwrite earlier ones; values past the largest read act alike
  parse(run, {"vesk", "r.fa", "-a", "30", "-a", "40"});
  EXPECT_EQ(run.opt.halfbdwidth, 40);
  parse(run, {"vesk", "r.fa", "-a", "2147483647"});
  // A large value that still fits an int is accepted but cut down to 1 << 26, that is 67108864.
  EXPECT_EQ(run.opt.halfbdwidth, 1 << 26);
  EXPECT_EXIT(parse(run, {"vesk", "r.fa", "a", "30"}), ::testing::ExitedWithCode(1), "Each option must begin with a dash");
  EXPECT_EXIT(parse(run, {"vesk", "r.fa", "-a", "x30"}), ::testing::ExitedWithCode(1),
              "An integer value is expected for each option except -x and -w.");
  EXPECT_EXIT(parse(run, {"vesk", "r.fa", "-l", "3"}), ::testing::ExitedWithCode(1),
              "Wrong option letter: -l \\(the options are -a to -z, without -l and -q\\)\\.\n");
  EXPECT_EXIT(parse(run, {"vesk", "r.fa", "-q", "5"}), ::testing::ExitedWithCode(1),
              "Wrong option letter: -q \\(the options are -a to -z, without -l and -q\\)\\.\n");
  EXPECT_EXIT(parse(run, {"vesk", "r.fa", "-A", "5"}), ::testing::ExitedWithCode(1),
              "Wrong option letter: -A \\(the options are -a to -z, without -l and -q\\)\\.\n");
  // a missing value, and values no int holds or no percentage can be
  const struct {
    // The first two rows end in an option letter with nothing after it, once directly and once
    // after a complete pair. The values with eleven nines do not fit a 32-bit int and must be
    // reported as out of range, not wrapped around.
    std::vector<std::string> words;
    const char *message;
  } bad[] = {
      {{"vesk", "r.fa", "-a"}, "A value is expected after the option -a.\n"},
      {{"vesk", "r.fa", "-a", "30", "-x"}, "A value is expected after the option -x.\n"},
      {{"vesk", "r.fa", "-a", "99999999999"}, "Value for band expansion size is out of range\n"},
      {{"vesk", "r.fa", "-n", "-99999999999"}, "Value for mismatch score factor is out of range\n"},
      {{"vesk", "r.fa", "-p", "101"}, "Value for overlap percent identity cutoff must be <= 100\n"},
  };
  for (const auto &c : bad) {
    SCOPED_TRACE(c.message);
    EXPECT_EXIT(parse(run, c.words), ::testing::ExitedWithCode(1), c.message);
  }
  // The upper bound is part of the range: 100 passes as 1.0, while 101 in the table above is
  // refused.
  parse(run, {"vesk", "r.fa", "-p", "100"});
  EXPECT_FLOAT_EQ(run.opt.per_cent, 1.0f);
}

TEST_F(InputTest, ComplementRuleAndBuffers) {
  // carriage returns end lines like line feeds, CR LF or alone
  load("junk before\n>r1 first read\r\nACGTNRY\r\n>r2\racgt\r\rRy\r");
  const vesk::Fragment *segment = run.reads.segment;
  ASSERT_EQ(run.reads.seg_num, 2);
  // Bases start at index 1 of seq and rseq, and seq_of skips the cell before them. The text ahead
  // of the first '>' belongs to no read.
  EXPECT_EQ(seq_of(segment[0].seq, segment[0].len), "ACGTNRY");
  // The read backwards with each letter complemented: ACGTNRY reversed is YRNTGCA, then Y and R
  // swap, N stays and TGCA becomes ACGT. Case is kept, so acgtRy below gives rYacgt.
  EXPECT_EQ(seq_of(segment[0].rseq, segment[0].len), "RYNACGT");
  EXPECT_EQ(segment[0].namelen, 13);
  EXPECT_EQ(segment[0].rseq[0], '>');
  EXPECT_EQ(segment[1].namelen, 2);
  EXPECT_EQ(seq_of(segment[1].seq, segment[1].len), "acgtRy");
  EXPECT_EQ(seq_of(segment[1].rseq, segment[1].len), "rYacgt");
  EXPECT_EQ(segment[1].rseq[0], '>');
  // The longest read counts, 7 bases against the 6 of r2.
  EXPECT_EQ(run.reads.maxreadlen, 7);
  for (int i = 0; i < 2; ++i) {
    // State of a read straight after reading, before any later step: -1 in conhead1 stands for an
    // empty constraint chain.
    EXPECT_EQ(segment[i].status, 0);
    EXPECT_EQ(segment[i].notcontained, 1);
    EXPECT_EQ(segment[i].conhead1, -1);
    EXPECT_FLOAT_EQ(segment[i].errrate[1], 1.0f);
  }
}

// A last header without a line end: a read of length 0.
// A file that ends in a header may have lost the rest of its last read.
TEST_F(InputDeathTest, LastReadWithoutBases) {
  for (const char *fasta : {">r1\nACGT\n>r2 x", ">r1\nACGT\n>r2 x\n", ">r1\r\nACGT\r\n>r2 x\r\n"})
    expect_reads_refused(fasta, "The file of reads .*r.fa ends in the header of its last read \\(line 3\\): it may be cut short.");
}

TEST_F(InputDeathTest, SequenceBytesMustBeLetters) {
  const struct {
    // A std::string and not a char pointer, because two rows hold a zero byte and need the
    // explicit length to carry it past that byte. Printable characters are reported in quotes,
    // others as two hex digits.
    std::string fasta;
    const char *message;
  } cases[] = {
      {">a\nACGT ACGT\n", "Line 2 of .*r.fa holds ' ', which is not a base letter."},
      {">a\nACGT\n>b x\nAC\x01GT\n", "Line 4 of .*r.fa holds byte 0x01, which is not a base letter."},
      {std::string(">a\nAC\0GT\n", 10), "Line 2 of .*r.fa holds byte 0x00, which is not a base letter."},
      {std::string(">a\nACGT\n>b\0c\nAC\n", 16), "Line 3 of .*r.fa holds byte 0x00 in a read's header."},
      {">a\r\nACGT\r\nAC-GT\r\n", "Line 3 of .*r.fa holds '-', which is not a base letter."},
      {">a\nAC\xff\n", "Line 2 of .*r.fa holds byte 0xFF, which is not a base letter."},
  };
  for (const auto &c : cases) expect_reads_refused(c.fasta, c.message);
}

TEST_F(InputTest, NameLengthAndNames) {
  load(">read1 abcd efgh\nACGT\n> blank\nAC\n>read7 clone=3\nA\n");
  // The length covers the whole header after '>': "read1 abcd efgh" has 15 characters. The copied
  // name below stops at the first blank.
  EXPECT_EQ(run.reads.segment[0].namelen, 15);
  char buf[64];
  vesk::Copyname(run, buf, 0, 50);
  EXPECT_STREQ(buf, "read1");
  vesk::Copyname(run, buf, 1, 50);
  // The header "> blank" starts with a blank, so the copied name is empty, while read_key skips
  // that blank and finds the word.
  EXPECT_STREQ(buf, "");
  vesk::Copynameorient(run, buf, 2, 0, 50);
  // Orientation 0 adds a minus sign to the name.
  EXPECT_STREQ(buf, "read7-");
  vesk::Copyname(run, buf, 0, 3);
  // The last argument limits the characters copied, here to three of five.
  EXPECT_STREQ(buf, "rea");
  EXPECT_EQ(vesk::read_key(run, 1), "blank");
  EXPECT_EQ(vesk::assembly_name(run, 2), "read7");
}

TEST_F(InputTest, NoQualityFile) {
  load(">a\nACGTACGT\n");
  EXPECT_EQ(run.reads.istherequal, 0);
  // Eight bases fill cells 1 to 8; cells 0 and 9 are the borders on either side and get the
  // default of 10 too.
  for (int k = 0; k <= 9; ++k) EXPECT_EQ(run.reads.segment[0].qual[k], 10);
  EXPECT_EQ(info_text(run).rfind("No file of quality values (.qual) is found\n", 0), 0u);
  std::vector<int32_t> l(1), r(1);
  vesk::CalClipWithQual(run, l.data(), r.data(), 20, 1);
  // Clip positions count from 1 and include both ends, so 1 and 8 keep the whole read.
  EXPECT_EQ(l[0], 1);
  EXPECT_EQ(r[0], 8);
}

TEST_F(InputTest, QualityValues) {
  load(">read1 abcd efgh\nACGT\n>b\nAC\n", "junk\n>read1 x\n2 98\n99 40\n>b\n0 3 7 8\n");
  const vesk::Fragment *segment = run.reads.segment;
  EXPECT_EQ(run.reads.istherequal, 1);
  // The values 2 98 99 40 become 4 4 99 40: 2 is raised to 4 and 98 is also stored as 4, while 99
  // is kept. The border cells 0 and 5 repeat their neighbours, 4 and 40.
  const int want[] = {4, 4, 4, 99, 40, 40};
  for (int k = 0; k <= 5; ++k) EXPECT_EQ(segment[0].qual[k], want[k]) << k;
  // The reverse strand holds the same values mirrored, borders included, so cell k equals cell 5 -
  // k.
  for (int k = 0; k <= 5; ++k) EXPECT_EQ(segment[0].rqual[k], want[5 - k]) << k;
  // Read b has two bases but four values. The first two, 0 and 3, are raised to 4, and the surplus
  // 7 and 8 are no error.
  EXPECT_EQ(segment[1].qual[1], 4);
  EXPECT_EQ(segment[1].qual[2], 4);
}

TEST_F(InputDeathTest, QualityFileErrors) {
  const std::string fa = ">read1 abcd efgh\nACGT\n";
  // The names read1x and read cover a name longer and one shorter than read1, so comparing only a
  // common prefix would not do. Too few values are an error both at the end of the file and before
  // another header.
  struct Case {
    const char *qual;
    const char *message;
  } cases[] = {
      {">read1x\n30 30 30 30\n", "Seq name and its .qual name are different for fragment: read1 abcd efgh\n"},
      {">read\n30 30 30 30\n", "Seq name and its .qual name are different for fragment: read1 abcd efgh\n"},
      {">read1\n30 30 30\n", "Short of quality values for fragment: read1 abcd efgh\n"},
      {">read1\n30 30 30\n>read2\n30\n", "Short of quality values for fragment"},
      {">read1\n30 -1 30 30\n", "Quality values not between 0 and 99 for fragment"},
      {">read1\n30 100 30 30\n", "Quality values not between 0 and 99 for fragment"},
      {"30 30 30 30\n", "File of quality values is short or wrong in format"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.qual);
    EXPECT_EXIT(load(fa, c.qual), ::testing::ExitedWithCode(1), c.message);
  }
  // matching names: with and without further words, and CR LF line ends
  load(fa, ">read1\n30 30 30 30\n");
  EXPECT_EQ(run.reads.istherequal, 1);
  // A second record, because `run` already holds the reads loaded just above.
  vesk::Assembly crlf;
  load_into(crlf, ">read1 abcd efgh\r\nACGT\r\n", ">read1\r\n30 31 32 33\r\n");
  EXPECT_EQ(crlf.reads.segment[0].qual[4], 33);
}

TEST_F(InputDeathTest, ReadsFileErrors) {
  // The system's reason is taken from strerror at run time, since its wording depends on the C
  // library.
  EXPECT_EXIT(vesk::read_reads(run, path("missing.fa").c_str()), ::testing::ExitedWithCode(1),
              "Cannot open .*missing.fa: " + std::string(std::strerror(ENOENT)) + "\\.");
  write_file(path("empty.fa"), "no records here\n");
  EXPECT_EXIT(vesk::read_reads(run, path("empty.fa").c_str()), ::testing::ExitedWithCode(1),
              "No read in FASTA format");
}

// Names as the results show them: up to the first blank.
TEST_F(InputDeathTest, ReadNamesMustDiffer) {
  // A tab ends a name as a space does, so "r1 left" and "r1<tab>right" clash. An empty header and
  // one starting with a blank both have the empty name.
  const struct {
    const char *fasta;
    const char *message;
  } cases[] = {
      {">a\nAC\n>b\nAC\n>a\nAC\n", "Two reads of .*r.fa have the name \"a\" \\(lines 1 and 5\\)."},
      {">r1 left\nAC\n>r1\tright\nAC\n", "Two reads of .*r.fa have the name \"r1\" \\(lines 1 and 3\\)."},
      {">\nAC\n> x\nAC\n", "Two reads of .*r.fa have the name \"\" \\(lines 1 and 3\\)."},
  };
  for (const auto &c : cases) expect_reads_refused(c.fasta, c.message);
  // A name that begins another one, or differs only in case, is a different name.
  write_file(path("r.fa"), ">a\nAC\n>ab\nAC\n>A\nAC\n");
  vesk::read_reads(run, path("r.fa").c_str());
  EXPECT_EQ(run.reads.seg_num, 3);
}

TEST_F(InputTest, ScoreMatricesAndTables) {
  using namespace vesk;
  // Indexed directly by character code, hence 128 by 128. Static keeps its 16384 ints off the
  // stack.
  static int m[128][128];
  build_matrix(run.opt, m, true);
  // With the flag true, an ambiguity letter paired with a base it can stand for scores 1, between
  // a match at 2 and a mismatch at -5: R covers A and G, Y covers C and T. N gains nothing, not
  // even against itself.
  EXPECT_EQ(m['A']['R'], 1);
  EXPECT_EQ(m['r']['g'], 1);
  EXPECT_EQ(m['y']['T'], 1);
  EXPECT_EQ(m['N']['N'], -5);
  EXPECT_EQ(m['N']['n'], -5);
  EXPECT_EQ(m['N']['A'], -5);
  EXPECT_EQ(m['K']['K'], 2);
  EXPECT_EQ(m['a']['A'], 2);
  EXPECT_EQ(m['A']['-'], -1);
  EXPECT_EQ(m['-']['-'], 0);
  build_matrix(run.opt, m, false);
  // With the flag false the same pair is a plain mismatch.
  EXPECT_EQ(m['A']['R'], -5);
  EXPECT_EQ(vert['a'], 0);
  EXPECT_EQ(vert['N'], 4);
  EXPECT_EQ(vert['-'], 5);
  MAKE(run);
  EXPECT_EQ(run.scoring.weighttable[25], 5);
  EXPECT_EQ(run.scoring.weighttable[12], 0);
}

TEST_F(InputTest, QualityRegion) {
  // low, high, low: the region is the high stretch
  std::string s(100, 'A');
  std::string qual = ">a\n";
  // Positions 21 to 90 get 35 and the rest 5, so with a cutoff of 20 the region is 21 to 90, which
  // is 70 bases long.
  for (int i = 1; i <= 100; ++i) qual += (i <= 20 || i > 90) ? "5 " : "35 ";
  load(">a\n" + s + "\n", qual);
  std::vector<int32_t> l(1), r(1);
  vesk::CalClipWithQual(run, l.data(), r.data(), 20, 1);
  EXPECT_EQ(l[0], 21);
  EXPECT_EQ(r[0], 90);
  run.opt.over_len = 70;
  vesk::CalClipWithQual(run, l.data(), r.data(), 20, 1);
  // A region of 70 bases is not enough when over_len is 70. The empty result has its left end past
  // its right end: the read length plus one, and 0.
  EXPECT_EQ(l[0], 101);
  EXPECT_EQ(r[0], 0);
}
