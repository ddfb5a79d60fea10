// Runs of the built zorvak on the names of its inputs and outputs: an output
// never replaces an input, list values cut at a separator are named whole,
// file names that start with "-" or hold a "~", and a forced sequence type
// that the letters contradict. The input phase: each input file read once and
// identified by its layout, and nothing of the run's own left behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "driver_test_support.h"

namespace {

const std::string DATA = ZV_DRIVER_TEST_DATA;

bool have_strace() { return access("/usr/bin/strace", X_OK) == 0; }

// A Clustal alignment as another aligner writes it.
const std::string FAM_ALN =
    "CLUSTAL W (1.83) multiple sequence alignment\n\n"
    "prot1           RVRRTWHGTSYGERLF-DVCYPRYGYATDCEHIYARMRWHTILSADRKQV\n"
    "prot2           RVRRTWHKTSYGERLFKDLCYPRCGYALDCCHIARMRAHTILSAYARKQD\n"
    "prot3           RVRRTWHGTSHGERLFVVCGPRPGYTDCTHIYARMGWHTIMNADRKTVDY\n"
    "                ******* ** *****  *  *  **  ** *  ** *** ** ***   \n";

std::vector<std::string> listing(const std::string &dir) {
  std::vector<std::string> names;
  for (const auto &e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Each output option that names an input stops the run before anything is
// written: the input keeps its bytes and no other output appears.
struct Overwrite_case {
  std::vector<std::string> args;  // "IN" stands for the input's path
  std::string message;
};

void PrintTo(const Overwrite_case &c, std::ostream *os) {
  for (const std::string &a : c.args) *os << a << " ";
}

class OutputOverInput : public testing::TestWithParam<Overwrite_case> {};

TEST_P(OutputOverInput, StopsBeforeWriting) {
  const Overwrite_case &c = GetParam();
  Sandbox box;
  const std::string in = box.write("fam.aln", FAM_ALN);
  ASSERT_EQ(symlink("fam.aln", box.path("link.aln").c_str()), 0);
  ASSERT_EQ(link(in.c_str(), box.path("hard.aln").c_str()), 0);
  const std::vector<std::string> before = listing(box.dir());
  std::vector<std::string> args;
  for (const std::string &a : c.args) args.push_back(a == "IN" ? in : a);
  const Zorvak_run run = box.run(args);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  EXPECT_EQ(read_file(in), FAM_ALN);
  EXPECT_EQ(listing(box.dir()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Options, OutputOverInput,
    testing::Values(
        // the default output "aln" of a run on fam.aln is fam.aln itself
        Overwrite_case{{"fam.aln"}, "-output aln would write fam.aln over the input file"},
        Overwrite_case{{"-in", "Afam.aln", "-output", "fasta_aln,aln"},
                       "-output aln would write fam.aln over the input file"},
        Overwrite_case{{"-seq", "IN", "-outfile", "link.aln"}, "-outfile would write link.aln over the input file"},
        Overwrite_case{{"-aln", "fam.aln", "-outfile", "hard.aln"},
                       "-outfile would write hard.aln over the input file"},
        Overwrite_case{{"IN", "-outfile", "o.aln", "-newtree", "fam.aln"},
                       "-newtree would write fam.aln over the input file"},
        Overwrite_case{{"IN", "-outfile", "o.aln", "-out_lib", "./fam.aln"},
                       "-out_lib would write ./fam.aln over the input file"},
        // the log and the full log are opened while the options are read
        Overwrite_case{{"fam.aln", "-quiet", "fam.aln"}, "-quiet would write fam.aln over the input file"},
        Overwrite_case{{"-in", "Sfam.aln", "-full_log", "hard.aln"},
                       "-full_log would write hard.aln over the input file"},
        // the sub-programs
        Overwrite_case{{"-other_pg", "seq_reformat", "-in", "fam.aln", "-output", "fasta_aln", "-out", "link.aln"},
                       "-out would write link.aln over the input file"},
        Overwrite_case{{"-other_pg", "rapsel", "-i", "fam.aln", "-o", "IN"}, "-o would write"}),
    [](const testing::TestParamInfo<Overwrite_case> &info) { return "case" + std::to_string(info.index); });

TEST(RunInputs, OutputBesideTheInputIsWritten) {
  Sandbox box;
  const std::string in = box.write("fam.aln", FAM_ALN);
  const Zorvak_run run = box.run({"fam.aln", "-output", "clustal_aln", "-outfile", "fam.out.aln"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(read_file(in), FAM_ALN);
  EXPECT_EQ(read_file(box.path("fam.out.aln")).compare(0, 7, "CLUSTAL"), 0);
}

// A list option cuts its values at blanks, newlines, ",", ";" and "=": a
// piece that names no file is reported with the argument it came from.
TEST(RunInputs, PieceOfASplitNameIsNamedWhole) {
  Sandbox box;
  box.write("a b.fa", read_file(DATA + "/three.fa"));
  for (const std::vector<std::string> &args : std::vector<std::vector<std::string>>{
           {"./a b.fa"}, {"-seq", "./a b.fa"}, {"-aln", "./a b.fa"}, {"-in", "S./a b.fa"}}) {
    const Zorvak_run run = box.run(args);
    EXPECT_EQ(run.status, 1) << args.back();
    const std::string piece = args.size() == 2 && args[0] == "-in" ? "S./a" : "./a";
    EXPECT_NE(run.err.find(piece + " does not exist: it is a piece of the argument \"" + args.back() + "\""),
              std::string::npos)
        << run.err;
  }
  // a comma cuts too, even when the other piece names a file
  box.write("b.fa", read_file(DATA + "/three.fa"));
  const Zorvak_run list = box.run({"-seq", "./a,b.fa", "-outfile", "o.aln"});
  EXPECT_EQ(list.status, 1);
  EXPECT_NE(list.err.find("./a does not exist: it is a piece of the argument \"./a,b.fa\""), std::string::npos)
      << list.err;
}

// A name that starts with "-" is read when it names a file; "~" stands for
// the home folder only as "~/" at the start of a name.
TEST(RunInputs, DashAndTildeInNames) {
  Sandbox box;
  box.write("-leading.fa", read_file(DATA + "/three.fa"));
  const Zorvak_run in = box.run({"-in", "-leading.fa", "-outfile", "~backup.aln", "-newtree", "t.dnd"});
  ASSERT_EQ(in.status, 0) << in.err;
  EXPECT_EQ(read_file(box.path("~backup.aln")).compare(0, 7, "CLUSTAL"), 0);
  EXPECT_FALSE(path_exists(box.path("home/backup.aln")));
  const Zorvak_run first = box.run({"-leading.fa", "-outfile", "~/home.aln", "-newtree", "t.dnd"});
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(read_file(box.path("home/home.aln")).compare(0, 7, "CLUSTAL"), 0);
  // a word that names no file is still an option word
  const Zorvak_run none = box.run({"-in", "-missing.fa"});
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.err.find("-missing.fa IS NOT A PARAMETER"), std::string::npos) << none.err;
}

TEST(RunInputs, ForcedTypeThatTheLettersContradict) {
  Sandbox box;
  struct Case {
    std::string file, type, warning;
  };
  const std::vector<Case> cases = {
      {"three.fa", "dna", "-type dna was given, but the letters of the sequences read as PROTEIN"},
      {"genes.fa", "protein", "-type protein was given, but the letters of the sequences read as DNA"},
      {"three.fa", "PROTEIN", ""},
      {"genes.fa", "DNA", ""}};
  for (const Case &c : cases) {
    const Zorvak_run run = box.run({DATA + "/" + c.file, "-type", c.type, "-outfile", "o.aln", "-newtree", "t.dnd"});
    EXPECT_EQ(run.status, 0) << run.err;
    if (c.warning.empty())
      EXPECT_EQ(run.err.find("was given, but the letters"), std::string::npos) << c.file << " " << run.err;
    else
      EXPECT_NE(run.err.find(c.warning), std::string::npos) << c.file << " " << run.err;
  }
}

// Counted with strace when it is there (and may trace): the input file is
// opened once in a default run, and its first lines are never copied to a
// temporary file to be searched.
TEST(RunInputs, EachInputFileIsOpenedOnce) {
  if (!have_strace()) GTEST_SKIP() << "no strace";
  Sandbox box;
  box.write("three.fa", read_file(DATA + "/three.fa"));
  const std::string trace = box.path("trace.txt");
  // (the leak check of a sanitizer build cannot run under ptrace)
  const std::string command = "cd " + box.dir() + " && HOME=" + box.dir() + "/home TMP_4_ZORVAK=" + box.dir() +
                              "/tmp/ ASAN_OPTIONS=detect_leaks=0 /usr/bin/strace -f -q -e trace=openat,open,creat -o " + trace + " " +
                              ZORVAK_BIN + " three.fa >/dev/null 2>&1";
  if (system(command.c_str()) != 0 || read_file(trace).empty()) GTEST_SKIP() << "strace cannot trace here";
  std::istringstream lines(read_file(trace));
  std::string line;
  int opens = 0;
  while (std::getline(lines, line))
    if (line.find("\"three.fa\"") != std::string::npos || line.find("/three.fa\"") != std::string::npos) opens++;
  EXPECT_EQ(opens, 1) << read_file(trace);
}

// A run on its standard input names its outputs after "stdin" and leaves no
// file named after the copy of its input.
TEST(RunInputs, StandardInputLeavesNoFileOfTheRun) {
  Sandbox box;
  const Zorvak_run run = box.run({"stdin", "-output", "fasta_aln"}, {}, read_file(DATA + "/three.fa"));
  ASSERT_EQ(run.status, 0) << run.err;
  for (const char *out : {"stdin.fasta_aln", "stdin.dnd"}) EXPECT_TRUE(path_exists(box.path(out))) << out;
  for (const auto &e : std::filesystem::directory_iterator(box.dir()))
    EXPECT_EQ(e.path().filename().string().find("ZVtmp"), std::string::npos) << e.path();
}

// A word of another format in a FASTA header does not make the file that
// format: the aligner reads the sequences.
TEST(RunInputs, FastaHeaderWordsDoNotChangeTheFormat) {
  Sandbox box;
  box.write("h.fa", ">seq1 isolate STOCKHOLM-1\nMSTKKKPLTQEQLEDARRLK\n>seq2 x\nMSTKKKPLTQEQLEDARRLA\n");
  const Zorvak_run run = box.run({"h.fa", "-type_only"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "PROTEIN");
}

// Namesakes across inputs: the same residues, or a prefix of them (case
// ignored), leave the sequence read first; residues that extend it without
// a mismatch replace it, and the residues of an alignment or a library that
// hold the shorter piece are paired by their place in the longer sequence;
// namesakes that differ end the run before anything is written.
TEST(RunInputs, NamesakesAcrossInputsAreReconciled) {
  Sandbox box;
  box.write("a1.fa", ">x\nMKDLEAKIRELW\n>y\nMKELEAKIRELW\n");
  box.write("a2.fa", ">x\nmkdleak\n>z\nMRDLEAKIRELW\n");
  box.write("a3.fa", ">x\nMKDLEAKIRELWAAA\n");
  box.write("a4.fa", ">x\nMKDLQQKIRELW\n");
  box.write("front.fa", ">x\nGGGMKDLEAKIRELW\n");
  box.write("fam.fasta_aln", ">x\nMKDLEAKIRELW\n>y\nMKELEAKIRELW\n>w\nMKDLEVKIRELW\n");
  const std::vector<std::string> cheap = {"-n_core", "1", "-output", "fasta_aln", "-outfile", "out.fa"};
  ASSERT_EQ(box.run({"-aln", "fam.fasta_aln", "-out_lib", "fam.zv_lib", "-lib_only", "-n_core", "1"}).status, 0);
  // the residues of each row as written, or, for the runs whose columns are
  // known, the rows upper-cased (a library holds its sequences in lower case)
  auto rows_of = [&](bool aligned) {
    std::map<std::string, std::string> rows;
    for (auto [name, row] : fasta_row_map(read_file(box.path("out.fa")))) {
      std::string r;
      for (char c : row)
        if (aligned) r += (char)toupper((unsigned char)c);
        else if (c != '-') r += c;
      rows[name] = r;
    }
    return rows;
  };
  const std::map<std::string, std::string> on_front = {
      {"x", "GGGMKDLEAKIRELW"}, {"y", "---MKELEAKIRELW"}, {"w", "---MKDLEVKIRELW"}};
  struct Case {
    std::vector<std::string> args;
    bool aligned;
    std::map<std::string, std::string> rows;
  } cases[] = {
      {{"-seq", "a1.fa,a2.fa"}, false, {{"x", "MKDLEAKIRELW"}, {"y", "MKELEAKIRELW"}, {"z", "MRDLEAKIRELW"}}},
      {{"-seq", "a1.fa,a3.fa"}, false, {{"x", "MKDLEAKIRELWAAA"}, {"y", "MKELEAKIRELW"}}},
      {{"-aln", "fam.fasta_aln", "-seq", "front.fa"}, true, on_front},
      {{"-lib", "fam.zv_lib", "-seq", "front.fa"}, true, on_front},
      {{"-seq", "front.fa", "-infile", "fam.fasta_aln", "-distance_matrix_mode", "aln"}, true, on_front},
  };
  for (const Case &c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), cheap.begin(), cheap.end());
    const Zorvak_run run = box.run(args);
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(rows_of(c.aligned), c.rows);
    std::filesystem::remove(box.path("out.fa"));
  }
  std::vector<std::string> args = {"-seq", "a1.fa,a4.fa"};
  args.insert(args.end(), cheap.begin(), cheap.end());
  const Zorvak_run differ = box.run(args);
  EXPECT_EQ(differ.status, 1);
  EXPECT_NE(differ.err.find("x in [a4.fa]:\nMKDLQQKIRELW (residues 1-12 of 12)\nx in [a1.fa]:\nMKDLEAKIRELW "
                            "(residues 1-12 of 12)\nthe rows differ first at residue 5: Q in [a4.fa], E in [a1.fa]\n"),
            std::string::npos)
      << differ.err;
  EXPECT_NE(differ.err.find("IMPOSSIBLE TO RECONCILIATE SOME SEQUENCES[FATAL:ZORVAK]"), std::string::npos)
      << differ.err;
  EXPECT_FALSE(path_exists(box.path("out.fa")));
}

// A '>' after blanks opens a record: seq_reformat, the aligner and
// aln_compare read the three records of the file, and each says so once.
TEST(RunInputs, GreaterThanAfterBlanksOpensARecord) {
  Sandbox box;
  box.write("lb.fa", ">a\nMKVLAAGIVACDE\n >b\nMKVLAGIVACDF\n>c\nMKVLAGIWACDF\n");
  const std::string warning = "file lb.fa line 3: 1 '>' is not the first character of its line; each such '>' "
                              "opens a record, and the rest of its line is the record's header [ZORVAK:WARNING]";
  auto once = [&](const std::string &err) {  // the recapitulation at the end aside
    const std::string printed = "-- WARNING: " + warning;
    const size_t at = err.find(printed);
    return at != std::string::npos && err.find(printed, at + 1) == std::string::npos;
  };
  Zorvak_run run = box.run({"-other_pg", "seq_reformat", "-in", "lb.fa", "-output", "fasta_seq"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, ">a\nMKVLAAGIVACDE\n>b\nMKVLAGIVACDF\n>c\nMKVLAGIWACDF\n");
  EXPECT_TRUE(once(run.err)) << run.err;

  run = box.run({"lb.fa", "-output", "fasta_aln", "-outfile", "lb.out"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(once(run.err)) << run.err;
  std::istringstream aligned(read_file(box.path("lb.out")));
  std::vector<std::string> names, rows;
  for (std::string line; std::getline(aligned, line);) {
    if (!line.empty() && line[0] == '>') {
      names.push_back(line.substr(1));
      rows.emplace_back();
    } else if (!rows.empty()) {
      for (char c : line)
        if (c != '-') rows.back() += c;
    }
  }
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(rows, (std::vector<std::string>{"MKVLAAGIVACDE", "MKVLAGIVACDF", "MKVLAGIWACDF"}));

  box.write("lba.fa", ">a\nMKVLAAGIVACDE\n >b\nMKVL-AGIVACDF\n>c\nMKVL-AGIWACDF\n");
  box.write("ref.fa", ">a\nMKVLAAGIVACDE\n>b\nMKVL-AGIVACDF\n>c\nMKVL-AGIWACDF\n");
  run = box.run({"-other_pg", "aln_compare", "-al1", "lba.fa", "-al2", "ref.fa"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("lba           3          88.9   100.0"), std::string::npos) << run.out;
  EXPECT_NE(run.err.find("file lba.fa line 3: 1 '>' is not the first character"), std::string::npos) << run.err;
}

}  // namespace
