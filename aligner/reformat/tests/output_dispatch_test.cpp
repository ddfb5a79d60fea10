// The output format dispatcher: names, missing data, copies per format.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <utility>
#include <string>
#include <vector>

#include "alnutil/aln_convert.h"
#include "alnutil/templates.h"
#include "alphabet/matrices.h"
#include "formats/aln_writers.h"
#include "formats/format_lists.h"
#include "reformat/format_table.h"
#include "reformat/output_dispatch.h"
#include "formats/tests/writer_test_util.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/memory.h"
#include "records/sequence.h"
#include "system/file_access.h"

using zvt::make_aln;
using zvw::lines_of;
using zvw::path;
using zvw::slurp;

namespace {

struct Data {
  Sequence_data_struc *D = declare_sequence_data_struc();
  explicit Data(Alignment *A) { D->A = A; }
  ~Data()
  {
    free_aln(D->A);
    vfree(D);
  }
  Data(const Data &) = delete;
  Data &operator=(const Data &) = delete;
};

TEST(MainOutput, EmptyNoAndAbsentData)
{
  EXPECT_EQ(main_output(nullptr, nullptr, nullptr, "", nullptr), 0);
  EXPECT_EQ(main_output(nullptr, nullptr, nullptr, "no", nullptr), 0);
  EXPECT_EQ(main_output(nullptr, nullptr, nullptr, "NO", nullptr), 0);
  for (const char *n : {"fasta_aln", "clustal_aln", "msf", "statistics_hn", "sim_idscore", "tcs_residue_filter3",
                        "lib", "color_html", "expanded_fasta_aln", "repeat2", "mult3"})
    EXPECT_EQ(main_output(nullptr, nullptr, nullptr, n, nullptr), 1) << n;
}

// Without a secondary-structure template the coloured output still comes,
// with a warning; the simulated cDNA evolution writes Clustal.
TEST(MainOutput, TemplateColoursWithoutTemplatesAndCdnaMutation)
{
  Data d(make_aln({{"a", "ATGGCC"}, {"b", "ATG---"}}));
  std::string f = path("coloured.html");
  testing::internal::CaptureStderr();
  main_output(d.D, nullptr, nullptr, "_E_html", f.c_str());
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Cannot output tm_html:_E_ template file (sec. struc.) is required"), std::string::npos);
  EXPECT_NE(slurp(f).find("<html>"), std::string::npos);
  EXPECT_EXIT(
      {
        for (const char *v : {"NEUTRAL_SUBSTITUTION", "RANDOM_SUBSTITUTION", "RANDOM_DELETION", "AMINO_ACID_DELETION",
                              "AMINO_ACID_SUBSTITUTION"})
          setenv(v, "0", 1);
        main_output(d.D, nullptr, nullptr, "mutate_cdna_aln", f.c_str());
        fprintf(stderr, "%s", slurp(f).c_str());
        exit(0);
      },
      testing::ExitedWithCode(0), "^CLUSTAL FORMAT(.|\n)*a +(atggcc|ATGGCC)");
  EXPECT_EXIT(main_output(d.D, nullptr, nullptr, "vienna2zv_lib", f.c_str()), testing::ExitedWithCode(1),
              "output vienna2zv_lib needs the folds as a second input");
}

TEST(MainOutput, NameTest)
{
  EXPECT_EQ(is_out_format_list("clustal_aln"), 1);
  EXPECT_EQ(is_out_format_list("statistics_nl"), 1);
  EXPECT_EQ(is_out_format_list("lib"), 1);
  EXPECT_EQ(is_out_format_list("bogus"), 0);
  EXPECT_EQ(is_out_format_list("no"), 0);
  EXPECT_EQ(is_out_format_list(nullptr), 0);
}

TEST(MainOutputDeathTest, UnknownNamesAndMissingData)
{
  EXPECT_EXIT(main_output(nullptr, nullptr, nullptr, "bogus", nullptr), testing::ExitedWithCode(1),
              "bogus is an UNKNOWN OUTPUT FORMAT \\[FATAL:ZORVAK\\]");
  Data d(make_aln({{"a", "AC"}}));
  std::string f = path("na.txt");
  Data s(make_aln({{"a", "59"}}));
  main_output(d.D, nullptr, s.D, "score_html", f.c_str());
  EXPECT_NE(slurp(f).find("<html>"), std::string::npos);
  remove(f.c_str());
  EXPECT_EXIT(main_output(d.D, nullptr, nullptr, "score_html", f.c_str()), testing::ExitedWithCode(1),
              "You Need an evaluation File");
  EXPECT_EXIT(main_output(d.D, nullptr, nullptr, "tcs_residue_filter3", f.c_str()), testing::ExitedWithCode(1),
              "You Need an evaluation File");
  EXPECT_EXIT(main_output(d.D, nullptr, nullptr, "pair_sim", f.c_str()), testing::ExitedWithCode(1),
              "provide aln1 via -in and aln2 via -in2");
  EXPECT_EXIT(main_output(d.D, nullptr, nullptr, "kelda_pw_sd_weights", f.c_str()), testing::ExitedWithCode(1),
              "needs sequence weights");
}

TEST(MainOutput, EveryFormatSeesTheRowsUnchanged)
{
  Data d(make_aln({{"a", "ac-z"}, {"b", "acgt"}}));
  d.D->A->residue_case = 2;
  std::string f = path("multi");
  Sequence *set = d.D->A->S;
  for (const char *n : {"msf_aln", "stockholm_aln", "fasta_seq", "pir_seq", "gor_seq", "mult2", "clustal_aln"})
    EXPECT_EQ(main_output(d.D, nullptr, nullptr, n, f.c_str()), 0) << n;
  EXPECT_STREQ(d.D->A->seq_al[0], "ac-z");
  EXPECT_EQ(d.D->A->S, set);
  main_output(d.D, nullptr, nullptr, "fasta_aln", f.c_str());
  EXPECT_EQ(slurp(f), ">a\nac-z\n>b\nacgt\n");
  main_output(d.D, nullptr, nullptr, "fasta_seq", f.c_str());
  EXPECT_EQ(slurp(f), ">a\nacz\n>b\nacgt\n");
  EXPECT_STREQ(d.D->A->seq_al[0], "ac-z");
}

TEST(MainOutput, NamesReachTheirWriters)
{
  Data d(make_aln({{"s1", "AC"}, {"s2", "GT"}, {"s3", "CC"}, {"s4", "TT"}}));
  d.D->A->residue_case = 2;
  std::string f = path("names");
  main_output(d.D, nullptr, nullptr, "clustalw", f.c_str());
  EXPECT_EQ(lines_of(slurp(f))[0], "CLUSTAL W (1.83) multiple sequence alignment");
  main_output(d.D, nullptr, nullptr, "aln", f.c_str());
  EXPECT_EQ(lines_of(slurp(f))[0].rfind("CLUSTAL FORMAT for ZORVAK", 0), 0u);
  main_output(d.D, nullptr, nullptr, "nseq", f.c_str());
  EXPECT_EQ(slurp(f), "4\n");
  main_output(d.D, nullptr, nullptr, "code_name", f.c_str());
  EXPECT_EQ(slurp(f), "\ns1 C1\ns2 C2\ns3 C3\ns4 C4\n");
  main_output(d.D, nullptr, nullptr, "len", f.c_str());
  EXPECT_EQ(lines_of(slurp(f))[0], "s1  2     ");
  main_output(d.D, nullptr, nullptr, "statistics", f.c_str());
  EXPECT_EQ(lines_of(slurp(f))[0], "name ngap  nres  ");
  main_output(d.D, nullptr, nullptr, "statistics_nl", f.c_str());
  EXPECT_EQ(lines_of(slurp(f))[0], "s1  2     ");
  main_output(d.D, nullptr, nullptr, "mult3", f.c_str());
  EXPECT_EQ(slurp(f), ">s1_1\nAC\n>s1_2\nAC\n>s1_3\nAC\n");
  main_output(d.D, nullptr, nullptr, "expanded_fasta_aln", f.c_str());
  EXPECT_EQ(lines_of(slurp(f))[0], ">s1");
  main_output(d.D, nullptr, nullptr, "nh", f.c_str());
  EXPECT_EQ(slurp(f), "AC\nGT\nCC\nTT\n");
  main_output(d.D, nullptr, nullptr, "phylip", f.c_str());
  main_output(d.D, nullptr, nullptr, "phylip", f.c_str());  // an existing file is replaced
  EXPECT_EQ(lines_of(slurp(f)).size(), 8u);
  main_output(d.D, nullptr, nullptr, "zorvak_aln", f.c_str());
  EXPECT_EQ(lines_of(slurp(f))[0].rfind("ZORVAK, Version_7.31.a2f40d9", 0), 0u);
  main_output(d.D, nullptr, nullptr, "score_aln", f.c_str());
  EXPECT_EQ(slurp(f), "#SCORE_FORMAT_01\n0 [SCORE_ALN]\n");
  testing::internal::CaptureStderr();
  main_output(d.D, nullptr, nullptr, "repeat2", f.c_str());
  testing::internal::GetCapturedStderr();
  auto L = lines_of(slurp(f));
  EXPECT_EQ(L[2], "s1              ACOGTO");
  EXPECT_EQ(L[3], "s3              CCOTTO");
}

TEST(MainOutputDeathTest, ScoreAlignmentWrittenByRest)
{
  Data d(make_aln({{"a", "AC"}}));
  Data s(make_aln({{"a", "59"}}));
  s.D->A->residue_case = 2;
  std::string f = path("score_rest");
  main_output(d.D, nullptr, s.D, "score_clustal_aln", f.c_str());
  EXPECT_EQ(lines_of(slurp(f))[2], "a               59");
  main_output(d.D, nullptr, s.D, "color_fasta_aln", f.c_str());
  EXPECT_EQ(slurp(f), ">a\n59\n");
  remove(f.c_str());
  EXPECT_EQ(main_output(d.D, nullptr, s.D, "scorex", f.c_str()), 0);
  EXPECT_FALSE(std::filesystem::exists(f));
  // reliability FASTA pads the name to the label width plus a blank
  main_output(d.D, nullptr, s.D, "score_fasta_aln", f.c_str());
  EXPECT_EQ(slurp(f), ">a   \n59\n");
  remove(f.c_str());
  EXPECT_EXIT(main_output(d.D, nullptr, nullptr, "color_exoset", f.c_str()), testing::ExitedWithCode(1),
              "You must provide an obj file via the -struc_in flag");
}

TEST(MainOutput, FrequencyTable)
{
  Data d(make_aln({{"r1", "AG"}, {"r2", "A-"}}));
  std::string f = path("freq");
  EXPECT_EQ(main_output(d.D, nullptr, nullptr, "freq_mat", f.c_str()), 0);
  std::string t = slurp(f);
  EXPECT_EQ(t.substr(0, 8), "A |2 0 \n");
  EXPECT_NE(t.find("\nG |0 1 \n"), std::string::npos);
  EXPECT_EQ(t.substr(t.size() - 7), "- |0 1 ");
}

TEST(MainOutput, PvalueWithoutTheProgramWritesNothing)
{
  Data d(make_aln({{"r1", "AG"}, {"r2", "A-"}}));
  std::string f = path("pval");
  remove(f.c_str());
  testing::internal::CaptureStderr();
  EXPECT_EQ(main_output(d.D, nullptr, nullptr, "maln_pval", f.c_str()), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("gmat-inf-gc-v2c is not installed"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(f));
}

TEST(MainOutput, RmGapRemovesEmptyColumnsOfTheCopy)
{
  Data d(make_aln({{"a", "A-C"}, {"b", "G-T"}}));
  d.D->A->residue_case = 2;
  d.D->rm_gap = 1;
  std::string f = path("rmgap");
  main_output(d.D, nullptr, nullptr, "fasta_aln", f.c_str());
  EXPECT_EQ(slurp(f), ">a\nAC\n>b\nGT\n");
  EXPECT_STREQ(d.D->A->seq_al[0], "A-C");
}

// Rows whose stream the dispatcher opens: the same bytes in a file and on
// the standard output (""), and an unwritable name ends the run.
TEST(MainOutputDeathTest, StreamRowsWriteFilesAndStandardOutput)
{
  Data d(make_aln({{"s1", "AC-GATGGCCAAGCTGGAATTCCGGATGC"},
                   {"s2", "GT-GATGGCCAAGCTGGAATTCCGGATGC"},
                   {"s3", "CCAAATGGCCAAGCTGGAATTCCGGATGC"}}));
  Data m(nullptr);
  m.D->M = read_matrice("blosum62mt");
  Data two(make_aln({{"t1", "ACGG"}}));  // pair_sim's second alignment
  const std::string f = path("stream_rows");
  const char *bad = "/nonexistent-dir/stream_rows";
  struct Case {
    const char *name;
    Data *first;
  };
  for (const Case &c : {Case{"fasta_seq", &d}, Case{"list", &d}, Case{"gotoh_seq", &d}, Case{"gor_seq", &d},
                        Case{"cache_id", &d}, Case{"sexons", &d}, Case{"len", &d}, Case{"name", &d},
                        Case{"statistics_hnL", &d}, Case{"transitions", &d}, Case{"sim", &d}, Case{"cov", &d},
                        Case{"pair_sim", &d}, Case{"exons", &d}, Case{"texons", &d}, Case{"tdna_aln", &d},
                        Case{"tblastx_db", &d}, Case{"matrix", &m}, Case{"blast_matrix", &m},
                        Case{"header_matrix", &m}, Case{"age_matrix2", &m}, Case{"freq_mat", &d}}) {
    SCOPED_TRACE(c.name);
    remove(f.c_str());
    EXPECT_EQ(main_output(c.first->D, two.D, nullptr, c.name, f.c_str()), 0);
    std::string written = slurp(f);
    EXPECT_FALSE(written.empty());
    const size_t named = written.find(f);  // the KELDA header names its file
    if (named != std::string::npos) written.erase(named, f.size());
    testing::internal::CaptureStdout();
    main_output(c.first->D, two.D, nullptr, c.name, "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), written);
  }
  free_sequence(d.D->S, -1);  // the set tblastx_db made from the rows
  d.D->S = nullptr;
  // the matrix, transition, age matrix, frequency and exon score writers
  // used to report nothing here
  for (const Case &c : {Case{"fasta_seq", &d}, Case{"transitions", &d}, Case{"matrix", &m},
                        Case{"blast_matrix", &m}, Case{"zv_lib", &d}, Case{"age_matrix", &m},
                        Case{"freq_mat", &d}, Case{"wexons", &d}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(main_output(c.first->D, nullptr, nullptr, c.name, bad), testing::ExitedWithCode(1),
                "CANNOT WRITE /nonexistent-dir/stream_rows");
  }
  // libraries end with a CPU time line: the file alone is compared
  for (const char *n : {"constraint_list", "zv_lib"}) {
    SCOPED_TRACE(n);
    main_output(d.D, nullptr, nullptr, n, f.c_str());
    EXPECT_EQ(lines_of(slurp(f))[0], "! ZV_LIB_FORMAT_01");
  }
  EXPECT_STREQ(d.D->A->seq_al[0], "AC-GATGGCCAAGCTGGAATTCCGGATGC");
  remove(f.c_str());
  // a missing matrix is reported before any file is made
  EXPECT_EXIT(main_output(d.D, nullptr, nullptr, "blast_matrix", f.c_str()), testing::ExitedWithCode(1),
              "output blast_matrix needs a matrix");
  EXPECT_FALSE(std::filesystem::exists(f));
  free_int(m.D->M, -1);
}

// Sequences without any residue (a file of headers only) are nothing to
// write in a column layout; the sequence layouts write their names, and
// some empty rows among others are written as gaps.
TEST(MainOutputDeathTest, RowsWithoutResiduesAreNothingToLayOutInColumns)
{
  Data d(make_aln({{"a", ""}, {"b", ""}, {"c", ""}}));
  set_text_row(d.D->A->file, 0, "headers.fa", 300);
  const std::string f = path("headers_out");
  for (const char *n : {"clustal_aln", "aln", "msf_aln", "phylip_aln", "stockholm_aln", "kelda_aln"})
    EXPECT_EXIT(main_output(d.D, nullptr, nullptr, n, f.c_str()), testing::ExitedWithCode(1),
                std::string("nothing to write as ") + n + ": the 3 sequences of headers.fa hold no residue");
  EXPECT_EQ(main_output(d.D, nullptr, nullptr, "fasta_seq", f.c_str()), 0);
  EXPECT_EQ(slurp(f), ">a\n\n>b\n\n>c\n\n");
  EXPECT_EQ(main_output(d.D, nullptr, nullptr, "code_name", f.c_str()), 0);
  EXPECT_EQ(slurp(f), "\na C1\nb C2\nc C3\n");
  Data some(make_aln({{"a", "AC"}, {"b", "--"}}));
  some.D->A->residue_case = 2;
  EXPECT_EQ(main_output(some.D, nullptr, nullptr, "fasta_aln", f.c_str()), 0);
  EXPECT_EQ(slurp(f), ">a\nAC\n>b\n--\n");
}

// The names in a folder, sorted.
std::vector<std::string> names_in(const std::string &dir)
{
  std::vector<std::string> names;
  for (const auto &e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The rows that write several files take the output name as the prefix of
// their names: none for the standard output, nothing at all for a name
// meaning no file. A pipe or a device cannot start file names, and a file
// that cannot be written ends the run; nothing is left behind either way.
TEST(MainOutputDeathTest, RowsOfSeveralFilesTakeTheNameAsAPrefix)
{
  const std::string dir = path("prefix_rows");
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  zvw::In_dir here(dir);
  const auto files = [&] { return names_in(dir); };
  Data d(make_aln({{"a", "ACGTACGTAC"}, {"b", "ACG-ACGTAC"}}));
  d.D->S = aln2seq(d.D->A);
  EXPECT_EQ(main_output(d.D, nullptr, nullptr, "lib", "pre"), 0);
  EXPECT_EQ(main_output(d.D, nullptr, nullptr, "pir_seq1", ""), 0);
  EXPECT_EQ(main_output(d.D, nullptr, nullptr, "pw_lib_kelda_aln", "stdout"), 0);
  for (const char *none : {"no", "/dev/null"})
    for (const char *n : {"lib", "pw_lib_kelda_aln", "pir_seq1", "gorbel_age_channel"})
      EXPECT_EQ(main_output(d.D, nullptr, nullptr, n, none), 0) << n << " " << none;
  EXPECT_EQ(files(), (std::vector<std::string>{"_a.seq", "_a_b.pw_lib_kelda_aln", "_b.seq", "pre_a_b.lib"}));
  const std::string record = slurp("_a.seq");  // the PIR code (DL or P1) heads the record
  EXPECT_EQ(record.substr(0, 1) + record.substr(3), ">;a\n\nACGTACGTAC\n*\n");

  ASSERT_EQ(mkfifo("pipe", 0600), 0);
  for (const char *n : {"lib", "pw_lib_kelda_aln", "pir_seq1", "gorbel_age_channel"}) {
    SCOPED_TRACE(n);
    EXPECT_EXIT(main_output(d.D, nullptr, nullptr, n, "pipe"), testing::ExitedWithCode(1),
                std::string("output ") + n + " writes several files named after -out, and pipe is not a file name");
  }
  EXPECT_EXIT(main_output(d.D, nullptr, nullptr, "gorbel_age_channel", "/nonexistent-dir/x"),
              testing::ExitedWithCode(1), "CANNOT WRITE /nonexistent-dir/x_age_mat_mod1.mat");
  EXPECT_EXIT(main_output(d.D, nullptr, nullptr, "lib", "/nonexistent-dir/x"), testing::ExitedWithCode(1),
              "CANNOT WRITE /nonexistent-dir/x_a_b.lib");
  EXPECT_EQ(files(), (std::vector<std::string>{"_a.seq", "_a_b.pw_lib_kelda_aln", "_b.seq", "pipe", "pre_a_b.lib"}));
  free_sequence(d.D->S, -1);
  d.D->S = nullptr;
}

// The files of one row each are named after the rows, whatever the output
// name (unless it is a "name" pattern), and handed back to the caller, as
// the one file of any other format is; a name meaning no file writes none.
TEST(MainOutput, RowFilesAreNamedAfterTheRowsAndHandedBack)
{
  const std::string dir = path("row_files");
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  zvw::In_dir here(dir);
  Data d(make_aln({{"a", "AC-T"}, {"b", "ACGT"}}));
  using Names = std::vector<std::string>;
  struct Case {
    const char *format, *file;
    Names files;
  } cases[] = {
      {"fasta_seq1", "run.fasta_seq1", {"a.seq", "b.seq"}},
      {"fasta_seq1", "name.fa", {"a.fa", "b.fa"}},
      {"tdna_fasta_seq1", "", {"a.seq", "b.seq"}},
      {"pir_seq1", "x", {"x_a.seq", "x_b.seq"}},
      {"lib", "x", {"x_a_b.lib"}},
      {"fasta_aln", "f.fa", {"f.fa"}},
      {"fasta_seq1", "no", {}},
      {"fasta_aln", "", {}},
  };
  for (const Case &c : cases) {
    Names files;
    EXPECT_EQ(main_output_files(d.D, nullptr, nullptr, c.format, c.file, &files), 0);
    EXPECT_EQ(files, c.files) << c.format << " " << c.file;
    for (const std::string &f : files) EXPECT_TRUE(std::filesystem::exists(f)) << f;
  }
  EXPECT_EQ(slurp("a.fa"), ">a \nACT\n");
}

// A row that writes several files checks all their names before it writes
// the first: one that is an input, or two rows that would share a file,
// end the run with nothing written.
TEST(MainOutputDeathTest, RowFilesAreCheckedBeforeTheFirstIsWritten)
{
  const std::string dir = path("row_checks");
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  zvw::In_dir here(dir);
  const auto files = [&] { return names_in(dir); };
  Data d(make_aln({{"p1", "MKV"}, {"p2", "MKL"}, {"p3", "MKW"}}));
  struct Case {
    const char *format, *input, *message;
  } cases[] = {
      {"pir_seq1", "x_p2.seq", "-output pir_seq1 would write x_p2.seq over the input file x_p2.seq"},
      {"lib", "x_p1_p3.lib", "-output lib would write x_p1_p3.lib over the input file x_p1_p3.lib"},
      {"pw_lib_kelda_aln", "x_p2_p3.pw_lib_kelda_aln", "-output pw_lib_kelda_aln would write x_p2_p3"},
      {"fasta_seq1", "p3.seq", "-output fasta_seq1 would write p3.seq over the input file p3.seq"},
  };
  for (const Case &c : cases) {
    std::ofstream(c.input) << "kept\n";
    EXPECT_EXIT(
        {
          const char *inputs[] = {c.input};
          set_run_inputs(inputs, 1);
          main_output(d.D, nullptr, nullptr, c.format, "x");
        },
        testing::ExitedWithCode(1), c.message);
    EXPECT_EQ(files(), std::vector<std::string>{c.input}) << c.format;
    EXPECT_EQ(slurp(c.input), "kept\n");
    std::filesystem::remove(c.input);
  }
  Data meet(make_aln({{"a/b", "MKV"}, {"a_b", "MKL"}, {"c", "MKW"}}));
  for (const char *n : {"fasta_seq1", "fasta_seq2", "pir_seq1", "lib", "pw_lib_kelda_aln"})
    EXPECT_EXIT(main_output(meet.D, nullptr, nullptr, n, "x"), testing::ExitedWithCode(1),
                std::string("-output ") + n + " would write the (sequences|pairs) ");
  EXPECT_EQ(files(), std::vector<std::string>{});
}

}  // namespace

namespace {

// A score alignment: residue scores as characters, column scores as numbers
// in the spare row.
Data *score_data(std::initializer_list<std::pair<std::string, std::string>> rows, std::vector<int> columns)
{
  Data *s = new Data(make_aln(zvt::Rows(rows)));
  Alignment *S = s->D->A;
  for (size_t c = 0; c < columns.size(); c++) S->seq_al[S->nseq][c] = (char)columns[c];
  return s;
}

int count_of(const std::string &text, const std::string &word)
{
  int n = 0;
  for (size_t p = text.find(word); p != std::string::npos; p = text.find(word, p + 1)) n++;
  return n;
}

TEST(MainOutputTcs, FiltersLowerCaseWeightsAndReplicates)
{
  Data d(make_aln({{"a", "ACG-"}, {"b", "ACGT"}}));
  d.D->A->residue_case = 2;
  std::unique_ptr<Data> s(score_data({{"a", "2349"}, {"b", "9999"}}, {0, 9, 5, 6}));
  std::string f = path("tcs");

  remove(f.c_str());
  main_output(d.D, nullptr, s->D, "tcs_residue_filter3_fasta", f.c_str());
  EXPECT_EQ(slurp(f), ">a\n-CG-\n>b\nACGT\n");

  remove(f.c_str());
  main_output(d.D, nullptr, s->D, "tcs_column_lower5_fasta", f.c_str());
  EXPECT_EQ(slurp(f), ">a\naCg-\n>b\naCgT\n");

  main_output(d.D, nullptr, s->D, "tcs_weighted", f.c_str());
  auto L = lines_of(slurp(f));
  EXPECT_EQ(L[0], "    2  24");  // 1 + 10 + 6 + 7 columns

  main_output(d.D, nullptr, s->D, "tcs_replicate_10", f.c_str());
  EXPECT_EQ(count_of(slurp(f), "    2  4\n"), 10);
  main_output(d.D, nullptr, s->D, "tcs_replicate", f.c_str());
  EXPECT_EQ(count_of(slurp(f), "    2  4\n"), 100);
  EXPECT_STREQ(d.D->A->seq_al[0], "ACG-");
}

TEST(OutputFormatAln, WritesACopy)
{
  Alignment *A = make_aln({{"a", "ac-z"}, {"b", "acgt"}});
  A->residue_case = 2;
  std::string f = path("copy.msf");
  output_format_aln("msf_aln", A, nullptr, f.c_str());
  output_format_aln("stockholm_aln", A, nullptr, f.c_str());
  EXPECT_STREQ(A->seq_al[0], "ac-z");
  free_aln(A);
}

}  // namespace
namespace {

// The files an output writes into a folder, by name, with what changes from
// run to run blanked: CPU times and the names of temporary files.
std::map<std::string, std::string> files_of(const std::string &dir)
{
  std::map<std::string, std::string> files;
  std::error_code ec;
  for (const auto &e : std::filesystem::directory_iterator(dir, ec)) {
    std::string text = slurp(e.path().string());
    if (text.find("CPU") != std::string::npos) {
      text = std::regex_replace(text, std::regex("CPU=[0-9.]+ sec"), "CPU=- sec");
      text = std::regex_replace(text, std::regex("CPU +[0-9]+ sec"), "CPU - sec");
      text = std::regex_replace(text, std::regex("! CPU [0-9]+"), "! CPU -");
    }
    if (text.find("_ZVtmp") != std::string::npos)
      text = std::regex_replace(text, std::regex("[^ \n]*_ZVtmp"), "TMP");
    files[e.path().filename().string()] = text;
  }
  return files;
}

// Writes the formats in turn in a child process, each as "out" in a folder
// of its own below dir (dir/0, dir/1 ...), so that what one writer leaves in
// the process meets the next one and not the test. The child's status.
int write_in_turn(Sequence_data_struc *D, const std::vector<std::string> &formats, const std::string &dir)
{
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    for (size_t k = 0; k < formats.size(); k++) {
      const std::string sub = dir + "/" + std::to_string(k);
      if (mkdir(sub.c_str(), 0700) != 0 || chdir(sub.c_str()) != 0) _exit(100);
      main_output(D, nullptr, nullptr, formats[k].c_str(), "out");
    }
    fflush(nullptr);
    _exit(0);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// "" when two sets of files are the same, else where they first differ.
std::string difference(const std::map<std::string, std::string> &have,
                       const std::map<std::string, std::string> &want)
{
  if (have == want) return "";
  for (const auto &[name, text] : want) {
    auto it = have.find(name);
    if (it == have.end()) return name + " missing";
    if (it->second == text) continue;
    const std::vector<std::string> a = lines_of(it->second), b = lines_of(text);
    for (size_t l = 0; l < std::max(a.size(), b.size()); l++)
      if (l >= a.size() || l >= b.size() || a[l] != b[l])
        return name + " line " + std::to_string(l + 1) + ": \"" + (l < a.size() ? a[l] : "") + "\" instead of \"" +
               (l < b.size() ? b[l] : "") + "\"";
    return name + " differs";
  }
  return "more files";
}

}  // namespace

// Every output written after others is the file that it gives alone: no
// writer leaves a setting behind for the next (the PHYLIP writer's width
// once set the others' to 60 columns, the compressed overview's pen went on
// below the previous overview). Each output is written alone in a fresh
// child process; then three children write them all in turn: in table
// order, in the reverse order (so that every ordered pair meets) and each
// twice in a row. Outputs that need a score input or a matrix, that end the
// run here (a library), or whose bytes come from an outside program (PDF)
// are left out.
TEST(MainOutput, EachOutputAfterOthersIsTheFileItGivesAlone)
{
  Data d(make_aln({{"first", "MKVLAAGIV-WHKTSYGERLFDVCYMRYGYATDCCHIYARMRWHTILSADRKQVD"},
                   {"second", "MKVLA-GIVAWHKTSYGERLFKDLCYPRCGYALDCCHI-ARMRAHTILSAYARKQVD"},
                   {"third", "MRVLAAGIVAWHGTSHGERLF-VVCGPRPGY-TDCTHIYARMGWHTIMNADRKTVD"}}));
  d.D->A->residue_case = 2;
  const std::string root = path("output_pairs");
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root);
  int n = 0;
  const Format_row *rows = format_rows(&n);
  std::vector<std::string> formats;
  std::map<std::string, std::map<std::string, std::string>> alone;
  for (int r = 0; r < n; r++) {
    const Format_row &row = rows[r];
    const std::string name = row.name;
    if (!(row.kind & FORMAT_OUT) || !(row.needs & OUT_ALIGNMENT) ||
        (row.needs & (OUT_SCORE | OUT_SCORE_PLUS | OUT_MATRIX)) || name == "fasta_seq2" ||
        name.find("pdf") != std::string::npos || alone.count(name))
      continue;
    const std::string dir = root + "/alone_" + name;
    std::filesystem::create_directories(dir);
    if (write_in_turn(d.D, {name}, dir) != 0) continue;
    const auto files = files_of(dir + "/0");
    if (files.empty()) continue;
    formats.push_back(name);
    alone[name] = files;
  }
  EXPECT_GT(formats.size(), 40u);
  for (const char *must : {"msf", "phylip_aln", "rphylip_aln", "fasta_aln", "clustal_aln", "aln", "pir_aln",
                           "stockholm_aln", "fasta_seq1", "pir_seq1", "kelda_aln", "zv_aln"})
    EXPECT_NE(std::find(formats.begin(), formats.end(), must), formats.end()) << must;
  std::vector<std::string> forward = formats, backward(formats.rbegin(), formats.rend()), twice;
  for (const std::string &f : formats) twice.insert(twice.end(), {f, f});
  for (const auto &[order, turn] : {std::pair<std::string, std::vector<std::string>>{"in table order", forward},
                                    {"in reverse order", backward}, {"twice in a row", twice}}) {
    const std::string dir = root + "/turn";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    ASSERT_EQ(write_in_turn(d.D, turn, dir), 0) << order;
    for (size_t k = 1; k < turn.size(); k++)
      EXPECT_EQ(difference(files_of(dir + "/" + std::to_string(k)), alone[turn[k]]), "")
          << turn[k] << " written after " << turn[k - 1] << " and the outputs before it (" << order << ")";
  }
  std::filesystem::remove_all(root);
}

TEST(MainOutput, ExpandedNamesWriteProfileRowsAsTheirMembers)
{
  Sequence *S = zvt::make_seq({{"a", "ACD"}, {"prf", "AC"}});
  X_template *X = fill_X_template("prf", "p.aln", "_R_");
  X->R = make_aln({{"m1", "AC"}, {"m2", "A-"}});
  set_seq_template(S, 1, X);
  Data d(make_aln({{"a", "ACD"}, {"prf", "A-C"}}));
  d.D->A->S = S;
  d.D->A->order[1][0] = 1;
  d.D->A->residue_case = 1;  // upper case, kept by the expansion
  std::string f = path("expanded.fa");
  main_output(d.D, nullptr, nullptr, "expanded_fasta_aln", f.c_str());
  EXPECT_EQ(slurp(f), ">a\nACD\n>prf\nA-C\n>m2\nA--\n");
  EXPECT_EQ(d.D->A->nseq, 2);  // the data set keeps its rows
  main_output(d.D, nullptr, nullptr, "fasta_aln", f.c_str());
  EXPECT_EQ(slurp(f), ">a\nACD\n>prf\nA-C\n");
  free_seq_templates(S);
  free_sequence(S, -1);
}
