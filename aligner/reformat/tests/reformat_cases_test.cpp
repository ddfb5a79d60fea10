// Command-line regression of the reformatting sub-program: every line of
// data/cases.txt and the other case tables runs zorvak in a fresh copy of the fixture folder
// and compares its status and output with the expected file; no run may
// change a fixture, and a run that fails may leave no file in the folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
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

// The "CPU TIME:<n> sec." line of the score reports depends on the machine's
// load; the rest of the report is compared.
std::string without_cpu_time(const std::string &text)
{
  return std::regex_replace(text, std::regex("CPU TIME:[0-9]+ sec\\."), "CPU TIME:- sec.");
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

// The files below a folder, each with what changes when it is written
// (inode, size, modification time).
std::map<std::string, std::string> file_states(const fs::path &dir)
{
  std::map<std::string, std::string> states;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    struct stat s;
    if (lstat(it->path().c_str(), &s) != 0 || S_ISDIR(s.st_mode)) continue;
    states[fs::relative(it->path(), dir).string()] = std::to_string(s.st_ino) + " " + std::to_string(s.st_size) +
                                                     " " + std::to_string(s.st_mtim.tv_sec) + "." +
                                                     std::to_string(s.st_mtim.tv_nsec);
  }
  return states;
}

// Runs the lines [first, first + count) of a case table of the data folder.
void run_case_lines(const std::string &table, size_t first, size_t count)
{
  const std::vector<Case> all = read_cases(table);
  ASSERT_LT(first, all.size());
  const std::vector<Case> cases(all.begin() + first, all.begin() + std::min(all.size(), first + count));
  fs::path root = fs::path(getenv("ZV_TEST_PRIVATE_DIR") ? getenv("ZV_TEST_PRIVATE_DIR") : testing::TempDir()) /
                  ("reformat_" + table + "_" + std::to_string(first));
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
    const auto before = file_states(dir / "work");
    int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), c.status) << zvt::slurp(dir / "stderr");
    // no case writes over a fixture, and one that fails leaves no file behind
    auto after = file_states(dir / "work");
    for (const auto &[name, state] : before) {
      EXPECT_EQ(after[name], state) << name << " was changed";
      after.erase(name);
    }
    if (c.status != 0)
      for (const auto &[name, state] : after) ADD_FAILURE() << "a failed run left " << name;
    if (c.expected == "-") continue;
    fs::path got = c.args.find(" OUT") != std::string::npos ? dir / "out"
                   : c.expected.size() > 7 && c.expected.compare(c.expected.size() - 7, 7, ".stderr") == 0
                       ? dir / "stderr"
                       : dir / "stdout";
    EXPECT_EQ(without_cpu_time(zvt::slurp(got)), without_cpu_time(zvt::slurp(fs::path(data_dir) / c.expected)));
  }
  std::error_code ec;
  fs::remove_all(root, ec);
}

// A table is run in parts of this many lines, each a test of its own, so
// that the parts spread over the cores.
constexpr size_t lines_per_part = 12;

struct Part {
  std::string table;
  size_t first;
};

void PrintTo(const Part &part, std::ostream *os) { *os << part.table << " from case " << part.first + 1; }

std::vector<Part> table_parts()
{
  std::vector<Part> parts;
  for (const char *table : {"cases.txt", "step_cases.txt", "tree_cases.txt", "fold_cases.txt", "sar_cases.txt",
                            "overaln_cases.txt"}) {
    const size_t n = read_cases(table).size();
    // an empty or missing table still gives a part, which then fails
    for (size_t first = 0; first == 0 || first < n; first += lines_per_part) parts.push_back({table, first});
  }
  return parts;
}

class ReformatCases : public testing::TestWithParam<Part> {};

// cases.txt: the reformatting runs; step_cases.txt: the editing and analysis
// steps; tree_cases.txt: the tree steps; fold_cases.txt: the RNA fold steps and
// the outputs that translate, colour or fold; sar_cases.txt: the
// sequence-activity steps; overaln_cases.txt: the over-alignment steps.
TEST_P(ReformatCases, LinesOfTheTable) { run_case_lines(GetParam().table, GetParam().first, lines_per_part); }

INSTANTIATE_TEST_SUITE_P(Tables, ReformatCases, testing::ValuesIn(table_parts()),
                         [](const testing::TestParamInfo<Part> &info) {
                           const std::string &t = info.param.table;
                           return t.substr(0, t.find('.')) + "_part" + std::to_string(info.param.first / lines_per_part + 1);
                         });

}  // namespace
