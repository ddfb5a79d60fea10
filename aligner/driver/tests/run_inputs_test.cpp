// Runs of the built zorvak on the names of its inputs and outputs: an output
// never replaces an input, list values cut at a separator are named whole,
// file names that start with "-" or hold a "~", and a forced sequence type
// that the letters contradict.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "driver_test_support.h"

namespace {

const std::string DATA = ZV_DRIVER_TEST_DATA;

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

}  // namespace
