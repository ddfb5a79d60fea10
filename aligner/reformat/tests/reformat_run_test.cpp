// Runs of the reformatting sub-program through the built zorvak in a folder
// of their own: the colour file of the coloured outputs, input files whose
// names start with "-", steps that write files of their own names, a
// file-size limit, and DNA translated record by record.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "alphabet/tests/biopython.h"
#include "records/tests/test_util.h"

namespace fs = std::filesystem;

namespace {

const std::string data_dir = std::string(ZV_REFORMAT_TEST_DATA);

struct Reformat_result {
  int status = -1;
  std::string out, err;
};

class ReformatRun : public testing::Test {
 protected:
  void SetUp() override
  {
    const char *base = getenv("ZV_TEST_PRIVATE_DIR");
    std::string pattern = (base ? std::string(base) + "/" : testing::TempDir()) + "reformat_run.XXXXXX";
    ASSERT_TRUE(mkdtemp(&pattern[0]));
    dir_ = pattern;
    fs::create_directories(dir_ / "home");
    fs::create_directories(dir_ / "tmp");
    fs::create_directories(dir_ / "work");
    fs::copy_file(fs::path(data_dir) / "aln.fasta_aln", dir_ / "work" / "a.fa");
  }
  void TearDown() override
  {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  void write(const std::string &name, const std::string &text) const { std::ofstream(dir_ / "work" / name) << text; }
  // zorvak -other_pg seq_reformat with the words (fixed by the tests, quoted
  // whole), in the work folder; run_by (a program and its words) starts it.
  Reformat_result reformat(const std::vector<std::string> &words, const std::string &run_by = "") const
  {
    std::string command = "cd '" + (dir_ / "work").string() + "' && HOME='" + (dir_ / "home").string() +
                          "' TMPDIR='" + (dir_ / "tmp").string() + "' " + run_by + " '" + ZV_ZORVAK +
                          "' -other_pg seq_reformat";
    for (const std::string &w : words) command += " '" + w + "'";
    command += " > '" + (dir_ / "stdout").string() + "' 2> '" + (dir_ / "stderr").string() + "'";
    const int raw = std::system(command.c_str());
    Reformat_result r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = zvt::slurp(dir_ / "stdout");
    r.err = zvt::slurp(dir_ / "stderr");
    return r;
  }
  std::vector<std::string> work_files() const
  {
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(dir_ / "work")) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_;
};

const std::vector<std::string> html_run = {"-in", "a.fa", "-action", "+evaluate", "blosum62mt",
                                           "-output", "html", "-out", "o.html"};

// The colour file replaces the scheme; an entry number outside the table or
// an HTML colour word of more than nine characters is refused, naming the
// line, and no output is written.
TEST_F(ReformatRun, ColourFileEntriesAreCheckedBeforeTheOutput)
{
  write("seq_reformat.color", "my colours\n*\n0 #FF0000 255 0 0\n1 #00FF00 0 255 0\n");
  Reformat_result run = reformat(html_run);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string html = zvt::slurp(dir_ / "work" / "o.html");
  EXPECT_NE(html.find("SPAN.value0 {background: #FF0000}"), std::string::npos) << html;
  EXPECT_NE(html.find("SPAN.value1 {background: #00FF00}"), std::string::npos) << html;
  EXPECT_NE(html.find("SPAN.value2 {}"), std::string::npos) << html;
  fs::remove(dir_ / "work" / "o.html");

  struct Case {
    const char *file;
    const char *message;
  } cases[] = {
      {"*\n0 #FF0000 255 0 0\n20 #00FF00 0 255 0\n",
       "seq_reformat.color, line 3: the entry 20 is outside the colour table (0 to 19) [FATAL:ZORVAK]"},
      {"colours\nof the run *\n5 lightgoldenrodyellow 250 250 210\n",
       "seq_reformat.color, line 3: the HTML colour lightgoldenrodyellow is longer than 9 characters [FATAL:ZORVAK]"},
  };
  for (const Case &c : cases) {
    write("seq_reformat.color", c.file);
    run = reformat(html_run);
    EXPECT_EQ(run.status, 1) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(work_files(), (std::vector<std::string>{"a.fa", "seq_reformat.color"})) << c.message;
  }
}

// A file named "-x" is read as the value of -in, as its plain copy is.
TEST_F(ReformatRun, InputFileNamesStartingWithADash)
{
  fs::copy_file(dir_ / "work" / "a.fa", dir_ / "work" / "-a.fa");
  const Reformat_result plain = reformat({"-in", "a.fa", "-output", "clustal_aln"});
  const Reformat_result dash = reformat({"-in", "-a.fa", "-output", "clustal_aln"});
  ASSERT_EQ(dash.status, 0) << dash.err;
  EXPECT_EQ(dash.out, plain.out);
  const Reformat_result missing = reformat({"-in", "-b.fa", "-output", "clustal_aln"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("-b.fa"), std::string::npos) << missing.err;
}

// Steps that write files of fixed or numbered names replace no input: the
// run ends before it writes any of them, the input as it was.
TEST_F(ReformatRun, StepFilesReplaceNoInput)
{
  const std::string tree = "((a:1,b:1):1,(c:1,d:1):1);\n";
  const std::string rows = ">a\nACDEFGHIKLMN\n>b\nACDEFGHIKLMQ\n>c\nACDEYGHIKLWN\n>d\nACDEYGHIRLWN\n";
  struct Case {
    std::string input, text;
    std::vector<std::string> words;
    std::string message;
  } cases[] = {
      {"split_file", tree, {"-action", "+treelist2splits"},
       "+treelist2splits would write split_file over the input file split_file"},
      {"replicate.1.rep", rows, {"-action", "+aln2replicate", "2"},
       "+aln2replicate would write replicate.1.rep over the input file replicate.1.rep"},
      {"replicate.2.rep", rows, {"-action", "+aln2replicate", "2"},
       "+aln2replicate would write replicate.2.rep over the input file replicate.2.rep"},
      {"x.trees_txt", rows, {"-in2", "ref.nh", "-action", "+tree_scan", "_MODE_scan_W_2_OUTTREE_newick"},
       "+tree_scan would write x.trees_txt over the input file x.trees_txt"},
  };
  write("ref.nh", tree);
  for (const Case &c : cases) {
    write(c.input, c.text);
    std::vector<std::string> words = {"-in", c.input};
    words.insert(words.end(), c.words.begin(), c.words.end());
    const Reformat_result r = reformat(words);
    EXPECT_EQ(r.status, 1) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(zvt::slurp(dir_ / "work" / c.input), c.text) << c.input;
    std::vector<std::string> want = {"a.fa", c.input, "ref.nh"};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(work_files(), want) << c.message;
    fs::remove(dir_ / "work" / c.input);
  }
  // under other names they are written
  write("trees.nh", tree);
  const Reformat_result splits = reformat({"-in", "trees.nh", "-action", "+treelist2splits"});
  ASSERT_EQ(splits.status, 0) << splits.err;
  EXPECT_NE(zvt::slurp(dir_ / "work" / "split_file").find("trees.nh"), std::string::npos);
  const Reformat_result reps = reformat({"-in", "a.fa", "-action", "+aln2replicate", "2", "rep"});
  ASSERT_EQ(reps.status, 0) << reps.err;
  EXPECT_EQ(reps.out, ">rep.1.rep Alignment Replicate #1\n>rep.2.rep Alignment Replicate #2\n");
  EXPECT_EQ(zvt::slurp(dir_ / "work" / "rep.2.rep").substr(0, 1), ">");
}

// A file-size limit (ulimit -f) fails the write: "CANNOT WRITE" with the
// system's reason, status 1, and no partial file; the signal is at its
// default where the program starts, as under a batch scheduler.
TEST_F(ReformatRun, FileSizeLimitFailsTheWrite)
{
  std::string big;
  for (int i = 0; i < 400; i++) big += ">s" + std::to_string(i) + "\n" + std::string(600, "ACDEFGHIKL"[i % 10]) + "\n";
  write("big.fa", big);
  signal(SIGXFSZ, SIG_DFL);
  const Reformat_result r =
      reformat({"-in", "big.fa", "-output", "fasta_aln", "-out", "o.fa"}, "/usr/bin/prlimit --fsize=100000");
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("CANNOT WRITE o.fa\no.fa: " + std::string(strerror(EFBIG))), std::string::npos) << r.err;
  EXPECT_EQ(work_files(), (std::vector<std::string>{"a.fa", "big.fa"}));
}

using Records = std::vector<std::pair<std::string, std::string>>;

// The records of a FASTA text in order: name (first word), residues.
Records fasta_records(const std::string &text)
{
  Records records;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line[0] == '>')
      records.push_back({line.substr(1, line.find_first_of(" \t") - 1), ""});
    else if (!records.empty())
      records.back().second += line;
  }
  return records;
}

// DNA sequences (not an alignment) are translated record by record, in
// every frame and through the translating outputs, as they are alone: the
// padding of the shorter to the longest is no codon. An alignment keeps
// its column rule, a codon cut by a gap or the row's end being 'o'.
TEST_F(ReformatRun, SequencesAreTranslatedRecordByRecord)
{
  write("two.fa", ">x\nAAAAAAAAAAAA\n>y\nAAAAAAAAAAAAA\n");
  write("x.fa", ">x\nAAAAAAAAAAAA\n");
  write("two.aln", ">x\nAAAAAAAAAAAA-\n>y\nAAAAAAAAAAAAA\n");
  struct Case {
    std::vector<std::string> words;
    std::string out;
  } cases[] = {
      {{"-in", "two.fa", "-action", "+translate"}, ">x\nKKKK\n>y\nKKKKO\n"},
      {{"-in", "x.fa", "-action", "+translate"}, ">x\nKKKK\n"},
      {{"-in", "two.fa", "-action", "+translate", "1"}, ">x\nKKKO\n>y\nKKKK\n"},
      {{"-in", "two.fa", "-output", "tdna_aln"}, "x KKKK-\ny KKKKO"},
      {{"-in", "two.aln", "-action", "+translate"}, ">x\nKKKKo\n>y\nKKKKO\n"},
  };
  for (const Case &c : cases) {
    const Reformat_result r = reformat(c.words);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(c.out), std::string::npos) << c.words[1] << " " << c.words[3] << "\n" << r.out;
  }
  const Reformat_result files = reformat({"-in", "two.fa", "-output", "tdna_fasta_seq1"});
  ASSERT_EQ(files.status, 0) << files.err;
  EXPECT_EQ(fasta_records(zvt::slurp(dir_ / "work" / "x.seq")), (Records{{"x", "KKKK"}}));
}

// A BLAST report whose hits split0 and split1 have two high-scoring pairs
// each (blastp -outfmt 0 of Debian's ncbi-blast+ 2.12, query REF_1acf of
// profilin against a database of three profilins and two proteins made of
// its two halves in swapped order around 300 random residues). The pairs of
// a hit are merged by the running program whatever the search path holds;
// a step of the reading that fails ends the run naming it, and nothing is
// written.
TEST_F(ReformatRun, BlastReportsAreMergedByTheRunningProgram)
{
  const std::string report = zvt::slurp(fs::path(ZV_FORMATS_TEST_DATA) / "blast" / "two_pairs.blastp");
  write("full.txt", report);
  const std::string no_path = "env PATH=/usr/bin:/bin";
  Reformat_result r = reformat({"-in", "full.txt", "-output", "fasta_aln", "-out", "f.fa"}, no_path);
  ASSERT_EQ(r.status, 0) << r.err;
  const Records rows = fasta_records(zvt::slurp(dir_ / "work" / "f.fa"));
  std::vector<std::string> names;
  for (const auto &row : rows) names.push_back(row.first);
  EXPECT_EQ(names, (std::vector<std::string>{"REF_1acf", "REF_2acg", "split1", "split0", "REF_1ypra", "REF_1a0k"}));
  for (const auto &row : rows)
    if (row.first.rfind("split", 0) == 0) {  // both pairs: every query column
      EXPECT_EQ(row.second.find('-'), std::string::npos) << row.first << " " << row.second;
      EXPECT_EQ(row.second.size(), rows[0].second.size()) << row.first;
    }

  // the same report without its alignments: the converter finds none
  const std::string cut = report.substr(0, report.find("\n>")) + report.substr(report.find("\nLambda"));
  write("cut.txt", cut);
  r = reformat({"-in", "cut.txt", "-input", "blast_aln", "-output", "fasta_aln", "-out", "c.fa"}, no_path);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("the BLAST report cut.txt could not be read: the step blast_aln2fasta_aln.pl failed"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("no query-anchored alignment in the BLAST report"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir_ / "work" / "c.fa"));
}

// Real cDNAs of different lengths, in frames 0 to 2, as Biopython
// translates each: its complete codons, a stop as '*' (ours X), and ours
// one 'O' more for a last codon cut short.
TEST_F(ReformatRun, CdnasTranslateAsBiopythonTranslatesEach)
{
  if (!zvbio::available()) GTEST_SKIP() << "python3-biopython is not installed";
  const std::string cdnas = "/usr/share/doc/prank/examples/sample.cdna.fasta";
  if (!fs::exists(cdnas)) GTEST_SKIP() << cdnas << " (package prank) is missing";
  const std::string text = zvt::slurp(cdnas) + zvt::slurp(ZV_ALPHABET_TEST_DATA "/genes/hbb_cds.fasta");
  write("cdna.fa", text);
  const auto dna = fasta_records(text);
  ASSERT_EQ(dna.size(), 11u);
  for (int frame = 0; frame <= 2; frame++) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    std::vector<std::string> lines, bio;
    for (const auto &d : dna) lines.push_back(d.second.substr((size_t)frame));
    ASSERT_TRUE(zvbio::translate(lines, &bio));
    const Reformat_result r =
        reformat({"-in", "cdna.fa", "-action", "+translate", std::to_string(frame), "-output", "fasta_seq"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto ours = fasta_records(r.out);
    ASSERT_EQ(ours.size(), dna.size());
    for (size_t k = 0; k < dna.size(); k++) {
      std::string protein = ours[k].second;
      std::replace(protein.begin(), protein.end(), 'X', '*');
      if (lines[k].size() % 3) {
        ASSERT_FALSE(protein.empty());
        EXPECT_EQ(protein.back(), 'O') << dna[k].first;
        protein.pop_back();
      }
      EXPECT_EQ(ours[k].first, dna[k].first);
      EXPECT_EQ(protein, bio[k]) << dna[k].first;
    }
  }
}

}  // namespace
