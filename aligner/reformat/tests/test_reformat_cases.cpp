// Command-line regression of the reformatting sub-program: every line of
// data/cases.txt and the other case tables runs zorvak in a fresh copy of the fixture folder
// and compares its status and output with the expected file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "records/tests/test_util.h"

namespace fs = std::filesystem;

namespace {

const std::string data_dir = std::string(ZV_REFORMAT_TEST_DATA);

struct Case {
  int line;
  int status;
  std::string expected;
  std::string args;
};

std::vector<Case> read_cases(const std::string &table)
{
  std::vector<Case> cases;
  std::ifstream in(data_dir + "/" + table);
  std::string text;
  for (int line = 1; std::getline(in, text); line++) {
    if (text.empty() || text[0] == '#') continue;
    std::istringstream words(text);
    Case c{line, 0, "", ""};
    words >> c.status >> c.expected;
    std::getline(words, c.args);
    cases.push_back(c);
  }
  return cases;
}

// A case folder holding a copy of the fixtures, a home and a temporary folder,
// and a stand-in for the p-value program first on the path.
fs::path make_case_dir(const fs::path &root, int line)
{
  fs::path dir = root / ("case" + std::to_string(line));
  fs::create_directories(dir / "home");
  fs::create_directories(dir / "tmp");
  fs::create_directories(dir / "bin");
  fs::copy(data_dir, dir / "work", fs::copy_options::recursive);
  std::ofstream standin(dir / "bin" / "gmat-inf-gc-v2c");
  standin << "#!/bin/sh\ncat > /dev/null\necho 'ln(p-value): -12.5'\n";
  standin.close();
  fs::permissions(dir / "bin" / "gmat-inf-gc-v2c", fs::perms::owner_all);
  return dir;
}

// Runs every line of a case table of the data folder.
void run_case_table(const std::string &table)
{
  std::vector<Case> cases = read_cases(table);
  ASSERT_FALSE(cases.empty());
  fs::path root = fs::path(getenv("ZV_TEST_PRIVATE_DIR") ? getenv("ZV_TEST_PRIVATE_DIR") : testing::TempDir()) /
                  ("reformat_" + table);
  for (const Case &c : cases) {
    SCOPED_TRACE(table + " line " + std::to_string(c.line) + ":" + c.args);
    fs::path dir = make_case_dir(root, c.line);
    std::string args = c.args;
    const std::string out = (dir / "out").string();
    for (size_t p; (p = args.find(" OUT")) != std::string::npos;) args.replace(p, 4, " " + out);
    // RNAalifold has a stand-in that prints the fold of ZV_TEST_ALIFOLD
    std::string command = "cd '" + (dir / "work").string() + "' && HOME='" + (dir / "home").string() +
                          "' TMPDIR='" + (dir / "tmp").string() + "' ZV_TEST_ALIFOLD='((((....))))' PATH='" +
                          (dir / "bin").string() + "':'" + ZV_REFORMAT_STAND_INS + "':\"$PATH\" '" + ZV_ZORVAK +
                          "'" + args + " > '" + (dir / "stdout").string() + "' 2> '" +
                          (dir / "stderr").string() + "'";
    int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), c.status) << zvt::slurp(dir / "stderr");
    if (c.expected == "-") continue;
    fs::path got = c.args.find(" OUT") != std::string::npos ? dir / "out"
                   : c.expected.size() > 7 && c.expected.compare(c.expected.size() - 7, 7, ".stderr") == 0
                       ? dir / "stderr"
                       : dir / "stdout";
    EXPECT_EQ(zvt::slurp(got), zvt::slurp(fs::path(data_dir) / c.expected));
  }
  std::error_code ec;
  fs::remove_all(root, ec);
}

}  // namespace

TEST(ReformatCases, EveryLineOfTheTable) { run_case_table("cases.txt"); }

// The editing and analysis steps on small alignments and sequence sets.
TEST(ReformatCases, EveryLineOfTheStepTable) { run_case_table("step_cases.txt"); }

// The tree steps on small Newick trees and tree lists.
TEST(ReformatCases, EveryLineOfTheTreeTable) { run_case_table("tree_cases.txt"); }

// The RNA fold steps and the outputs that translate, colour or fold.
TEST(ReformatCases, EveryLineOfTheFoldAndOutputTable) { run_case_table("fold_cases.txt"); }

// The sequence-activity steps and the "sarsim" outputs on a small family.
TEST(ReformatCases, EveryLineOfTheSarTable) { run_case_table("sar_cases.txt"); }

// The over-alignment steps and the prediction scores on a small family.
TEST(ReformatCases, EveryLineOfTheOveralnTable) { run_case_table("overaln_cases.txt"); }

// An input and an output path of over 4,000 characters (folders of 200
// characters each) convert like short ones.
TEST(ReformatCases, FourThousandCharacterPaths)
{
  fs::path root = fs::path(getenv("ZV_TEST_PRIVATE_DIR") ? getenv("ZV_TEST_PRIVATE_DIR") : testing::TempDir()) /
                  "long_paths";
  fs::path dir = make_case_dir(root, 0);
  fs::path deep = dir / "work";
  while (deep.string().size() < 3800) deep /= std::string(200, 'd');
  fs::create_directories(deep);
  std::string name = "in";
  while ((deep / (name + ".fasta_aln")).string().size() < 4000) name += "n";
  for (const char *format : {"fasta_aln", "clustal_aln"}) {
    SCOPED_TRACE(format);
    fs::path in = deep / (name + "." + format), out = deep / (name + ".out");
    fs::copy_file(fs::path(data_dir) / (std::string("aln.") + format), in, fs::copy_options::overwrite_existing);
    ASSERT_GE(in.string().size(), 4000u);
    std::string command = "cd '" + (dir / "work").string() + "' && HOME='" + (dir / "home").string() + "' TMPDIR='" +
                          (dir / "tmp").string() + "' '" + ZV_ZORVAK + "' -other_pg seq_reformat -in '" +
                          in.string() + "' -output clustal_aln -out '" + out.string() + "' > '" +
                          (dir / "stdout").string() + "' 2> '" + (dir / "stderr").string() + "'";
    int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 0) << zvt::slurp(dir / "stderr");
    fs::path expected = fs::path(data_dir) / "expected" / (std::string("aln.") + format + ".clustal_aln");
    EXPECT_EQ(zvt::slurp(out), zvt::slurp(expected));
  }
  std::error_code ec;
  fs::remove_all(root, ec);
}
