// End-to-end runs of the fast aligner through the built zorvak, each in a
// private folder with its own home and temporary base.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "rapsel/rapsel.h"
#include "trees/tests/capped_run.h"

namespace {

std::string slurp(const std::string &path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

using Rapsel_run_result = zvcap::Capped_run;

class RapselRun : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = testing::TempDir() + "zv_rapsel.XXXXXX";
    ASSERT_TRUE(mkdtemp(&pattern[0]));
    dir_ = pattern;
    std::filesystem::create_directories(dir_ + "/home");
    std::filesystem::create_directories(dir_ + "/tmp");
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string path(const std::string &name) const { return dir_ + "/" + name; }
  std::string write(const std::string &name, const std::string &text) const {
    std::ofstream(path(name)) << text;
    return path(name);
  }
  std::string data(const std::string &name) const { return std::string(RAPSEL_DATA) + "/" + name; }

  // zorvak -other_pg rapsel <args>, run in the folder; settings ("NAME=value")
  // replace those of the same name.
  Rapsel_run_result rapsel(std::vector<std::string> args, const std::string &search_path = "",
                           std::vector<std::string> settings = {}) const {
    if (!search_path.empty()) settings.insert(settings.begin(), "PATH=" + search_path);
    args.insert(args.begin(), {"-other_pg", "rapsel"});
    Rapsel_run_result run = zvcap::run_in(dir_, ZORVAK_BIN, args, settings, 0, 0);
    // whatever its status, a run releases what it holds (the streams of its
    // kept input too): the sanitizer build reports any leak on standard error
    EXPECT_EQ(run.err.find("LeakSanitizer"), std::string::npos) << run.err.substr(0, 2000);
    return run;
  }

  std::string dir_;
};

// (header, row) pairs of a FASTA file.
std::vector<std::pair<std::string, std::string>> fasta(const std::string &text) {
  std::vector<std::pair<std::string, std::string>> rows;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '>')
      rows.emplace_back(line, "");
    else if (!rows.empty())
      rows.back().second += line;
  }
  return rows;
}

std::string ungapped(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), '-'), s.end());
  return s;
}

// A family of n related DNA sequences (substitutions and indels), residue
// lines of 60 characters.
std::string dna_family(int n, int length, unsigned seed) {
  std::mt19937 rng(seed);
  const char *acgt = "ACGT";
  std::string root;
  for (int i = 0; i < length; i++) root += acgt[rng() % 4];
  std::string text;
  for (int s = 0; s < n; s++) {
    std::string seq;
    for (char c : root) {
      const unsigned x = rng() % 100;
      if (x < 6)
        seq += acgt[rng() % 4];
      else if (x < 8)
        continue;
      else if (x < 10)
        seq += std::string(1, c) + acgt[rng() % 4];
      else
        seq += c;
    }
    text += ">seq" + std::to_string(s) + " member " + std::to_string(s) + "\n";
    for (size_t k = 0; k < seq.size(); k += 60) text += seq.substr(k, 60) + "\n";
  }
  return text;
}

// Every input sequence appears once, with its residues, and all rows have
// one length.
void expect_alignment_of(const std::string &input, const std::string &output) {
  auto in = fasta(input), out = fasta(output);
  ASSERT_EQ(in.size(), out.size());
  std::sort(in.begin(), in.end());
  auto sorted = out;
  std::sort(sorted.begin(), sorted.end());
  for (size_t i = 0; i < in.size(); i++) {
    EXPECT_EQ(sorted[i].first, in[i].first);
    EXPECT_EQ(ungapped(sorted[i].second), ungapped(in[i].second)) << in[i].first;
    EXPECT_EQ(sorted[i].second.size(), out[0].second.size()) << in[i].first;
  }
}

TEST_F(RapselRun, TwoSequencesWithAGivenTree) {
  const Rapsel_run_result run = rapsel({"-i", data("two.fa"), "-t", data("two.tree"), "-m", "nw", "-a"});
  ASSERT_EQ(run.status, 0) << run.err;
  // progress on standard error; nothing is meant for standard output
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("blosum62mt\nMETHOD: nw\nCONSTRUCT ALIGNMENT\n"), std::string::npos) << run.err;
  EXPECT_EQ(slurp(path("out->aln")), slurp(data("two_nw.aln")));
  // the work files stay out of the working folder
  EXPECT_FALSE(std::filesystem::exists(path("aha")));
}

TEST_F(RapselRun, EveryMethodAndTreeAlignsAFamily) {
  const std::string input = dna_family(40, 150, 7);
  const std::string file = write("family.fa", input);
  const std::vector<std::vector<std::string>> cases = {
      {"-d", "-b", "ktup"},
      {"-d", "-m", "nw"},
      {"-d", "-m", "gotoh", "--tree_method", "parttree", "-c", "8"},
      {"-d", "-b", "ktup", "--tree_method", "parttree", "-k", "3"},
      {"-d", "-m", "udisc", "-k", "3", "-c", "2"},
  };
  for (const auto &c : cases) {
    std::vector<std::string> args = {"-i", file, "-o", "family.aln"};
    args.insert(args.end(), c.begin(), c.end());
    const Rapsel_run_result run = rapsel(args);
    ASSERT_EQ(run.status, 0) << c[1] << " " << c[2] << "\n" << run.err;
    expect_alignment_of(input, slurp(path("family.aln")));
  }
}

TEST_F(RapselRun, TwoThousandSequencesWithTheOwnFinder) {
  const std::string input = dna_family(2000, 60, 11);
  const Rapsel_run_result run = rapsel({"-i", write("2000.fa", input), "-d", "-b", "ktup"});
  ASSERT_EQ(run.status, 0) << run.err;
  expect_alignment_of(input, slurp(path("out->aln")));
}

TEST_F(RapselRun, TreeCopyAndTreeOnly) {
  const Rapsel_run_result run = rapsel({"-i", data("two.fa"), "-t", data("two.tree"), "--tree_out", "-o", "x.aln", "-b", "ktup"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(slurp(path("x.aln.tree")), "0 1 2\n");
  const Rapsel_run_result only = rapsel({"-i", data("two.fa"), "--tree_only", "-o", "y.aln"});
  ASSERT_EQ(only.status, 0) << only.err;
  EXPECT_NE(only.err.find("CONSTRUCT TREE"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(path("y.aln")));
  EXPECT_EQ(slurp(path("y.aln.tree")), "0 1 2\n");
}

// A write that fails ends the run naming the file; an earlier output of the
// same name stays whole and no partial file is left: the output on a full
// stream, and on a small file system of its own when one can be mounted.
TEST_F(RapselRun, FailedWritesKeepTheEarlierOutput) {
  const std::string input = write("family.fa", dna_family(300, 200, 11));
  const Rapsel_run_result stream = rapsel({"-i", input, "-o", "/dev/full", "-b", "ktup"});
  EXPECT_EQ(stream.status, 1);
  EXPECT_NE(stream.err.find("CANNOT WRITE /dev/full"), std::string::npos) << stream.err;
  const std::string small = path("small");
  std::filesystem::create_directories(small);
  if (mount("tmpfs", small.c_str(), "tmpfs", 0, "size=32k") != 0)
    GTEST_SKIP() << "no file system of its own could be mounted: " << strerror(errno);
  write("small/out.aln", ">kept\nACGT\n");
  const Rapsel_run_result full = rapsel({"-i", input, "-o", "small/out.aln", "-b", "ktup"});
  std::vector<std::string> left;
  for (const auto &e : std::filesystem::directory_iterator(small)) left.push_back(e.path().filename().string());
  const std::string kept = slurp(path("small/out.aln"));
  umount2(small.c_str(), MNT_DETACH);
  EXPECT_EQ(full.status, 1);
  EXPECT_NE(full.err.find("CANNOT WRITE small/out.aln"), std::string::npos) << full.err;
  EXPECT_EQ(left, std::vector<std::string>{"out.aln"});
  EXPECT_EQ(kept, ">kept\nACGT\n");
}

// What the command line's reading says on standard error for the words, in
// a child process (a refusal ends the process).
std::string parse_says(std::vector<std::string> words) {
  words.insert(words.begin(), "rapsel");
  std::vector<char *> argv;
  for (std::string &w : words) argv.push_back(&w[0]);
  int fds[2];
  if (pipe(fds) != 0) return "no pipe";
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 2);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(fds[0]);
    Rapsel_arguments args;
    arg_parse((int)argv.size(), argv.data(), &args);
    _exit(0);
  }
  close(fds[1]);
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, (size_t)n);
  close(fds[0]);
  waitpid(pid, nullptr, 0);
  return text;
}

TEST_F(RapselRun, CommandLineErrorsAndHelp) {
  const struct {
    std::vector<std::string> args;
    int status;
    std::string message;
  } cases[] = {
      {{"-m", "foo"}, 1, "Method foo unknown\n"},
      {{"-b", "foo"}, 1, "DIAG Method foo unknown\n"},
      {{"-r", "2"}, 1, "Argument -r unknown\n"},
      {{"-g"}, 1, "Argument -g needs a value"},
      {{"-g", "x1"}, 1, "Argument -g: x1 is not a number"},
      // gap costs as the aligner takes them: finite numbers that a float holds
      {{"-g", "nan"}, 1, "Argument -g: nan is not a number"},
      {{"-e", "nan"}, 1, "Argument -e: nan is not a number"},
      {{"--gep", "-inf"}, 1, "Argument --gep: -inf is not a number"},
      {{"-g", "1e308"}, 1, "Argument -g: 1e308 is out of range [-3.40282e+38 3.40282e+38]"},
      {{"-e", "-1e999"}, 1, "Argument -e: -1e999 is out of range"},
      {{"--tree_method", "oligo"}, 1, "Tree method oligo unknown"},
      {{"-i", "missing.fa", "-b", "ktup"}, 1, "FILE NOT FOUND"},
      {{"--mat", "nosuchmatrix", "-i", "x"}, 1, "Matrix nosuchmatrix unknown"},
  };
  for (const auto &c : cases) {
    const Rapsel_run_result run = rapsel(c.args);
    EXPECT_EQ(run.status, c.status) << c.args[0];
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.args[0] << "\n" << run.err;
  }
  const Rapsel_run_result help = rapsel({"-h"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Rapsel - a fast alignment tool\n", 0), 0u);
  // the usage names only options that are taken
  std::vector<std::string> words;
  std::istringstream lines(help.out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream in(line);
    for (std::string w; in >> w && w[0] == '-';) words.push_back(w);
  }
  EXPECT_GE(words.size(), 20u) << help.out;
  for (const std::string &w : words)
    EXPECT_EQ(parse_says({w, "1", "1"}).find("Argument " + w + " unknown"), std::string::npos) << w;
  EXPECT_EQ(help.out.find("--retree"), std::string::npos);
  // what a new user needs for proteins and for speed
  for (const char *line : {"(without -a they are taken as DNA: alphabet ACGT,\n",
                           "-b    --diag_method     The diagonal finder of the method fast:\n",
                           "ktup    - own k-tuple counter: no outside program,\n"})
    EXPECT_NE(help.out.find(line), std::string::npos) << line;
}

// Standard output closed, on a full device or a pipe closed early: the
// progress goes to standard error and the alignment named by -o is written
// whole; a result meant for standard output (the score of -s) that cannot
// be written fails the run, which leaves the earlier file of the output's
// name as it was and no file of its own.
TEST_F(RapselRun, StandardOutputThatCannotBeWritten) {
  write("family.fa", dna_family(30, 120, 5));
  const Rapsel_run_result plain = rapsel({"-i", "family.fa", "-d", "-b", "ktup", "-o", "whole.aln"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  const std::string whole = slurp(path("whole.aln"));
  const struct {
    const char *label, *redirect;
  } states[] = {{"closed", ">&-"}, {"a full device", ">/dev/full"}, {"a pipe closed early", "| head -c 0"}};
  for (const auto &state : states)
    for (const bool score : {false, true}) {
      SCOPED_TRACE(std::string(state.label) + (score ? ", with -s" : ""));
      write("r.aln", ">earlier\nACGT\n");
      const std::string command = "cd '" + dir_ + "' && { HOME='" + path("home") + "' TMP_4_ZORVAK='" + path("tmp") +
                                  "' '" + ZORVAK_BIN + "' -other_pg rapsel -i family.fa -d -b ktup -o r.aln" +
                                  (score ? " -s" : "") + " 2>err; echo $? >status; } " + state.redirect;
      ASSERT_EQ(std::system(command.c_str()), 0) << command;
      const std::string err = slurp(path("err"));
      EXPECT_NE(err.find("CONSTRUCT ALIGNMENT\n"), std::string::npos) << err;
      std::vector<std::string> left;
      for (const auto &e : std::filesystem::directory_iterator(dir_)) left.push_back(e.path().filename().string());
      std::sort(left.begin(), left.end());
      EXPECT_EQ(left, (std::vector<std::string>{"err", "family.fa", "home", "r.aln", "status", "tmp", "whole.aln"}));
      if (!score) {
        EXPECT_EQ(slurp(path("status")), "0\n") << err;
        EXPECT_EQ(slurp(path("r.aln")), whole);
        continue;
      }
      EXPECT_EQ(slurp(path("status")), "1\n") << err;
      EXPECT_NE(err.find("CANNOT WRITE stdout"), std::string::npos) << err;
      EXPECT_EQ(slurp(path("r.aln")), ">earlier\nACGT\n");
    }
}

TEST_F(RapselRun, ControlCharactersAreRefused) {
  const std::string nul(1, '\0');
  const struct {
    std::string text, message;
  } cases[] = {
      {">a\nMKV" + nul + "LAAGIV\n>b\nMKVLAGIV\n", "line 2 holds the control character 0x00"},
      {">a x\x01y\nACGT\n>b\nACGT\n", "line 1 holds the control character 0x01"},
      {">a\nACGT\n>b\nAC\x1bGT\n", "line 4 holds the control character 0x1B"},
  };
  for (const auto &c : cases) {
    const std::string file = write("ctl.fa", c.text);
    const Rapsel_run_result run = rapsel({"-i", file, "-o", "r.fa", "-b", "ktup"});
    EXPECT_EQ(run.status, 1) << c.message;
    EXPECT_NE(run.err.find("file " + file + " " + c.message), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(path("r.fa"))) << c.message;
  }
  // tabs and CR LF line ends are text
  const std::string text = ">a\tx\r\nACGT\r\n>b\r\nACGT\r\n";
  const Rapsel_run_result run = rapsel({"-i", write("crlf.fa", text), "-o", "r.fa", "-b", "ktup"});
  EXPECT_EQ(run.status, 0) << run.err;
}

// Records without a name are refused as the aligner's readers refuse them;
// they were written back as empty records.
TEST_F(RapselRun, NamelessRecordsAreRefused) {
  const struct {
    std::string text, message;
  } cases[] = {
      {">\nACGT\n>\nACGA\n", "line 1: a sequence has no name"},
      {">a\nACGT\n>  ;\nACGA\n", "line 3: a sequence has no name"},
  };
  for (const auto &c : cases) {
    const std::string file = write("nameless.fa", c.text);
    const Rapsel_run_result run = rapsel({"-i", file, "-o", "r.fa", "-b", "ktup"});
    EXPECT_EQ(run.status, 1) << c.message;
    EXPECT_NE(run.err.find("file " + file + " " + c.message), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(path("r.fa"))) << c.message;
  }
}

// A lone CR ends a line as LF and CR LF do: the file was read as one header
// line, longer than a header may be.
TEST_F(RapselRun, CarriageReturnLineEnds) {
  const std::string family = dna_family(6, 400, 3);
  std::string cr = family;
  for (char &c : cr)
    if (c == '\n') c = '\r';
  const Rapsel_run_result lf = rapsel({"-i", write("lf.fa", family), "-o", "lf.aln", "-b", "ktup"});
  ASSERT_EQ(lf.status, 0) << lf.err;
  const Rapsel_run_result run = rapsel({"-i", write("cr.fa", cr), "-o", "cr.aln", "-b", "ktup"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(slurp(path("cr.aln")), slurp(path("lf.aln")));
  expect_alignment_of(family, slurp(path("cr.aln")));
}

// Every '>' outside a header line opens a record, at a line start or after
// blanks or residues, in the aligning, the tree builders and the other
// tasks, with one warning naming the first such line; a '>' within a header
// line belongs to it. Such a '>' was kept as a residue, joining two records.
TEST_F(RapselRun, EveryGreaterThanOutsideAHeaderOpensARecord) {
  const std::string abc = ">a\nMKVLAAGIVACDE\n>b\nMKVLAGIVACDF\n>c\nMKVLAGIWACDF\n";
  const std::string one = "1 '>' is not the first character of its line; each such '>' opens a record, and the rest of "
                          "its line is the record's header";
  const struct {
    std::string text, rows, warning;  // rows as a FASTA text; warning after "file <name> " ("": none)
  } cases[] = {
      {">a\nMKVLAAGIVACDE\n >b\nMKVLAGIVACDF\n>c\nMKVLAGIWACDF\n", abc, "line 3: " + one},
      {">a\nMKVLAAGIVACDE>b\nMKVLAGIVACDF\n>c\nMKVLAGIWACDF\n", abc, "line 2: " + one},
      {">a\nMKVLAAGIVACDE\n\t>b\nMKVLAGIVACDF\n>c\nMKVLAGIWACDF\n", abc, "line 3: " + one},
      {">a\nMKVLAAGIVACDE  >b\nMKVLAGIVACDF\t>c\nMKVLAGIWACDF\n", abc,
       "line 2: 2 '>' are not the first character of their lines"},
      {">a\rMKVLAAGIVACDE >b\rMKVLAGIVACDF\r>c\rMKVLAGIWACDF\r", abc, "line 2: " + one},
      {abc, abc, ""},
      {">a x>y\nMKVLAAGIVACDE\n>b\nMKVLAGIVACDF\n>c\nMKVLAGIWACDF\n",
       ">a x>y\nMKVLAAGIVACDE\n>b\nMKVLAGIVACDF\n>c\nMKVLAGIWACDF\n", ""},
  };
  const std::string tree = write("abc.tree", "0 1 3\n3 2 4\n");
  // the first two cases also through the other tree builder and a given tree
  const std::vector<std::vector<std::string>> ways = {
      {"-b", "ktup"}, {"-b", "ktup", "--tree_method", "parttree"}, {"-m", "gotoh", "-t", tree}};
  for (size_t i = 0; i < std::size(cases); i++) {
    const auto &c = cases[i];
    const std::string file = write("in.fa", c.text);
    for (size_t w = 0; w < (i < 2 ? ways.size() : 1); w++) {
      const auto &way = ways[w];
      std::vector<std::string> args = {"-i", file, "-a", "-o", "r.fa"};
      args.insert(args.end(), way.begin(), way.end());
      std::filesystem::remove(path("r.fa"));
      const Rapsel_run_result run = rapsel(args);
      ASSERT_EQ(run.status, 0) << c.text << " " << way[1] << "\n" << run.err;
      expect_alignment_of(c.rows, slurp(path("r.fa")));
      if (c.warning.empty()) {
        EXPECT_EQ(run.err.find("opens a record"), std::string::npos) << c.text << run.err;
        continue;
      }
      // once per run (the recapitulation at the end aside)
      const std::string live = "-- WARNING: file " + file + " " + c.warning;
      const size_t at = run.err.find(live);
      EXPECT_NE(at, std::string::npos) << c.text << run.err;
      EXPECT_EQ(run.err.find(live, at + 1), std::string::npos) << c.text << run.err;
    }
  }
  // the sum-of-pairs score and the reference alignments read the same records
  const std::string joined = write("j.aln", ">a\nAC--GT\n >b\nA--CGT\n");
  const Rapsel_run_result score = rapsel({"--eval_aln", "-i", joined, "-d"});
  ASSERT_EQ(score.status, 0) << score.err;
  EXPECT_NE(score.out.find("Score: 4.000000\n"), std::string::npos) << score.out;
  EXPECT_NE(score.err.find("-- WARNING: file " + joined + " line 3: " + one), std::string::npos) << score.err;
  const Rapsel_run_result refs =
      rapsel({"-i", write("in.fa", cases[1].text), "-a", "--make_ref_aln", "1", "3", "--aln_ref", path("refs")});
  ASSERT_EQ(refs.status, 0) << refs.err;
  expect_alignment_of(abc, slurp(path("refs/0.fa")));
  // the reference run's guide tree stays out of the working folder
  for (const auto &entry : std::filesystem::directory_iterator(dir_))
    EXPECT_NE(entry.path().extension(), ".dnd") << entry.path();
}

// Without -a the letters are read as DNA: a protein set gets one warning
// naming -a; DNA, or proteins with -a, none.
TEST_F(RapselRun, ProteinLettersWithoutTheProteinFlagWarn) {
  const std::string protein = write("p.fa", ">a\nMKVLAAGIVEELFKQPRSTW\n>b\nMKVLAGIVEELFKQPRSTWY\n>c\nMKILAAGIVEDLFKQPRSTW\n");
  const std::string dna = write("d.fa", dna_family(3, 80, 5));
  const std::string masked = write("m.fa", ">a\nACGTNNRYXXACGTACGTAC\n>b\nACGTACGTACGTACGTACGT\n");
  const struct {
    std::vector<std::string> args;
    int warnings;
  } cases[] = {
      {{"-i", protein}, 1},
      {{"-i", protein, "-d"}, 1},
      {{"-i", protein, "-a"}, 0},
      {{"-i", dna}, 0},
      {{"-i", masked}, 0},
  };
  const std::string warning = "look like amino acids but are aligned as DNA; give -a (--is_aa) to align amino acids\n";
  for (const auto &c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-b", "ktup", "-o", "w.fa"});
    const Rapsel_run_result run = rapsel(args);
    ASSERT_EQ(run.status, 0) << run.err;
    size_t count = 0;
    for (size_t at = run.err.find(warning); at != std::string::npos; at = run.err.find(warning, at + 1)) count++;
    EXPECT_EQ(count, (size_t)c.warnings) << c.args.back() << "\n" << run.err;
    EXPECT_EQ(run.out.find("WARNING"), std::string::npos);
  }
}

// A divergent protein family (bench/aligner_rapsel_family.py 12 150 2
// family.fa ref/true.fa tree 10 30): the share of its true residue pairs
// that each finder's alignment keeps. BLAST+ finds only a few short
// gap-free hits on such pairs; the band joins them.
TEST_F(RapselRun, DivergentProteinsKeepTheirTruePairs) {
  for (const char *finder : {"blast", "ktup"}) {
    const Rapsel_run_result run =
        rapsel({"-i", data("divergent/family.fa"), "-a", "-b", finder, "-o", "fam.aln"}, "/usr/bin:/bin");
    ASSERT_EQ(run.status, 0) << finder << "\n" << run.err;
    const Rapsel_run_result score =
        rapsel({"--agreement_score", "--aln2test", path("fam.aln"), "--aln_ref", data("divergent/ref")});
    ASSERT_EQ(score.status, 0) << score.err;
    const size_t at = score.out.find("fam.aln ");
    ASSERT_NE(at, std::string::npos) << score.out;
    EXPECT_GE(atof(score.out.c_str() + at + 8), 60.0) << finder;
  }
}

TEST_F(RapselRun, MalformedTreeFilesAreRefused) {
  const std::string three = write("three.fa", ">a\nACGT\n>b\nACGA\n>c\nACGG\n");
  const struct {
    std::string tree, message;
  } cases[] = {
      {"3 2 4\n0 1 3\n", "node 3 is not the last subtree made"},
      {"0 1 3\n2 1 4\n", "sequence 1 is used twice"},
      {"0 1 2\n", "2 is not a new node number"},
      {"0 1 3\n", "does not join all 3 sequences"},
      {"0 1\n", "three node numbers expected"},
  };
  for (const auto &c : cases) {
    const Rapsel_run_result run = rapsel({"-i", three, "-t", write("bad.tree", c.tree), "-b", "ktup"});
    EXPECT_EQ(run.status, 1) << c.tree;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.tree << "\n" << run.err;
  }
}

// bl2seq and blastz, which no package provides any more, run where they are
// installed (stand-ins); Debian's BLAST+ and lastz serve everywhere else.
TEST_F(RapselRun, OutsideFindersFromThePath) {
  const std::string input = dna_family(3, 80, 3);
  const std::string file = write("f.fa", input);
  const std::string path_with = std::string(RAPSEL_DATA) + "/stand-in:" + (getenv("PATH") ? getenv("PATH") : "");
  const struct {
    std::vector<std::string> args;
    std::string search_path;
  } cases[] = {
      {{"-b", "blast"}, path_with},
      {{"-b", "blastz"}, path_with},
      {{}, "/usr/bin:/bin"},
      {{"-a"}, "/usr/bin:/bin"},
      {{"-b", "blastz"}, "/usr/bin:/bin"},
  };
  for (const auto &c : cases) {
    std::vector<std::string> args = {"-i", file, "-o", "f.aln"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Rapsel_run_result run = rapsel(args, c.search_path);
    ASSERT_EQ(run.status, 0) << c.search_path << "\n" << run.err;
    expect_alignment_of(input, slurp(path("f.aln")));
  }
  const Rapsel_run_result aa = rapsel({"-i", file, "-a", "-b", "blastz"}, path_with);
  EXPECT_EQ(aa.status, 1);
  EXPECT_NE(aa.err.find("SORRY - no BLASTZ with amino accid"), std::string::npos) << aa.err;
  const struct {
    const char *finder, *message;
  } missing_cases[] = {
      {"blast", "The diagonal finder bl2seq (Debian package ncbi-blast+-legacy) was not found on the PATH, nor "
                "BLAST+'s blastn (Debian package ncbi-blast+)"},
      {"blastz", "blastz was not found on the PATH, nor lastz (Debian package lastz)"},
  };
  for (const auto &c : missing_cases) {
    const Rapsel_run_result missing = rapsel({"-i", file, "-b", c.finder}, "/nonexistent");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find(c.message), std::string::npos) << missing.err;
  }
}

// A finder that fails ends the run saying what ran and what it printed,
// not with an unspecified error.
TEST_F(RapselRun, AFailedFinderSaysWhatRanAndWhatItPrinted) {
  const std::string file = write("f.fa", dna_family(3, 80, 3));
  std::filesystem::create_directories(path("bin"));
  const std::string finder = write("bin/bl2seq", "#!/bin/sh\necho 'Error: Unknown argument: \"strand\"' >&2\nexit 1\n");
  ASSERT_EQ(chmod(finder.c_str(), 0700), 0);
  const Rapsel_run_result run = rapsel({"-i", file, "-o", "f.aln", "-b", "blast"}, path("bin") + ":/usr/bin:/bin");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("The diagonal finder bl2seq failed: " + finder + " -p blastn -i "), std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find(" ended with exit status 1; it printed:\n  Error: Unknown argument: \"strand\"\nIt wrote "
                         "no result file."),
            std::string::npos)
      << run.err;
  EXPECT_EQ(run.err.find("UNSPECIFIED"), std::string::npos) << run.err;
  EXPECT_FALSE(std::filesystem::exists(path("f.aln")));
}

// A finder planted by another user never runs: with no usable home and TMP
// naming a shared folder, <TMP>/.zorvak of another user is not used and its
// plugins folder does not go on PATH. The user's own plugins folder still
// serves.
TEST_F(RapselRun, AFinderPlantedByAnotherUserDoesNotRun) {
  if (geteuid() != 0) GTEST_SKIP() << "files of another user need root";
  const std::string file = write("f.fa", dna_family(3, 80, 3));
  const std::string shared = path("shared"), marker = path("planted_ran");
  const std::string script = "#!/bin/sh\necho ran > '" + marker + "'\nexit 1\n";
  const auto plant = [&](const std::string &home, int owner) {
    const std::string plugins = home + "/.zorvak/plugins/linux";
    std::filesystem::create_directories(plugins);
    for (const char *finder : {"blastn", "bl2seq"}) {
      std::ofstream(plugins + "/" + finder) << script;
      ASSERT_EQ(chmod((plugins + "/" + finder).c_str(), 0755), 0);
    }
    for (const auto &entry : std::filesystem::recursive_directory_iterator(home + "/.zorvak"))
      ASSERT_EQ(chown(entry.path().c_str(), (uid_t)owner, (gid_t)owner), 0);
    ASSERT_EQ(chown((home + "/.zorvak").c_str(), (uid_t)owner, (gid_t)owner), 0);
  };
  std::filesystem::create_directories(shared);
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  plant(shared, 4242);
  const Rapsel_run_result run =
      rapsel({"-i", file, "-o", "f.aln", "-b", "blast"}, "/usr/bin:/bin", {"HOME=" + path("missing"), "TMP=" + shared});
  EXPECT_FALSE(std::filesystem::exists(marker)) << run.err;
  EXPECT_NE(run.err.find("is not used: another user owns it or may write in it"), std::string::npos) << run.err;
  plant(path("home"), (int)geteuid());
  rapsel({"-i", file, "-o", "f.aln", "-b", "blast"}, "/usr/bin:/bin");
  EXPECT_TRUE(std::filesystem::exists(marker));
}

TEST_F(RapselRun, GapIteration) {
  // every row has a gap in column 58: one group, rows keep their residues
  // without the columns that are all gaps
  std::string a = std::string(58, 'A') + "--" + "CCGT", b = std::string(58, 'A') + "-G" + "CCGT";
  const std::string aln = write("g.aln", ">a\n" + a.substr(0, 30) + "\n" + a.substr(30) + "\n>b\n" + b + "\n");
  for (const char *value : {"1", "5"}) {
    const Rapsel_run_result run = rapsel({"-i", aln, "--gap_iterate", value, "-o", "g.out"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("INDEX: 58\n"), std::string::npos);
    EXPECT_EQ(slurp(path("g.out")), ">a\n" + std::string(58, 'A') + "-CCGT\n>b\n" + std::string(58, 'A') + "GCCGT\n");
  }
  // a '>' after blanks or after residues opens a record, with a warning
  for (const char *joint : {"\n  >b\n", ">b\n"}) {
    const Rapsel_run_result run =
        rapsel({"-i", write("gb.aln", ">a\n" + a + joint + b + "\n"), "--gap_iterate", "1", "-o", "gb.out"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(slurp(path("gb.out")), ">a\n" + std::string(58, 'A') + "-CCGT\n>b\n" + std::string(58, 'A') + "GCCGT\n");
    EXPECT_NE(run.err.find("1 '>' is not the first character of its line; each such '>' opens a record"),
              std::string::npos)
        << run.err;
  }
  // two groups re-aligned: residues kept, one length
  const std::string mixed = std::string(">a\n") + std::string(60, 'C') + "\n>b\n" + std::string(57, 'C') + "---\n>c\n" +
                            std::string(30, 'C') + "------" + std::string(24, 'C') + "\n";
  const Rapsel_run_result run = rapsel({"-i", write("m.aln", mixed), "--gap_iterate", "1", "-o", "m.out"});
  ASSERT_EQ(run.status, 0) << run.err;
  expect_alignment_of(mixed, slurp(path("m.out")));
  const Rapsel_run_result unequal =
      rapsel({"-i", write("u.aln", ">a\n" + std::string(60, 'C') + "\n>b\nCC\n"), "--gap_iterate", "1"});
  EXPECT_EQ(unequal.status, 1);
  EXPECT_NE(unequal.err.find("not of equal length"), std::string::npos) << unequal.err;
  EXPECT_FALSE(std::filesystem::exists(path("GAP")));
}

TEST_F(RapselRun, ReferenceAlignmentsAndAgreement) {
  const Rapsel_run_result too_many =
      rapsel({"-i", data("two.fa"), "--make_ref_aln", "1", "3", "--aln_ref", path("refs")});
  EXPECT_EQ(too_many.status, 1);
  EXPECT_NE(too_many.err.find("cannot be drawn from the 2 sequences"), std::string::npos) << too_many.err;
  std::filesystem::create_directories(path("refs"));
  write("refs/r.fa", ">a\nACGTACGTTAGC\n>b\nACGT-CGTTAGC\n");
  const Rapsel_run_result run =
      rapsel({"--agreement_score", "--aln2test", data("two_nw.aln"), "--aln_ref", path("refs")});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("two_nw.aln 100.000000\n"), std::string::npos) << run.out;
  // the test keeps three of the four residue pairs of a and b (c is not compared)
  std::filesystem::remove_all(path("refs"));
  std::filesystem::create_directories(path("refs"));
  write("refs/r.fa", ">a\nAC-GT\n>b\nACCGT\n");
  const std::string test = write("t.aln", ">c\nA--GT\n>b\nACCGT\n>a\nA-CGT\n");
  const Rapsel_run_result part = rapsel({"--agreement_score", "--aln2test", test, "--aln_ref", path("refs")});
  ASSERT_EQ(part.status, 0) << part.err;
  EXPECT_NE(part.out.find("t.aln 75.000000\n"), std::string::npos) << part.out;
}

TEST_F(RapselRun, LongHeadersAreRefused) {
  const std::string file = write("long.fa", ">" + std::string(400, 'n') + "\nACGT\n>b\nACGT\n");
  const Rapsel_run_result run = rapsel({"-i", file, "-b", "ktup"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("longer than 299 characters"), std::string::npos) << run.err;
}

TEST_F(RapselRun, SumOfPairsScoreOfAnAlignment) {
  const std::string aln = write("s.aln", ">a\nAC--GT\n>b\nA--CGT\n");
  const Rapsel_run_result run = rapsel({"--eval_aln", "-i", aln, "-d", "-g", "-10", "-e", "-1"});
  ASSERT_EQ(run.status, 0) << run.err;
  // columns: A/A 10, C/- -1, -/- 0, -/C -1, G/G 10, T/T 10 with dna_idmat; two openings
  EXPECT_NE(run.err.find("Calculate Sum of pairs Score\n"), std::string::npos);
  EXPECT_NE(run.out.find("Score: "), std::string::npos) << run.out;
  const Rapsel_run_result unequal = rapsel({"--eval_aln", "-i", write("u.aln", ">a\nACGT\n>b\nAC\n")});
  EXPECT_EQ(unequal.status, 1);
  EXPECT_NE(unequal.err.find("not of equal length"), std::string::npos);
}

}  // namespace
