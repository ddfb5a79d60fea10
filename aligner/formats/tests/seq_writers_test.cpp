// Sequence writers, reports of statistics, similarities and weights.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "formats/aln_reports.h"
#include "formats/seq_writers.h"
#include "formats/tests/writer_test_util.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "records/sequence.h"
#include "records/small_records.h"

using zvt::make_aln;
using zvw::lines_of;
using zvw::path;
using zvw::row_of;
using zvw::slurp;

namespace {

TEST(FastaSeqWriter, UngapsWrapsAndComments)
{
  // Row a has exactly 50 residues once its gap is gone. A full line of 50 gets its own newline and
  // the record another, which gives the empty line before b; the two residues of b get just one.
  Alignment *A = make_aln({{"a", "A-" + row_of('C', 49)}, {"b", "AC"}});
  // A comment made of blanks counts as none: the header stays ">a" without a trailing blank.
  set_text_row(A->seq_comment, 0, "  ");
  set_text_row(A->seq_comment, 1, "hello");
  std::string f = path("s.fa");
  output_fasta_seq(f.c_str(), A);
  EXPECT_EQ(slurp(f), ">a\nA" + row_of('C', 49) + "\n\n>b hello\nAC\n");
  // output_fasta_seq takes the gaps out of the alignment itself, so code that still needs the
  // columns must not use A after it.
  EXPECT_STREQ(A->seq_al[0], ("A" + row_of('C', 49)).c_str());
  main_output_fasta_seq(f.c_str(), A, 27);
  // The comment hello, which the first call put behind the name, is absent here.
  EXPECT_EQ(lines_of(slurp(f))[3], ">b");
  free_aln(A);
}

// Written through a buffer: records run past several flushes, gapped rows are
// written without their gaps and left as they are.
TEST(FastaSeqWriter, ManyRecordsAndGappedRowsLeftAlone)
{
  // The rows hold 20 to 109 residues, 386,100 in all, so the output is far larger than a small
  // buffer.
  std::vector<std::pair<std::string, std::string>> rows;
  std::string want;
  for (int i = 0; i < 6000; i++) {
    std::string residues = row_of("ACDEFGHIKL"[i % 10], 20 + i % 90);
    std::string row = residues;
    // Every third row gets three gap symbols in its middle. The expected text is built from
    // residues, which stays without them.
    if (i % 3 == 0) row.insert(row.size() / 2, "-.~");
    rows.push_back({"s" + std::to_string(i), row});
    want += ">s" + std::to_string(i) + "\n";
    // Only a full chunk of 50 ends with a newline here; the next statement ends the record. For i
    // = 80 there are 100 residues, so two full lines are followed by an empty one.
    for (size_t k = 0; k < residues.size(); k += 50) want += residues.substr(k, 50) + (k + 50 <= residues.size() ? "\n" : "");
    want += "\n";
  }
  Alignment *A = make_aln(rows);
  std::string f = path("many.fa");
  write_fasta_seq(f.c_str(), A);
  EXPECT_EQ(slurp(f), want);
  // Row 0 is one of the gapped rows. Unlike output_fasta_seq, write_fasta_seq must leave it as it
  // was.
  EXPECT_EQ(std::string(A->seq_al[0]), rows[0].second);
  free_aln(A);
}

TEST(FastaSeqWriter, SubAlignmentsAndSingleRecords)
{
  Alignment *A = make_aln({{"a", "A-C"}, {"b", "AGC"}, {"c", "--C"}});
  std::string f = path("sub.fa");
  // Rows come out in the order of the index list, c before a, and keep their gaps. The blank after
  // the name is there even without a comment.
  int rows[] = {2, 0};
  output_fasta_sub_aln(&f[0], A, 2, rows);
  EXPECT_EQ(slurp(f), ">c \n--C\n>a \nA-C\n");
  int g1[] = {1}, g2[] = {0};
  // ns holds the size of each group and ls its row indexes; the groups are written one after the
  // other, so b precedes a.
  int ns[] = {1, 1};
  int *ls[] = {g1, g2};
  output_fasta_sub_aln2(&f[0], A, ns, ls);
  EXPECT_EQ(slurp(f), ">b \nAGC\n>a \nA-C\n");
  output_fasta_seqX(&f[0], "w", nullptr, A, 0);
  EXPECT_EQ(slurp(f), ">a \nAC\n");
  // Valid rows are 0 to 2, so index 3 ends the process.
  EXPECT_EXIT(output_fasta_seqX(&f[0], "w", nullptr, A, 3), testing::ExitedWithCode(1), "output_fasta_seqX");
  free_aln(A);
}

TEST(FastaSeqWriter, OneFilePerRowWithSafeNames)
{
  std::string dir = path("per_row");
  std::filesystem::create_directories(dir);
  // The names try a dash, which stays, and slashes and a leading dot, which become underscores:
  // ../evil/x gives _._evil_x.
  Alignment *A = make_aln({{"a-1", "A-C"}, {"../evil/x", "AG"}, {".hidden", "T"}});
  {
    // The writers create files by bare name, so they run with dir as the current folder.
    zvw::In_dir in(dir);
    output_fasta_seq1("name", A);
    output_fasta_seq1("name.fa", A);
    output_fasta_seq1("other", A);
  }
  EXPECT_EQ(slurp(dir + "/a-1.seq"), ">a-1 \nAC\n");
  EXPECT_TRUE(std::filesystem::exists(dir + "/a-1.fa"));
  EXPECT_TRUE(std::filesystem::exists(dir + "/_._evil_x.seq"));
  EXPECT_TRUE(std::filesystem::exists(dir + "/_hidden.fa"));
  // Seen from per_row, ../evil would be this path; finding it would mean a row name had led out of
  // the folder.
  EXPECT_FALSE(std::filesystem::exists(path("evil")));
  free_aln(A);
}

// The names of the files of one row (or one pair of rows) each: "<row>.seq"
// whatever the name given, unless it begins with "name" and carries an
// extension; the pairs ignore the name; PIR rows and the pairwise files
// put it first.
TEST(FastaSeqWriter, RowFileNames)
{
  Alignment *A = make_aln({{"a", "A-C"}, {"b/x", "AG"}, {"c", "T"}});
  using Names = std::vector<std::string>;
  const auto names = [](const std::vector<Row_file> &files) {
    Names n;
    for (const Row_file &f : files) n.push_back(f.file);
    return n;
  };
  // An extension may follow "name" after a dot or an underscore. Plain "name" has none and falls
  // back to .seq, and the folder in out/run has no effect.
  struct Case {
    const char *given;
    Names one;
  } cases[] = {
      {"", {"a.seq", "b_x.seq", "c.seq"}},
      {nullptr, {"a.seq", "b_x.seq", "c.seq"}},
      {"three.fasta_seq1", {"a.seq", "b_x.seq", "c.seq"}},
      {"name", {"a.seq", "b_x.seq", "c.seq"}},
      {"name.fa", {"a.fa", "b_x.fa", "c.fa"}},
      {"name_fa", {"a.fa", "b_x.fa", "c.fa"}},
      {"out/run", {"a.seq", "b_x.seq", "c.seq"}},
  };
  for (const Case &c : cases) EXPECT_EQ(names(fasta_seq1_files(c.given, A)), c.one) << (c.given ? c.given : "null");
  // Three rows give the pairs (0,1), (0,2) and (1,2), in this order, so pairs[1] below is a with
  // c.
  EXPECT_EQ(names(fasta_seq2_files(A)), (Names{"a__b_x.fa", "a__c.fa", "b_x__c.fa"}));
  EXPECT_EQ(names(pir_seq1_files("x", A)), (Names{"x_a.seq", "x_b_x.seq", "x_c.seq"}));
  const std::vector<Row_file> pairs = fasta_seq2_files(A);
  EXPECT_EQ(pairs[1].row, "a");
  EXPECT_EQ(pairs[1].second, "c");
  // Only the file name is made safe; the row keeps its real name, which refuse_row_files needs for
  // its message.
  EXPECT_EQ(fasta_seq1_files("", A)[1].row, "b/x");
  free_aln(A);
}

// Two rows whose names are one file name once made safe (or are equal)
// would lose one of them: nothing is written, the message names both.
TEST(FastaSeqWriterDeathTest, RowFilesThatMeetAreRefused)
{
  // The messages are patterns, so the parentheses of the pairs are escaped. In the last case the
  // four names differ, yet the separator makes both pairs x__y__z.fa.
  struct Case {
    std::vector<std::pair<std::string, std::string>> rows;
    bool pairs;
    const char *message;
  } cases[] = {
      {{{"a/b", "AC"}, {"a_b", "AG"}}, false, "-output x would write the sequences a/b and a_b to one file, a_b.seq"},
      {{{".x", "AC"}, {"_x", "AG"}}, false, "the sequences .x and _x to one file, _x.seq"},
      {{{"s", "AC"}, {"s", "AG"}}, false, "the sequences s and s to one file, s.seq"},
      {{{"a/b", "AC"}, {"a_b", "AG"}, {"c", "T"}}, true, "the pairs \\(a/b, c\\) and \\(a_b, c\\) to one file, a_b__c.fa"},
      {{{"x__y", "AC"}, {"z", "AG"}, {"x", "T"}, {"y__z", "W"}}, true, "the pairs \\(x__y, z\\) and \\(x, y__z\\)"},
  };
  for (const Case &c : cases) {
    Alignment *A = make_aln(c.rows);
    // The list is built in the test process; only the refusal runs in the child.
    const std::vector<Row_file> files = c.pairs ? fasta_seq2_files(A) : fasta_seq1_files("", A);
    EXPECT_EXIT(refuse_row_files("-output x", files), testing::ExitedWithCode(1), c.message);
    free_aln(A);
  }
  // The names a_b.seq and a_c.seq differ. This call is made without a child, so an exit here would
  // end the whole test program.
  Alignment *A = make_aln({{"a/b", "AC"}, {"a_c", "AG"}});
  refuse_row_files("-output x", fasta_seq1_files("", A));  // returns
  free_aln(A);
}

TEST(FastaSeqWriterDeathTest, PairFilesEndTheProcess)
{
  std::string dir = path("pairs");
  std::filesystem::create_directories(dir);
  Alignment *A = make_aln({{"a", "A-C"}, {"b", "AG"}, {"c", "T"}});
  // The writer ends the process with code 0 when done. It runs in a child, whose files stay on
  // disk for the checks below, while the folder of the test process does not change.
  EXPECT_EXIT(
      {
        zvw::In_dir in(dir);
        output_fasta_seq2("pre", A);
      },
      testing::ExitedWithCode(0), "");
  EXPECT_EQ(slurp(dir + "/a__b.fa"), ">a\nAC\n>b\nAG\n");
  EXPECT_EQ(slurp(dir + "/a__c.fa"), ">a\nAC\n>c\nT\n");
  EXPECT_TRUE(std::filesystem::exists(dir + "/b__c.fa"));
  // The name given, "pre", has no part in the names of pair files.
  EXPECT_FALSE(std::filesystem::exists(dir + "/pre_a__c.fa"));
  free_aln(A);
}

TEST(OtherSeqWriters, GorGotohPirAndDump)
{
  // Row a has 50 residues without its gap, a full line, so @ stands on a line of its own. The two
  // residues of b are followed by @ directly.
  Alignment *A = make_aln({{"a", "a-" + row_of('c', 49)}, {"b", "m-k"}});
  std::string f = path("x.gor");
  output_gor_seq(f.c_str(), A);
  EXPECT_EQ(slurp(f), "!a 50 \nA" + row_of('C', 49) + "\n@\n!b 2 \nMK@\n");
  // This writer changes the alignment too: the row has lost its gap and is in upper case. The
  // other writers therefore get alignments of their own.
  EXPECT_STREQ(A->seq_al[1], "MK");
  Alignment *B = make_aln({{"a", "A-C"}, {"b", "ACG"}});
  output_gotoh_seq(f.c_str(), B);
  // The header gives the number of rows and max_len, which is taken from B so as not to depend on
  // how make_aln sizes it.
  EXPECT_EQ(slurp(f), "2 " + std::to_string(B->max_len) + "\n>a\nAC//\n>b\nACG//\n");
  // one PIR file per row: the PIR code heads the record, the file is named
  // after the prefix and the row alone
  Alignment *C = make_aln({{"d", "AC-GT"}, {"p", "MK-LV"}});
  std::string dir = path("pir1");
  std::filesystem::create_directories(dir);
  {
    zvw::In_dir in(dir);
    output_pir_seq1("base", C);
  }
  // The PIR code follows the residues: ACGT gets DL and MKLV gets P1.
  EXPECT_EQ(slurp(dir + "/base_d.seq"), ">DL;d\n\nACGT\n*\n");
  EXPECT_EQ(slurp(dir + "/base_p.seq"), ">P1;p\n\nMKLV\n*\n");
  std::vector<std::string> files;
  for (const auto &e : std::filesystem::directory_iterator(dir)) files.push_back(e.path().filename());
  // A directory is listed in no fixed order, so the names are sorted. Comparing the whole list
  // also shows that no other file was made.
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"base_d.seq", "base_p.seq"}));
  Alignment *D = make_aln({{"a", "A-C"}, {"b", "ACG"}});
  int rows[] = {1};
  dump_msa(f.c_str(), D, 1, rows);
  // A dumped row is its index in the alignment, counted from 0, and its text with gaps.
  EXPECT_EQ(slurp(f), "1 ACG\n");
  free_aln(A);
  free_aln(B);
  free_aln(C);
  free_aln(D);
}

TEST(GorReader, PredictedStates)
{
  std::string f = path("pred.gor");
  {
    FILE *fp = fopen(f.c_str(), "w");
    fprintf(fp, "!one 3\n");
    // The second word of a line is the state. The reader must return it and not the residue, which
    // here would give AAA in place of HEC.
    for (int i = 0; i < 3; i++) fprintf(fp, "A %c 0.1 0.2 0.3\n", "HEC"[i]);
    fprintf(fp, "!two 2\nK C 0.5 0.5 0.0\nL H 0.1 0.1 0.8\n");
    fclose(fp);
  }
  Sequence *S = get_struc_gor(f.c_str());
  ASSERT_EQ(S->nseq, 2);
  EXPECT_STREQ(S->name[0], "one");
  EXPECT_STREQ(S->seq[0], "HEC");
  EXPECT_STREQ(S->seq[1], "CH");
  free_sequence(S, -1);
}

TEST(SequenceReport, NamesAndLargeSets)
{
  // The names differ in length so that the report has to pad a to the width of bbb.
  Sequence *S = zvt::make_seq({{"a", "ACD"}, {"bbb", "AC"}});
  set_text_row(S->file, 0, "f");
  set_text_row(S->file, 1, "f");
  std::string f = path("report.txt");
  FILE *fp = fopen(f.c_str(), "w");
  display_sequences_names(S, fp, 0, 0);
  fclose(fp);
  EXPECT_EQ(slurp(f), "\nINPUT SEQUENCES: 2 SEQUENCES  [Unknown type]"
                      "\n  Input File f   Seq a   Length    3 type  Struct Unchecked"
                      "\n  Input File f   Seq bbb Length    2 type  Struct Unchecked\n");
  free_sequence(S, -1);
  EXPECT_EXIT(display_sequences_names(nullptr, stderr, 0, 0), testing::ExitedWithCode(1), "NO SEQUENCE READ");
}

TEST(Statistics, ModesAndGapRuns)
{
  // Row r1 has three residues and gap runs of 2, 1 and 2 places. The report counts 3 runs, not 5
  // places, over 8 columns.
  Alignment *A = make_aln({{"r1", "--AB-C--"}, {"row2", "ABCDEFGH"}});
  std::string f = path("stats.txt");
  output_statistics(f.c_str(), A, nullptr);
  auto L = lines_of(slurp(f));
  EXPECT_EQ(L[0], "name  ngap  nres  ");
  EXPECT_EQ(L[1], "r1    3     3     2     8     ");
  // The L column gives the alignment length: r1 shows 8 although it has three residues.
  output_statistics(f.c_str(), A, "_hnL");
  EXPECT_EQ(slurp(f), "name  \nr1    8     \nrow2  8     \n");
  output_statistics(f.c_str(), A, "NLnt");
  EXPECT_EQ(lines_of(slurp(f))[0], "NSEQ 2 LEN  8 ");
  free_aln(A);
}

TEST(Similarities, MatrixFileAndTable)
{
  // Equal places out of four: a and b share 3 (75%), a and c none, b and c one (25%). The average
  // of a is (75 + 0) / 2 = 37.50 and the total (75 + 0 + 25) / 3 = 33.33.
  Alignment *A = make_aln({{"a", "AAAA"}, {"b", "AAAT"}, {"c", "TTTT"}});
  std::string f = path("sim.txt");
  output_similarities(f.c_str(), A, "sim");
  auto L = lines_of(slurp(f));
  EXPECT_EQ(L[0], "# ZV_SIMILARITY_MATRIX_FORMAT_01");
  EXPECT_EQ(L[1], "# SEQ_INDEX a 0");
  EXPECT_EQ(L[4], "# PW_SEQ_DISTANCES ");
  EXPECT_EQ(L[5], "BOT\t    0    1\t 75.00 a\t b\t 75.00");
  EXPECT_EQ(L[6], "TOP\t    1    0\t 75.00 b\t a\t 75.00");
  // Five header lines, a BOT and a TOP line for each of three pairs, three averages and the total.
  EXPECT_EQ(L.size(), 5u + 6u + 3u + 1u);
  EXPECT_EQ(L[11], "AVG\t 0\t a\t *\t 37.50");
  EXPECT_EQ(L[14], "TOT\t TOT\t *\t 33.33");
  // Only the cells above the diagonal are filled, and the total is (10 + 20 + 30) / 3 = 20.
  // Counting the zero cells below it as well would give 10.
  int **table = declare_int(3, 3);
  table[0][1] = 10;
  table[0][2] = 20;
  table[1][2] = 30;
  output_similarities(f.c_str(), A, "_memory_", table);
  EXPECT_EQ(lines_of(slurp(f))[14], "TOT\t TOT\t *\t 20.00");
  free_int(table, -1);
  // The mode _memory_ reads its values from the table, so leaving the table out ends the process.
  EXPECT_EXIT(output_similarities(f.c_str(), A, "_memory_"), testing::ExitedWithCode(1), "similarity table");
  free_aln(A);
}

TEST(Similarities, ActivityModes)
{
  // 'O' is inactive: a and b share one active place out of three.
  Alignment *A = make_aln({{"a", "IIOO"}, {"b", "IOIO"}, {"c", "OOOO"}});
  std::string f = path("sar.txt");
  for (const char *mode : {"_sar", "_sarmat2"}) {
    output_similarities(f.c_str(), A, mode);
    auto L = lines_of(slurp(f));
    ASSERT_EQ(L.size(), 15u) << mode;
    EXPECT_EQ(L[5], "BOT\t    0    1\t 33.33 a\t b\t 33.33") << mode;
    EXPECT_EQ(L[7], "BOT\t    0    2\t  0.00 a\t c\t  0.00") << mode;
    // Row c has no active place, so both its pairs score 0 and the total is 33.33 / 3 = 11.11.
    EXPECT_EQ(L[14], "TOT\t TOT\t *\t 11.11") << mode;
  }
  free_aln(A);
}

TEST(Weights, DisplayListAndRead)
{
  Weights *W = declare_weights(2);
  strcpy(W->mode, "henikoff");
  strcpy(W->seq_name[0], "a");
  strcpy(W->seq_name[1], "bbb");
  W->seq_weight[0] = 0.5;
  W->seq_weight[1] = 1.25;
  std::string f = path("w.txt");
  FILE *fp = fopen(f.c_str(), "w");
  display_weights(W, fp);
  // Null weights are accepted and reported as un-weighted.
  display_weights(nullptr, fp);
  fclose(fp);
  EXPECT_EQ(slurp(f), "\n\nWEIGHTED MODE:henikoff\n\n\t  a 0.50\n\tbbb 1.25\n\n"
                      "\n\nUN-WEIGHTED MODE: EVERY SEQUENCE WEIGHTS 1\n");
  EXPECT_EQ(output_seq_weights(W, f.c_str()), 1);
  EXPECT_EQ(slurp(f), "a 0.50\nbbb 1.25\n");
  // The result is 0 both for null weights and for a file that cannot be opened, as in the missing
  // folder below.
  EXPECT_EQ(output_seq_weights(nullptr, f.c_str()), 0);
  EXPECT_EQ(output_seq_weights(W, path("no_such_dir/w.txt").c_str()), 0);
  // For a set of 51 the display stops after the mode line and lists no weights.
  Weights *M = declare_weights(51);
  strcpy(M->mode, "m");
  fp = fopen(f.c_str(), "w");
  display_weights(M, fp);
  fclose(fp);
  EXPECT_EQ(slurp(f), "\n\nWEIGHTED MODE:m\n\n");
  free_weights(M);

  {
    FILE *wf = fopen(f.c_str(), "w");
    // The line with # is skipped, so a keeps the weight 1 and not 9. A name outside the list is
    // passed over, and bbb gets 0.5.
    fprintf(wf, "SINGLE_SEQ_WEIGHT_FORMAT_01\n# a 9\nbbb 0.5\nnot_listed 3\n\n");
    fclose(wf);
  }
  char *names[] = {(char *)"a", (char *)"bbb"};
  Weights *R = read_seq_weight(names, 2, f.c_str());
  EXPECT_FLOAT_EQ(R->seq_weight[0], 1.0f);
  EXPECT_FLOAT_EQ(R->seq_weight[1], 0.5f);
  EXPECT_STREQ(R->mode, f.c_str());
  free_weights(R);
  float **table = declare_float(2, 2);
  table[0][1] = 0.25f;
  strcpy(W->comment, "pairs");
  output_pw_weights4kelda(W, table, f.c_str());
  // The comment of the weights heads the file, and the pairs stand between two $ lines with six
  // decimals.
  EXPECT_EQ(slurp(f), "pairs\n$\na bbb 0.250000\n$\n");
  free_float(table, -1);
  free_weights(W);
  {
    FILE *wf = fopen(f.c_str(), "w");
    // The format line is missing, which ends the process even though the weight line itself is
    // well formed.
    fprintf(wf, "a 1\n");
    fclose(wf);
  }
  EXPECT_EXIT(read_seq_weight(names, 2, f.c_str()), testing::ExitedWithCode(1),
              "is not in Format SINGLE_SEQ_WEIGHT_FORMAT_01");
}

}  // namespace
