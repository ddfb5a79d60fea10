// What a run is started with, end to end: one table whose rows are the
// aligner's programs (an alignment run and every sub-program that
// "-other_pg" starts, from the driver's own list) and whose columns are the
// start states: standard input, output or error closed (each, and all
// three), standard output a full device or a pipe whose reader is gone, an
// input whose name begins with "-", and an empty argument where a name is
// expected. Each row's command writes its result on standard output, as
// the same command started as usual writes it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "driver/batch_main.h"
#include "driver_test_support.h"

namespace {

const std::string DATA = ZV_DRIVER_TEST_DATA;

struct Program_row {
  std::vector<std::string> args;  // after the program word
  size_t name_at;                 // the word that names a file (emptied in the empty-argument column); 0: none
  bool result_on_stdout = true;
};

// Each program with a command that writes its result on standard output.
std::map<std::string, Program_row> program_rows() {
  const std::vector<std::string> structure = {"-aln", "helix_pair.fasta_aln", "-template_file", "tl.txt"};
  std::map<std::string, Program_row> rows = {
      {"zorvak", {{"three.fa", "-method", "fast_pair", "-n_core", "1", "-output", "fasta_aln", "-outfile", "stdout",
                   "-newtree", "three.dnd", "-quiet"},
                  0}},
      {"seq_reformat", {{"-other_pg", "seq_reformat", "-in", "three.fa", "-output", "fasta_aln"}, 3}},
      {"pemmel", {{"-other_pg", "pemmel", "-in", "three.fa", "-output", "msf_aln"}, 3}},
      {"aln_compare", {{"-other_pg", "aln_compare", "-al1", "ref.fasta_aln", "-al2", "ref.fasta_aln"}, 3}},
      {"quantile", {{"-other_pg", "quantile", "values.txt", "0.5", "top"}, 2}},
      {"unpack_<script>", {{"-other_pg", "unpack_extract_from_pdb"}, 0, false}},
      {"rapsel", {{"-other_pg", "rapsel", "-i", "three.fa", "-b", "ktup", "-a", "-o", "stdout"}, 3}},
      // these two need trees or an outside program: their usage only
      {"trmsd", {{"-other_pg", "trmsd"}, 0, false}},
      {"vemlor", {{"-other_pg", "vemlor"}, 0, false}},
  };
  for (const char *word : {"analyse_pdb", "qarex", "irmsd"}) {
    Program_row row{{"-other_pg", word}, 3};
    row.args.insert(row.args.end(), structure.begin(), structure.end());
    rows[word] = row;
  }
  return rows;
}

// A word as bash reads it.
std::string quoted(const std::string &word) {
  std::string q = "'";
  for (char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string command_of(const std::vector<std::string> &args) {
  std::string line = "zorvak";
  for (const std::string &w : args) line += " " + quoted(w);
  return line;
}

// The folder's names (the run's own files, a copy of the standard output
// that landed on a descriptor it should not have, would show here).
std::set<std::string> names_in(const std::string &dir) {
  std::set<std::string> names;
  for (const auto &e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

void stage(const Sandbox &box) {
  for (const char *name : {"three.fa", "structures/helix_a.pdb", "structures/helix_b.pdb"})
    std::filesystem::copy_file(DATA + "/" + name, box.path(std::filesystem::path(name).filename().string()));
  std::filesystem::copy_file(DATA + "/run/three.fasta_aln", box.path("ref.fasta_aln"));
  std::filesystem::copy_file(DATA + "/structures/helix_pair.fasta_aln", box.path("helix_pair.fasta_aln"));
  box.write("tl.txt", ">1ZVA _P_ helix_a.pdb\n>1ZVB _P_ helix_b.pdb\n");
  box.write("values.txt", "1 5\n2 9\n3 1\n4 7\n");
}

// The programs: the alignment run and the driver's list of sub-programs.
std::vector<std::string> programs() {
  std::vector<std::string> words = other_program_words();
  words.insert(words.begin(), "zorvak");
  return words;
}

class StartState : public testing::TestWithParam<std::string> {};

TEST_P(StartState, EveryStartState) {
  const std::map<std::string, Program_row> rows = program_rows();
  const std::string program = GetParam();
  // every program of the list has its row
  ASSERT_TRUE(rows.count(program)) << "no row for " << program;
  {
    const Program_row &row = rows.at(program);
    Sandbox box;
    stage(box);
    const std::string command = command_of(row.args);
    // as usual
    Zorvak_run usual = box.finish(box.start_command(command + " 2>usual.err"));
    ASSERT_EQ(usual.status, 0) << command << "\n" << read_file(box.path("usual.err")).substr(0, 2000);
    EXPECT_EQ(usual.out.empty(), !row.result_on_stdout) << usual.out.substr(0, 200);
    const std::set<std::string> files = names_in(box.dir());

    struct Column {
      const char *label, *redirections;
      int status;          // -1: 0 or 1
      bool same_result;    // standard output as usual
      bool stdout_named;   // the refusal names standard output
    };
    const std::vector<Column> columns = {
        {"standard input closed", "<&-", 0, true, false},
        {"standard error closed", "2>&-", 0, true, false},
        {"standard output closed", ">&-", row.result_on_stdout ? 1 : 0, false, row.result_on_stdout},
        {"all three closed", "<&- >&- 2>&-", row.result_on_stdout ? 1 : 0, false, false},
        {"standard output full", ">/dev/full", row.result_on_stdout ? 1 : 0, false, row.result_on_stdout},
    };
    for (const Column &c : columns) {
      SCOPED_TRACE(c.label);
      const Zorvak_run r = box.finish(box.start_command(command + " " + c.redirections));
      EXPECT_EQ(r.status, c.status) << r.err.substr(0, 2000);
      if (c.same_result) {
        EXPECT_EQ(r.out, usual.out);
      }
      if (c.stdout_named) {
        EXPECT_NE(r.err.find("CANNOT WRITE stdout"), std::string::npos) << r.err.substr(0, 2000);
      }
      // nothing of the program's own landed on a closed descriptor or
      // stayed behind
      EXPECT_EQ(names_in(box.dir()), files);
    }
    {
      SCOPED_TRACE("standard output a pipe whose reader is gone");
      const Zorvak_run r =
          box.finish(box.start_command("set -o pipefail; " + command + " | { exec 0<&-; sleep 1; }"));
      EXPECT_TRUE(r.status == 0 || r.status == 1) << r.status << "\n" << r.err.substr(0, 2000);
      if (r.status == 1) {
        EXPECT_NE(r.err.find("CANNOT WRITE stdout"), std::string::npos) << r.err.substr(0, 2000);
      }
      EXPECT_EQ(names_in(box.dir()), files);
    }
    if (row.name_at > 0) {
      SCOPED_TRACE("an empty name");
      std::vector<std::string> args = row.args;
      const std::string option = args[row.name_at - 1];
      args[row.name_at] = "";
      const Zorvak_run r = box.finish(box.start_command(command_of(args)));
      EXPECT_EQ(r.status, 1) << r.err.substr(0, 2000);
      EXPECT_EQ(r.out, "");
      EXPECT_NE(r.err.find(option[0] == '-' ? "Param " + option + " needs a value" : std::string("is empty")),
                std::string::npos)
          << option << "\n" << r.err.substr(0, 2000);
      EXPECT_EQ(names_in(box.dir()), files);
    }
    if (row.name_at > 0) {
      SCOPED_TRACE("a name that begins with -");
      std::vector<std::string> args = row.args;
      const std::string dashed = "-" + args[row.name_at];
      std::filesystem::copy_file(box.path(args[row.name_at]), box.path(dashed));
      args[row.name_at] = "./" + dashed;
      const Zorvak_run r = box.finish(box.start_command(command_of(args)));
      EXPECT_EQ(r.status, 0) << r.err.substr(0, 2000);
      EXPECT_EQ(r.err.find("NOT PRODUCED"), std::string::npos) << r.err.substr(0, 2000);
      std::filesystem::remove(box.path(dashed));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryProgram, StartState, testing::ValuesIn(programs()),
                         [](const testing::TestParamInfo<std::string> &info) {
                           std::string label = info.param;
                           for (char &c : label)
                             if (!isalnum((unsigned char)c)) c = '_';
                           return label;
                         });

// An alignment run of an input whose name begins with "-" names its outputs
// after it, writes them and reports them as written.
TEST(StartStateRun, AnInputNamedWithALeadingDash) {
  Sandbox box;
  std::filesystem::copy_file(DATA + "/three.fa", box.path("-x.fa"));
  const Zorvak_run r = box.run({"./-x.fa", "-method", "fast_pair", "-n_core", "1"});
  ASSERT_EQ(r.status, 0) << r.err.substr(0, 2000);
  EXPECT_EQ(r.err.find("NOT PRODUCED"), std::string::npos) << r.err;
  for (const char *name : {"-x.aln", "-x.html", "-x.dnd"}) {
    EXPECT_TRUE(path_exists(box.path(name))) << name;
    EXPECT_NE(r.err.find(std::string("Name= ") + name), std::string::npos) << name << "\n" << r.err;
  }
}

}  // namespace
