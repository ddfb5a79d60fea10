// End-to-end runs of the built quorix program on fixture files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <sched.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "gen.h"
#include "test_util.h"

namespace {

using quorix::test::read_file;
using quorix::test::TempDir;

const std::string kBin = QUORIX_BIN;
const std::string kData = QUORIX_TEST_DATA;

struct Result {
  int status = -1;
  std::string out, err;
};

// Starts quorix with `args` in folder `cwd`, standard output and error going
// to files there; `in_child` runs in the child before the program starts.
pid_t start(const std::vector<std::string> &args, const std::string &cwd, void (*in_child)() = nullptr) {
  const std::string out = cwd + "/.stdout", err = cwd + "/.stderr";
  pid_t pid = fork();
  if (pid == 0) {
    int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (o < 0 || e < 0 || chdir(cwd.c_str()) != 0) _exit(127);
    dup2(o, 1);
    dup2(e, 2);
    if (in_child) in_child();
    std::vector<char *> argv{const_cast<char *>(kBin.c_str())};
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execv(kBin.c_str(), argv.data());
    _exit(127);
  }
  return pid;
}

// The output of a program started in `cwd`, with its files removed.
Result collect(const std::string &cwd, int st) {
  Result r;
  if (WIFEXITED(st)) r.status = WEXITSTATUS(st);
  r.out = read_file(cwd + "/.stdout");
  r.err = read_file(cwd + "/.stderr");
  unlink((cwd + "/.stdout").c_str());
  unlink((cwd + "/.stderr").c_str());
  return r;
}

// Runs quorix with `args` in folder `cwd`.
Result run(const std::vector<std::string> &args, const std::string &cwd, void (*in_child)() = nullptr) {
  const pid_t pid = start(args, cwd, in_child);
  int st = 0;
  if (pid <= 0 || waitpid(pid, &st, 0) != pid) st = -1;
  return collect(cwd, st);
}

// Names of the entries of folder `dir`, sorted.
std::vector<std::string> entries(const std::string &dir) {
  std::vector<std::string> names;
  for (const auto &e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string replace_all(std::string s, const std::string &from, const std::string &to) {
  for (size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size())
    s.replace(at, from.size(), to);
  return s;
}

// The timing line varies from run to run.
std::string mask_time(const std::string &s) {
  static const std::regex timing("(QUORIX classification executed in= )[^\n]*");
  return std::regex_replace(s, timing, "$1@TIME@");
}

const std::string kUsage =
    "Usage: " + kBin +
    " -i <input-file> [options]\n"
    "\n"
    "Implemented Options:\n"
    "-i      InputFile\n"
    "-d      Taxonomy database path\n"
    "-p      OutputFile Prefix\n"
    "-n      Num of threads\n"
    "-k      Penalty \n"
    "-a      Minimum number of tools agreed tools on QUORIX decision \n"
    "-s      Score threshold (accepted, has no effect)\n"
    "-v      (accepted, has no effect)\n"
    "\n"
    "The taxonomy folder (-d, by default the current one) holds nodes_quorix.dmp and\n"
    "names_quorix.dmp: NCBI's taxonomy nodes.dmp and names.dmp (taxdump) with every\n"
    "blank replaced by \"_\", names.dmp cut to its \"scientific name\" lines.\n"
    "The result is <prefix>_QUORIX_Details.txt, one tab-separated line per read: the\n"
    "read name, the numbers of tools used, reporting and agreeing, the score, an empty\n"
    "column, each tool's taxon id (after normalisation) and the decided taxon.\n";

struct CliCase {
  const char *name;
  std::vector<std::string> args;  // @DATA@ and @TMP@ are filled in
  int status;
  std::string out;  // expected standard output, or a fixture file name ("=file")
  std::string err;  // expected standard error, or a fixture file name ("=file")
  std::string details;  // expected details file (fixture name), "-" for none
  std::string details_path = "@TMP@/out_QUORIX_Details.txt";
  std::string input = "";  // written to @TMP@/t.tsv first when given
};

std::ostream &operator<<(std::ostream &os, const CliCase &c) { return os << c.name; }

class Cli : public ::testing::TestWithParam<CliCase> {};

TEST_P(Cli, Run) {
  const CliCase &c = GetParam();
  TempDir tmp;
  ASSERT_FALSE(tmp.path().empty());
  auto fill = [&](std::string s) {
    s = replace_all(s, "@DATA@", kData);
    s = replace_all(s, "@TAXDIR@", kData + "/taxonomy/good");
    s = replace_all(s, "@USAGE@", kUsage);
    s = replace_all(s, "@BIN@", kBin);
    return replace_all(s, "@TMP@", tmp.path());
  };
  auto expected = [&](const std::string &spec) {
    return fill(spec.rfind("=", 0) == 0 ? read_file(kData + "/ensemble/" + spec.substr(1)) : spec);
  };
  std::vector<std::string> args;
  for (const std::string &a : c.args) args.push_back(fill(a));
  if (!c.input.empty()) quorix::test::write_file(tmp.path() + "/t.tsv", c.input);
  Result r = run(args, tmp.path());
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(mask_time(r.out), expected(c.out));
  EXPECT_EQ(r.err, expected(c.err));
  const std::string details = fill(c.details_path);
  if (c.details == "-") {
    EXPECT_NE(access(details.c_str(), F_OK), 0) << details << " should not exist";
  } else {
    EXPECT_EQ(read_file(details), expected("=" + c.details));
  }
  for (const std::string &name : entries(tmp.path()))
    EXPECT_EQ(name.find(".tmp"), std::string::npos) << name << " left behind";
}

const char *kGoodOut = "=good.1.stdout";
const char *kGoodErr = "=good.1.stderr";  // the fixture's odd fields
const std::string kTaxLines =
    "NodesFilename= @TAXDIR@/nodes_quorix.dmp\nNamesFilename= @TAXDIR@/names_quorix.dmp\n";
// The line after a missing taxonomy file's "error opening".
std::string nodes_missing(const std::string &folder) {
  return "quorix: looked in " + folder +
         ", the taxonomy folder (-d, by default the current one): nodes_quorix.dmp is NCBI's taxonomy nodes.dmp "
         "(taxdump) with every blank replaced by \"_\"\n";
}
std::string names_missing(const std::string &folder) {
  return "quorix: looked in " + folder +
         ", the taxonomy folder (-d, by default the current one): names_quorix.dmp is the \"scientific name\" lines "
         "of NCBI's taxonomy names.dmp (taxdump) with every blank replaced by \"_\"\n";
}
const std::string kFormat = "each line of an ensemble file is a read name, then one taxon id per tool, separated by commas\n";

INSTANTIATE_TEST_SUITE_P(
    Program, Cli,
    ::testing::Values(
        CliCase{"no_argument", {}, 1, "", "less than the required minimum number of options\n@USAGE@", "-"},
        CliCase{"unknown_option", {"-x", "1"}, 1, "", "@BIN@: unrecognized option '-x'\nInvalid parameters.\n@USAGE@", "-"},
        CliCase{"missing_value", {"-i", "@DATA@/ensemble/good.1.csv", "-d"}, 1, "",
                "@BIN@: option '-d' requires an argument\nInvalid parameters.\n@USAGE@", "-"},
        CliCase{"penalty_zero", {"-i", "x", "-k", "0"}, 1, "",
                "Invalid parameters. The penalty (-k) must be at least 1.\n@USAGE@", "-"},
        CliCase{"penalty_negative", {"-i", "x", "-k", "-2"}, 1, "",
                "Invalid parameters. The penalty (-k) must be at least 1.\n@USAGE@", "-"},
        CliCase{"penalty_text", {"-i", "x", "-k", "two"}, 1, "",
                "Invalid parameters. The penalty (-k) must be a whole number, not \"two\".\n@USAGE@", "-"},
        // numbers are checked whole, before anything is read
        CliCase{"threads_text", {"-i", "x", "-n", "abc"}, 1, "",
                "Invalid parameters. The number of threads (-n) must be a whole number, not \"abc\".\n@USAGE@", "-"},
        CliCase{"threads_trailing", {"-i", "x", "-n", "4x"}, 1, "",
                "Invalid parameters. The number of threads (-n) must be a whole number, not \"4x\".\n@USAGE@", "-"},
        CliCase{"threads_empty", {"-i", "x", "--n="}, 1, "",
                "Invalid parameters. The number of threads (-n) must be a whole number, not \"\".\n@USAGE@", "-"},
        CliCase{"threads_range", {"-i", "x", "-n", "99999999999"}, 1, "",
                "Invalid parameters. The number of threads (-n) is out of range: \"99999999999\".\n@USAGE@", "-"},
        CliCase{"penalty_range", {"-i", "x", "-k", "2147483648"}, 1, "",
                "Invalid parameters. The penalty (-k) is out of range: \"2147483648\".\n@USAGE@", "-"},
        CliCase{"agreement_text", {"-i", "x", "-a", "2.5"}, 1, "",
                "Invalid parameters. The minimum number of agreeing tools (-a) must be a whole number, not "
                "\"2.5\".\n@USAGE@",
                "-"},
        CliCase{"replaced_value", {"-i", "@DATA@/ensemble/good.1.csv", "-p", "out", "-d", "@DATA@/taxonomy/good",
                                   "-n", "x", "-n", "2"},
                0, kGoodOut, kGoodErr, "good.1.details"},
        CliCase{"all_options",
                {"-v", "-i", "@DATA@/ensemble/good.1.csv", "-p", "out", "-d", "@DATA@/taxonomy/good", "-s", "0",
                 "-n", "4", "-k", "2", "-a", "0"},
                0, kGoodOut, kGoodErr, "good.1.details"},
        CliCase{"long_forms",
                {"--i=@DATA@/ensemble/good.1.csv", "--p", "out", "-d=@DATA@/taxonomy/good", "--n=2",
                 "-k", "9", "-k=2"},
                0, kGoodOut, kGoodErr, "good.1.details"},
        CliCase{"stray_word",
                {"-i", "@DATA@/ensemble/good.1.csv", "-p", "out", "-d", "@DATA@/taxonomy/good", "junk"}, 1, "",
                "Invalid parameters. A word that belongs to no option: \"junk\".\n@USAGE@", "-"},
        CliCase{"empty_input", {"-i", "", "-p", "out", "-d", "@DATA@/taxonomy/good"}, 1, "",
                "Invalid parameters. The value of -i is empty.\n@USAGE@", "-"},
        CliCase{"empty_prefix", {"-i", "@DATA@/ensemble/good.1.csv", "-p", "", "-d", "@DATA@/taxonomy/good"}, 1, "",
                "Invalid parameters. The value of -p is empty.\n@USAGE@", "-"},
        CliCase{"empty_taxonomy_folder", {"-i", "@DATA@/ensemble/good.1.csv", "-p", "out", "--d="}, 1, "",
                "Invalid parameters. The value of -d is empty.\n@USAGE@", "-"},
        CliCase{"many_threads",
                {"-i", "@DATA@/ensemble/good.1.csv", "-p", "out", "-d", "@DATA@/taxonomy/good", "-n", "100000"},
                0, kGoodOut, kGoodErr, "good.1.details"},
        CliCase{"no_prefix", {"-i", "@DATA@/ensemble/good.1.csv", "-d", "@DATA@/taxonomy/good"}, 0, kGoodOut, kGoodErr,
                "good.1.details", "@TMP@/_QUORIX_Details.txt"},
        CliCase{"agreement_limit",
                {"-i", "@DATA@/ensemble/good.1.csv", "-p", "out", "-d", "@DATA@/taxonomy/good", "-a", "4"}, 1,
                "NodesFilename= @TAXDIR@/nodes_quorix.dmp\nNamesFilename= @TAXDIR@/names_quorix.dmp\n"
                "Num of reads= 20\nNum of used tools= 3\n", "It's not allwed that minNumAgreed > numTools \n", "-"},
        CliCase{"agreement_negative",
                {"-i", "@DATA@/ensemble/good.1.csv", "-p", "out", "-d", "@DATA@/taxonomy/good", "-a", "-1"}, 1,
                "NodesFilename= @TAXDIR@/nodes_quorix.dmp\nNamesFilename= @TAXDIR@/names_quorix.dmp\n"
                "Num of reads= 20\nNum of used tools= 3\n", "It's not allwed that minNumAgreed > numTools \n", "-"},
        CliCase{"agreement_three",
                {"-i", "@DATA@/ensemble/good.1.csv", "-p", "out", "-d", "@DATA@/taxonomy/good", "-a", "3"}, 0,
                "=good.1.a3.stdout", kGoodErr, "good.1.a3.details"},
        CliCase{"missing_taxonomy",
                {"-i", "@DATA@/ensemble/good.1.csv", "-p", "out", "-d", "@TMP@/none"}, 66,
                "NodesFilename= @TMP@/none/nodes_quorix.dmp\nNamesFilename= @TMP@/none/names_quorix.dmp\n",
                "quorix: error opening @TMP@/none/nodes_quorix.dmp: " + std::string(std::strerror(ENOENT)) + "\n" +
                    nodes_missing("@TMP@/none"),
                "-"},
        // taxonomies that would leave every read unclassified
        CliCase{"empty_taxonomy", {"-i", "@DATA@/ensemble/good.1.csv", "-p", "out", "-d", "@DATA@/taxonomy/empty"},
                65, "NodesFilename= @DATA@/taxonomy/empty/nodes_quorix.dmp\nNamesFilename= @DATA@/taxonomy/empty/names_quorix.dmp\n",
                "quorix: no taxonomy node in @DATA@/taxonomy/empty/nodes_quorix.dmp\n", "-"},
        CliCase{"binary_taxonomy", {"-i", "@DATA@/ensemble/good.1.csv", "-p", "out", "-d", "@DATA@/taxonomy/binary"},
                65, "NodesFilename= @DATA@/taxonomy/binary/nodes_quorix.dmp\nNamesFilename= @DATA@/taxonomy/binary/names_quorix.dmp\n",
                "quorix: Line 1 of @DATA@/taxonomy/binary/nodes_quorix.dmp: a NUL byte\n", "-"},
        CliCase{"blank_first_line", {"-i", "@DATA@/ensemble/good.1.csv", "-p", "out", "-d", "@DATA@/taxonomy/blankfirst"},
                65, "NodesFilename= @DATA@/taxonomy/blankfirst/nodes_quorix.dmp\nNamesFilename= @DATA@/taxonomy/blankfirst/names_quorix.dmp\n",
                "quorix: no taxonomy node in @DATA@/taxonomy/blankfirst/nodes_quorix.dmp\n", "-"},
        CliCase{"no_root", {"-i", "@DATA@/ensemble/good.1.csv", "-p", "out", "-d", "@DATA@/taxonomy/noroot"},
                65, "NodesFilename= @DATA@/taxonomy/noroot/nodes_quorix.dmp\nNamesFilename= @DATA@/taxonomy/noroot/names_quorix.dmp\n",
                "quorix: no root node (taxon 1) in @DATA@/taxonomy/noroot/nodes_quorix.dmp\n", "-"},
        CliCase{"missing_ensemble", {"-i", "@TMP@/none.csv", "-p", "out", "-d", "@DATA@/taxonomy/good"}, 1,
                "NodesFilename= @TAXDIR@/nodes_quorix.dmp\nNamesFilename= @TAXDIR@/names_quorix.dmp\n",
                "Error opening file:@TMP@/none.csv\nquorix: @TMP@/none.csv: " + std::string(std::strerror(ENOENT)) +
                    "\n",
                "-"},
        CliCase{"ensemble_is_a_folder", {"-i", "@DATA@/ensemble", "-p", "out", "-d", "@DATA@/taxonomy/good"}, 1,
                "NodesFilename= @TAXDIR@/nodes_quorix.dmp\nNamesFilename= @TAXDIR@/names_quorix.dmp\n",
                "Error opening file:@DATA@/ensemble\nquorix: @DATA@/ensemble: " + std::string(std::strerror(EISDIR)) +
                    "\n",
                "-"},
        CliCase{"no_input_option", {"-p", "out", "-d", "@DATA@/taxonomy/good"}, 1,
                "NodesFilename= @TAXDIR@/nodes_quorix.dmp\nNamesFilename= @TAXDIR@/names_quorix.dmp\n",
                "Error opening file:\nquorix: no ensemble file given (-i)\n", "-"},
        // a line with another number of taxon fields than the first: cut short, or two run together
        CliCase{"field_counts",
                {"-i", "@DATA@/ensemble/mixed.1.csv", "-p", "out", "-d", "@DATA@/taxonomy/good"}, 1,
                kTaxLines + "Num of reads= 1\nNum of used tools= 3\n",
                "Line 2 of @DATA@/ensemble/mixed.1.csv: expected 3 taxon fields, as on the first line, found 1 (a "
                "line cut short, or two run together?); " + kFormat, "-"},
        CliCase{"cyclic_taxonomy",
                {"-i", "@DATA@/ensemble/broken.1.csv", "-p", "out", "-d", "@DATA@/taxonomy/broken"}, 0,
                "=broken.1.stdout", "=broken.1.stderr", "broken.1.details"},
        // a read name given twice: both lines are decided, the later one is warned about
        CliCase{"repeated_names",
                {"-i", "@DATA@/ensemble/repeated.1.csv", "-p", "out", "-d", "@DATA@/taxonomy/good", "-n", "2"}, 0,
                "=repeated.1.stdout", "=repeated.1.stderr", "repeated.1.details"},
        // fields that are no plain taxon ids but say a taxon or none, blank lines and empty names
        CliCase{"odd_fields", {"-i", "@DATA@/ensemble/fields.1.csv", "-p", "out", "-d", "@DATA@/taxonomy/good"}, 0,
                "=fields.1.stdout", "=fields.1.stderr", "fields.1.details"},
        // tables that are not comma-separated, and header lines, are refused
        CliCase{"tab_table", {"-i", "@TMP@/t.tsv", "-p", "out", "-d", "@DATA@/taxonomy/good"}, 1, kTaxLines,
                "Line 2 of @TMP@/t.tsv: fields separated by a tab; " + kFormat, "-", "@TMP@/out_QUORIX_Details.txt",
                "\nread\tkraken\tclark\nr1\t562\t561\n"},
        CliCase{"kraken_output", {"-i", "@TMP@/t.tsv", "-p", "out", "-d", "@DATA@/taxonomy/good"}, 1, kTaxLines,
                "Line 1 of @TMP@/t.tsv: fields separated by a tab; " + kFormat, "-", "@TMP@/out_QUORIX_Details.txt",
                "C\tr1\t562\t150\t562:116\nU\tr2\t0\t150\t0:116\n"},
        CliCase{"semicolons", {"-i", "@TMP@/t.tsv", "-p", "out", "-d", "@DATA@/taxonomy/good"}, 1, kTaxLines,
                "Line 1 of @TMP@/t.tsv: no comma, separator found: \";\"; " + kFormat, "-",
                "@TMP@/out_QUORIX_Details.txt", "r1;562;561\n"},
        CliCase{"names_only", {"-i", "@TMP@/t.tsv", "-p", "out", "-d", "@DATA@/taxonomy/good"}, 1, kTaxLines,
                "Line 1 of @TMP@/t.tsv: no comma, separator found: no separator; " + kFormat, "-",
                "@TMP@/out_QUORIX_Details.txt", "r1\nr2\n"},
        CliCase{"header_line", {"-i", "@TMP@/t.tsv", "-p", "out", "-d", "@DATA@/taxonomy/good"}, 1, kTaxLines,
                "Line 1 of @TMP@/t.tsv: a header line (no taxon field is a number), but " + kFormat, "-",
                "@TMP@/out_QUORIX_Details.txt", "read,kraken,clark\nr1,562,561\n"},
        CliCase{"tab_later", {"-i", "@TMP@/t.tsv", "-p", "out", "-d", "@DATA@/taxonomy/good"}, 1,
                kTaxLines + "Num of reads= 1\nNum of used tools= 2\n",
                "Line 2 of @TMP@/t.tsv: the read name holds a tab (fields separated by a tab?); " + kFormat, "-",
                "@TMP@/out_QUORIX_Details.txt", "r1,562,561\nr2\t562\t561\nr3,562,561\n"},
        // a device, a line that never ends
        CliCase{"device", {"-i", "/dev/zero", "-p", "out", "-d", "@DATA@/taxonomy/good"}, 1, kTaxLines,
                "Error opening file:/dev/zero\nquorix: /dev/zero: a device, not a file\n", "-"},
        CliCase{"empty_ensemble",
                {"-i", "@DATA@/ensemble/empty.1.csv", "-p", "out", "-d", "@DATA@/taxonomy/good", "-n", "8"}, 0,
                "NodesFilename= @TAXDIR@/nodes_quorix.dmp\nNamesFilename= @TAXDIR@/names_quorix.dmp\n"
                "Num of reads= 0\nNum of used tools= 0\nMin Number of Agreed= 0\n"
                "QUORIX classification executed in= @TIME@\n",
                "", "empty.1.csv"}),
    [](const ::testing::TestParamInfo<CliCase> &info) { return std::string(info.param.name); });

TEST(CliExtra, OutputNotWritableMessage) {
  TempDir tmp;
  Result r = run({"-i", kData + "/ensemble/good.1.csv", "-p", tmp.path() + "/no/out", "-d",
                  kData + "/taxonomy/good"},
                 tmp.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("Num of reads= 20\nNum of used tools= 3\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Error"), std::string::npos) << r.out;
  const std::string tail = "Error opening Output file: " + tmp.path() +
                           "/no/out_QUORIX_Details.txt: " + std::string(std::strerror(ENOENT)) + "\n";
  ASSERT_GE(r.err.size(), tail.size());
  EXPECT_EQ(r.err.substr(r.err.size() - tail.size()), tail);
}

int child_out = -1, child_err = -1;  // made the child's standard output and error when >= 0

// No output of a run is one of its inputs, whatever the names: the details
// file given by the input's own name, a hard or symbolic link, the taxonomy
// files, and standard output or error sent to an input. The run writes
// nothing and every input stays as it was.
TEST(CliExtra, OutputsNeverReplaceInputs) {
  struct Case {
    const char *name;
    std::string input;  // the ensemble file (-i), in the run's folder
    std::string link;   // made a hard ("=name") or symbolic ("@name") link to `input` first
    std::string taxdir;
    std::string out_to, err_to;  // files standard output and error are appended to
    std::string err;             // expected standard error, @TMP@ filled in
    std::string out;             // expected standard output
  } cases[] = {
      {"details_named_as_input", "x_QUORIX_Details.txt", "", "tax", "", "",
       "quorix: x_QUORIX_Details.txt is the same file as the "
       "ensemble file (-i) x_QUORIX_Details.txt; writing it would destroy the input (choose another -p)\n", ""},
      {"details_hard_link", "in.csv", "=x_QUORIX_Details.txt", "tax", "", "",
       "quorix: x_QUORIX_Details.txt is the same file as the "
       "ensemble file (-i) in.csv; writing it would destroy the input (choose another -p)\n", ""},
      {"details_symbolic_link", "in.csv", "@x_QUORIX_Details.txt", "tax", "", "",
       "quorix: x_QUORIX_Details.txt is the same file as the "
       "ensemble file (-i) in.csv; writing it would destroy the input (choose another -p)\n", ""},
      {"details_is_nodes_file", "in.csv", "", "linked", "", "",
       "quorix: x_QUORIX_Details.txt is the same file as the "
       "nodes file linked/nodes_quorix.dmp; writing it would destroy the input (choose another -p)\n", ""},
      {"output_appended_to_input", "in.csv", "", "tax", "in.csv", "",
       "quorix: standard output is the same file as the ensemble file (-i) in.csv\n", ""},
      {"errors_appended_to_names", "in.csv", "", "tax", "", "tax/names_quorix.dmp", "",
       "quorix: standard error is the same file as the names file tax/names_quorix.dmp\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    const std::string dir = tmp.path();
    ASSERT_EQ(mkdir((dir + "/tax").c_str(), 0755), 0);
    for (const char *f : {"/nodes_quorix.dmp", "/names_quorix.dmp"})
      quorix::test::write_file(dir + "/tax" + f, read_file(kData + "/taxonomy/good" + f));
    quorix::test::write_file(dir + "/" + c.input, read_file(kData + "/ensemble/good.1.csv"));
    if (c.taxdir == "linked") {
      // the nodes file is the details file of prefix x
      ASSERT_EQ(mkdir((dir + "/linked").c_str(), 0755), 0);
      ASSERT_EQ(link((dir + "/tax/nodes_quorix.dmp").c_str(), (dir + "/x_QUORIX_Details.txt").c_str()), 0);
      ASSERT_EQ(symlink("../x_QUORIX_Details.txt", (dir + "/linked/nodes_quorix.dmp").c_str()), 0);
      ASSERT_EQ(symlink("../tax/names_quorix.dmp", (dir + "/linked/names_quorix.dmp").c_str()), 0);
    }
    if (!c.link.empty()) {
      const std::string to = dir + "/" + c.link.substr(1);
      const int made =
          c.link[0] == '=' ? link((dir + "/" + c.input).c_str(), to.c_str()) : symlink(c.input.c_str(), to.c_str());
      ASSERT_EQ(made, 0);
    }
    const std::vector<std::string> before = entries(dir);
    const std::string ensemble_text = read_file(dir + "/" + c.input);
    const std::string names_text = read_file(dir + "/tax/names_quorix.dmp");
    child_out = c.out_to.empty() ? -1 : open((dir + "/" + c.out_to).c_str(), O_WRONLY | O_APPEND);
    child_err = c.err_to.empty() ? -1 : open((dir + "/" + c.err_to).c_str(), O_WRONLY | O_APPEND);
    Result r = run({"-i", c.input, "-d", c.taxdir, "-p", "x"}, dir, [] {
      if (child_out >= 0) dup2(child_out, 1);
      if (child_err >= 0) dup2(child_err, 2);
    });
    for (int *fd : {&child_out, &child_err})
      if (*fd >= 0) close(std::exchange(*fd, -1));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(read_file(dir + "/" + c.input), ensemble_text);
    EXPECT_EQ(read_file(dir + "/tax/names_quorix.dmp"), names_text);
    EXPECT_EQ(read_file(dir + "/tax/nodes_quorix.dmp"), read_file(kData + "/taxonomy/good/nodes_quorix.dmp"));
    EXPECT_EQ(entries(dir), before);
  }
}

// Without -d the taxonomy files are those of the current folder.
TEST(CliExtra, DefaultTaxonomyFolder) {
  TempDir tmp;
  Result none = run({"-i", kData + "/ensemble/good.1.csv"}, tmp.path());
  EXPECT_EQ(none.status, 66);
  EXPECT_EQ(none.out, "NodesFilename= ./nodes_quorix.dmp\nNamesFilename= ./names_quorix.dmp\n");
  EXPECT_EQ(none.err, "quorix: error opening ./nodes_quorix.dmp: " + std::string(std::strerror(ENOENT)) + "\n" +
                          nodes_missing("the current folder"));
  for (const char *f : {"/nodes_quorix.dmp", "/names_quorix.dmp"})
    quorix::test::write_file(tmp.path() + f, read_file(kData + "/taxonomy/good" + f));
  Result here = run({"-i", kData + "/ensemble/good.1.csv", "-p", "out"}, tmp.path());
  EXPECT_EQ(here.status, 0) << here.err;
  EXPECT_EQ(here.out.rfind("NodesFilename= ./nodes_quorix.dmp\nNamesFilename= ./names_quorix.dmp\nNum of", 0), 0u)
      << here.out;
  EXPECT_EQ(read_file(tmp.path() + "/out_QUORIX_Details.txt"), read_file(kData + "/ensemble/good.1.details"));
}

// A file size limit (as batch schedulers set it, SIGXFSZ left at its default)
// below the details' 780 bytes, or below the log of a run that reports 20
// unknown ids: the run fails, says which file and why on standard error, and
// leaves neither a truncated details file nor its temporary file behind.
rlim_t file_size_limit = RLIM_INFINITY;  // set in the child by FileSizeLimit

TEST(CliExtra, FileSizeLimit) {
  const struct {
    const char *name;
    const char *taxon;  // of every read
    rlim_t limit;
    std::string err;  // @DETAILS@ filled in
  } cases[] = {
      {"details", "562", 500, "Error writing Output file: @DETAILS@: " + std::string(std::strerror(EFBIG)) + "\n"},
      {"log", "99999", 1000, "Error writing standard output: " + std::string(std::strerror(EFBIG)) + "\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    const std::string details = tmp.path() + "/out_QUORIX_Details.txt";
    std::string reads;
    for (int i = 0; i < 20; ++i) reads += "read" + std::to_string(i) + "," + c.taxon + ",561,0\n";
    quorix::test::write_file(tmp.path() + "/in.csv", reads);
    file_size_limit = c.limit;
    Result r = run({"-i", tmp.path() + "/in.csv", "-p", tmp.path() + "/out", "-d", kData + "/taxonomy/good"},
                   tmp.path(), [] {
                     signal(SIGXFSZ, SIG_DFL);
                     const struct rlimit limit = {file_size_limit, file_size_limit};
                     setrlimit(RLIMIT_FSIZE, &limit);
                   });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, replace_all(c.err, "@DETAILS@", details));
    EXPECT_EQ(entries(tmp.path()), std::vector<std::string>{"in.csv"});
  }
}

// Starts a run on `tmp`/in.csv, a FIFO that gets more than the first block of
// an ensemble and stays open: the run is caught mid-way, once its details
// file exists under its temporary name. *in is the FIFO's write end.
pid_t start_caught(const TempDir &tmp, int *in, void (*in_child)() = nullptr) {
  const std::string fifo = tmp.path() + "/in.csv";
  *in = -1;
  if (mkfifo(fifo.c_str(), 0600) != 0) return -1;
  const pid_t pid =
      start({"-i", fifo, "-p", tmp.path() + "/out", "-d", kData + "/taxonomy/good"}, tmp.path(), in_child);
  if (pid <= 0 || (*in = open(fifo.c_str(), O_WRONLY)) < 0) return -1;
  std::string block;
  for (int i = 0; block.size() < (size_t(9) << 20); ++i) block += "read" + std::to_string(i) + ",562,561\n";
  if (write(*in, block.data(), block.size()) != ssize_t(block.size())) return -1;
  for (int wait = 0; wait < 3000; ++wait) {
    for (const std::string &name : entries(tmp.path()))
      if (name.rfind("out_QUORIX_Details.txt.", 0) == 0) return pid;
    usleep(10000);
  }
  return -1;
}

// A run ended by a signal leaves no partial details file: it writes under a
// temporary name, which the signal removes. The ensemble comes through a pipe
// that stays open after its first block, so the run is caught mid-way.
TEST(CliExtra, SignalLeavesNoPartialDetails) {
  for (int sig : {SIGTERM, SIGINT}) {
    TempDir tmp;
    int in = -1;
    const pid_t pid = start_caught(tmp, &in);
    ASSERT_GT(pid, 0) << "no details file was started";
    ASSERT_EQ(kill(pid, sig), 0);
    int st = 0;
    ASSERT_EQ(waitpid(pid, &st, 0), pid);
    close(in);
    Result r = collect(tmp.path(), st);
    EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == sig) << "status " << st << "\n" << r.out << r.err;
    EXPECT_EQ(entries(tmp.path()), std::vector<std::string>{"in.csv"});
  }
}

// A stop that comes once the details file has its name finds the run
// complete: it ends with status 0 and the whole details file, never killed by
// the signal with the file left behind. inotify tells the moment of the rename.
TEST(CliExtra, StopAfterTheRenameFindsTheRunComplete) {
  for (int trial = 0; trial < 5; ++trial) {
    SCOPED_TRACE(trial);
    TempDir tmp;
    const int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, tmp.path().c_str(), IN_MOVED_TO), 0);
    const pid_t pid =
        start({"-i", kData + "/ensemble/good.1.csv", "-p", "out", "-d", kData + "/taxonomy/good"}, tmp.path());
    ASSERT_GT(pid, 0);
    bool renamed = false;
    int st = 0;
    pid_t ended = 0;
    for (int wait = 0; !renamed && ended == 0 && wait < 600; ++wait) {
      struct pollfd pfd = {watch, POLLIN, 0};
      if (poll(&pfd, 1, 100) == 1) {
        alignas(struct inotify_event) char buf[4096];
        const ssize_t n = read(watch, buf, sizeof buf);
        for (ssize_t at = 0; at < n;) {
          const auto *ev = reinterpret_cast<const struct inotify_event *>(buf + at);
          renamed = renamed || (ev->len > 0 && std::string(ev->name) == "out_QUORIX_Details.txt");
          at += ssize_t(sizeof(struct inotify_event) + ev->len);
        }
      }
      if (!renamed) ended = waitpid(pid, &st, WNOHANG);
    }
    close(watch);
    if (renamed) kill(pid, SIGTERM);
    if (ended == 0) {
      ASSERT_EQ(waitpid(pid, &st, 0), pid);
    }
    Result r = collect(tmp.path(), st);
    ASSERT_TRUE(renamed) << "no details file was named\n" << r.out << r.err;
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "status " << st;
    EXPECT_EQ(read_file(tmp.path() + "/out_QUORIX_Details.txt"), read_file(kData + "/ensemble/good.1.details"));
  }
}

// The log on standard output is part of the run: when it cannot be written
// the run fails and leaves no details file.
TEST(CliExtra, StandardOutputFull) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
  TempDir tmp;
  Result r = run({"-i", kData + "/ensemble/good.1.csv", "-p", "out", "-d", kData + "/taxonomy/good"}, tmp.path(), [] {
    const int full = open("/dev/full", O_WRONLY);
    dup2(full, 1);
  });
  EXPECT_EQ(r.status, 1);
  const std::string tail = "Error writing standard output: " + std::string(std::strerror(ENOSPC)) + "\n";
  ASSERT_GE(r.err.size(), tail.size()) << r.err;
  EXPECT_EQ(r.err.substr(r.err.size() - tail.size()), tail);
  EXPECT_EQ(entries(tmp.path()), std::vector<std::string>{});
}

int stdout_pipe[2] = {-1, -1};  // the child's standard output is the write end

// A run whose standard output is a pipe nobody reads any more ends by SIGPIPE
// without leaving its temporary file.
TEST(CliExtra, ClosedStandardOutputLeavesNoPartialDetails) {
  TempDir tmp;
  int *fds = stdout_pipe;
  ASSERT_EQ(pipe(fds), 0);
  int in = -1;
  const pid_t pid = start_caught(tmp, &in, [] {
    dup2(stdout_pipe[1], 1);
    close(stdout_pipe[0]);
  });
  close(fds[1]);
  ASSERT_GT(pid, 0) << "no details file was started";
  close(fds[0]);  // the reader goes away
  close(in);      // and the run comes to its counts
  int st = 0;
  ASSERT_EQ(waitpid(pid, &st, 0), pid);
  Result r = collect(tmp.path(), st);
  EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == SIGPIPE) << "status " << st << "\n" << r.err;
  EXPECT_EQ(entries(tmp.path()), std::vector<std::string>{"in.csv"});
}

// A run ended by SIGKILL cannot remove its temporary file; the next run of the
// same prefix does, keeping those of live processes and of other hosts, and
// any name of the same pattern that is a link or another user's file.
TEST(CliExtra, LaterRunRemovesTemporariesOfDeadRuns) {
  TempDir tmp;
  int in = -1;
  const pid_t pid = start_caught(tmp, &in);
  ASSERT_GT(pid, 0) << "no details file was started";
  ASSERT_EQ(kill(pid, SIGKILL), 0);
  int st = 0;
  ASSERT_EQ(waitpid(pid, &st, 0), pid);
  close(in);
  collect(tmp.path(), st);
  std::vector<std::string> left = entries(tmp.path());
  ASSERT_EQ(left.size(), 2u);
  const std::string killed = left[1];
  EXPECT_NE(killed.find("." + std::to_string(pid) + ".tmp"), std::string::npos) << killed;

  char host[256] = {};
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  const std::string stem = "out_QUORIX_Details.txt." + std::string(host) + ".";
  const std::string mine = stem + std::to_string(getpid()) + ".tmp";  // a live process
  const std::string elsewhere = "out_QUORIX_Details.txt.other-host." + std::to_string(pid) + ".tmp";
  const std::string second = stem + std::to_string(pid) + ".1.tmp";
  const std::string other_prefix = "in_QUORIX_Details.txt." + std::string(host) + "." + std::to_string(pid) + ".tmp";
  for (const std::string &name : {mine, elsewhere, second, other_prefix})
    quorix::test::write_file(tmp.path() + "/" + name, "partial\n");
  const std::string link = stem + std::to_string(pid) + ".2.tmp", target = "kept.txt";
  quorix::test::write_file(tmp.path() + "/" + target, "kept\n");
  ASSERT_EQ(symlink(target.c_str(), (tmp.path() + "/" + link).c_str()), 0);
  std::vector<std::string> want = {elsewhere, other_prefix, "out_QUORIX_Details.txt", mine, link, target};
  if (geteuid() == 0) {
    const std::string foreign = stem + std::to_string(pid) + ".3.tmp";
    quorix::test::write_file(tmp.path() + "/" + foreign, "partial\n");
    ASSERT_EQ(chown((tmp.path() + "/" + foreign).c_str(), 65534, 65534), 0);
    want.push_back(foreign);
  }
  unlink((tmp.path() + "/in.csv").c_str());
  Result r = run({"-i", kData + "/ensemble/good.1.csv", "-p", "out", "-d", kData + "/taxonomy/good"}, tmp.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(tmp.path() + "/" + link), "kept\n");
  std::sort(want.begin(), want.end());
  EXPECT_EQ(entries(tmp.path()), want);
}

// Inputs that never end or are no files are refused.
// Every file quorix reads, damaged as files are: a record cut at its middle,
// the file cut inside its last record, two records run together, a NUL byte,
// CRLF line ends. Each is read whole (the details of the sound file) or
// refused naming the file and the line (no details file), never read as other
// data. The names file is only looked for: any damage reads as the sound one.
TEST(CliExtra, DamagedInputsAreReadWholeOrRefused) {
  using Damage = std::string (*)(const std::string &);
  // The text's lines, each with its line end.
  auto lines_of = [](const std::string &text) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
      const size_t end = std::min(text.find('\n', at), text.size() - 1) + 1;
      lines.push_back(text.substr(at, end - at));
      at = end;
    }
    return lines;
  };
  const struct {
    const char *what;
    Damage damage;
    int line;  // the line refused, 0 when read whole
  } damages[] = {
      {"a record cut at its middle",
       [](const std::string &t) {
         const size_t from = t.find('\n') + 1, end = t.find('\n', from);
         return t.substr(0, from + (end - from) / 2) + t.substr(end);
       },
       2},
      {"the file cut inside its last record",
       [](const std::string &t) {
         const size_t last = t.rfind('\n', t.size() - 2) + 1;
         return t.substr(0, last + (t.size() - 1 - last) / 2);
       },
       -1},
      {"two records run together",
       [](const std::string &t) {
         const size_t second_end = t.find('\n', t.find('\n') + 1);
         return t.substr(0, second_end) + t.substr(second_end + 1);
       },
       2},
      {"a NUL byte",
       [](const std::string &t) {
         std::string s = t;
         s[t.find('\n') + 4] = '\0';
         return s;
       },
       2},
      {"CRLF line ends", [](const std::string &t) { return replace_all(t, "\n", "\r\n"); }, 0},
  };
  const std::string ensemble = "r1,562,564,0\nr2,562,562,622\nr3,9606,0,562\nr4,28901,0,0\n";
  const std::string nodes = read_file(kData + "/taxonomy/good/nodes_quorix.dmp");
  const std::string names = read_file(kData + "/taxonomy/good/names_quorix.dmp");
  TempDir tmp;
  auto lay_out = [&](const std::string &dir, const std::string &e, const std::string &no, const std::string &na) {
    mkdir(dir.c_str(), 0755);
    quorix::test::write_file(dir + "/in.csv", e);
    quorix::test::write_file(dir + "/nodes_quorix.dmp", no);
    quorix::test::write_file(dir + "/names_quorix.dmp", na);
  };
  lay_out(tmp.path() + "/sound", ensemble, nodes, names);
  const Result sound = run({"-i", "in.csv", "-p", "out", "-d", "."}, tmp.path() + "/sound");
  ASSERT_EQ(sound.status, 0) << sound.err;
  const std::string details = read_file(tmp.path() + "/sound/out_QUORIX_Details.txt");
  ASSERT_EQ(std::count(details.begin(), details.end(), '\n'), 4);
  for (const char *file : {"in.csv", "nodes_quorix.dmp", "names_quorix.dmp"}) {
    for (const auto &d : damages) {
      const std::string name = std::string(file) + ", " + d.what;
      SCOPED_TRACE(name);
      const std::string dir = tmp.path() + "/" + std::to_string(&d - damages) + file;
      const std::string text = file == std::string("in.csv") ? ensemble : file == std::string("nodes_quorix.dmp") ? nodes : names;
      lay_out(dir, file == std::string("in.csv") ? d.damage(text) : ensemble,
              file == std::string("nodes_quorix.dmp") ? d.damage(text) : nodes,
              file == std::string("names_quorix.dmp") ? d.damage(text) : names);
      const Result r = run({"-i", "in.csv", "-p", "out", "-d", "."}, dir);
      const bool whole = d.line == 0 || file == std::string("names_quorix.dmp");
      if (whole) {
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(read_file(dir + "/out_QUORIX_Details.txt"), details);
        continue;
      }
      const int line = d.line > 0 ? d.line : int(lines_of(text).size());
      const std::string path = file == std::string("in.csv") ? std::string("in.csv") : "./" + std::string(file);
      EXPECT_NE(r.status, 0);
      EXPECT_NE(r.err.find("Line " + std::to_string(line) + " of " + path + ": "), std::string::npos) << r.err;
      EXPECT_NE(access((dir + "/out_QUORIX_Details.txt").c_str(), F_OK), 0);
    }
  }
}

TEST(CliExtra, EndlessInputs) {
  TempDir tmp;
  {
    std::string line(size_t(17) << 20, 'x');
    quorix::test::write_file(tmp.path() + "/long.csv", "r1,562\n" + line + "\n");
  }
  Result r = run({"-i", "long.csv", "-p", "out", "-d", kData + "/taxonomy/good"}, tmp.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Line 2 of long.csv: no line end within 16777216 bytes; each line of an ensemble file is a read "
                   "name, then one taxon id per tool, separated by commas\n");
  unlink((tmp.path() + "/long.csv").c_str());
  const std::string tax = tmp.path() + "/tax";
  ASSERT_EQ(mkdir(tax.c_str(), 0755), 0);
  ASSERT_EQ(symlink("/dev/zero", (tax + "/nodes_quorix.dmp").c_str()), 0);
  r = run({"-i", kData + "/ensemble/good.1.csv", "-p", "out", "-d", tax}, tmp.path());
  EXPECT_EQ(r.status, 66);
  EXPECT_EQ(r.err, "quorix: error opening " + tax + "/nodes_quorix.dmp: a device, not a file\n");
  unlink((tax + "/nodes_quorix.dmp").c_str());
  quorix::test::write_file(tax + "/nodes_quorix.dmp", read_file(kData + "/taxonomy/good/nodes_quorix.dmp"));
  ASSERT_EQ(symlink("/dev/zero", (tax + "/names_quorix.dmp").c_str()), 0);
  r = run({"-i", kData + "/ensemble/good.1.csv", "-p", "out", "-d", tax}, tmp.path());
  EXPECT_EQ(r.status, 66);
  EXPECT_EQ(r.err, "quorix: error opening " + tax + "/names_quorix.dmp: a device, not a file\n");
  EXPECT_EQ(entries(tmp.path()), std::vector<std::string>{"tax"});
}

// Past the first twenty warnings about lines, the rest are counted.
TEST(CliExtra, ManyWarningsAreCounted) {
  TempDir tmp;
  std::string reads;
  for (int i = 0; i < 25; ++i) reads += "r" + std::to_string(i) + ",NA,562\n";
  quorix::test::write_file(tmp.path() + "/na.csv", reads);
  Result r = run({"-i", "na.csv", "-p", "out", "-d", kData + "/taxonomy/good"}, tmp.path());
  EXPECT_EQ(r.status, 0);
  std::string want;
  for (int i = 1; i <= 20; ++i)
    want += "Line " + std::to_string(i) +
            " of na.csv: taxon field \"NA\" is not a taxon id (a whole number from 0 to 4294967295); read as 0\n";
  EXPECT_EQ(r.err, want + "5 more warnings about lines of na.csv not shown\n");
  EXPECT_NE(r.out.find("Num of reads= 25\n"), std::string::npos);
}

TEST(CliExtra, MissingNamesFile) {
  TempDir tmp;
  quorix::test::write_file(tmp.path() + "/nodes_quorix.dmp",
                           read_file(kData + "/taxonomy/good/nodes_quorix.dmp"));
  Result r = run({"-i", kData + "/ensemble/good.1.csv", "-d", tmp.path()}, tmp.path());
  EXPECT_EQ(r.status, 66);
  EXPECT_EQ(r.err, "quorix: error opening " + tmp.path() + "/names_quorix.dmp: " + std::string(std::strerror(ENOENT)) +
                       "\n" + names_missing(tmp.path()));
  EXPECT_EQ(r.out.find("Num of reads"), std::string::npos);
  // the names are not used, but the file is still read
  ASSERT_EQ(mkdir((tmp.path() + "/names_quorix.dmp").c_str(), 0755), 0);
  r = run({"-i", kData + "/ensemble/good.1.csv", "-d", tmp.path()}, tmp.path());
  EXPECT_EQ(r.status, 66);
  EXPECT_EQ(r.err,
            "quorix: error opening " + tmp.path() + "/names_quorix.dmp: " + std::string(std::strerror(EISDIR)) + "\n");
}

TEST(CliExtra, NodesFileIsAFolder) {
  TempDir tmp;
  ASSERT_EQ(mkdir((tmp.path() + "/nodes_quorix.dmp").c_str(), 0755), 0);
  Result r = run({"-i", kData + "/ensemble/good.1.csv", "-d", tmp.path()}, tmp.path());
  EXPECT_EQ(r.status, 66);
  EXPECT_EQ(r.err,
            "quorix: error opening " + tmp.path() + "/nodes_quorix.dmp: " + std::string(std::strerror(EISDIR)) + "\n");
}

// A generated set decided as the program always has, messages included.
TEST(CliExtra, GeneratedSet) {
  TempDir tmp;
  quorix::gen::GenTaxonomy tax = quorix::gen::make_taxonomy(3000, 21);
  ASSERT_TRUE(quorix::gen::write_taxonomy(tmp.path(), tax));
  const std::string in = tmp.path() + "/gen.csv";
  ASSERT_TRUE(quorix::gen::write_ensemble(in, tax, 3000, 4, 21, 0.01));
  Result r = run({"-i", in, "-d", tmp.path(), "-p", "gen", "-n", "3", "-a", "2", "-k", "3"}, tmp.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(mask_time(r.out) == replace_all(read_file(kData + "/ensemble/generated.1.stdout"), "@TMP@", tmp.path()));
  EXPECT_TRUE(read_file(tmp.path() + "/gen_QUORIX_Details.txt") == read_file(kData + "/ensemble/generated.1.details"));
}

// One and eight threads give the same output on a generated set of more
// than one block.
TEST(CliExtra, ThreadsGiveTheSameOutput) {
  TempDir tmp;
  const size_t kReads = 300000;
  quorix::gen::GenTaxonomy tax = quorix::gen::make_taxonomy(20000, 7);
  ASSERT_TRUE(quorix::gen::write_taxonomy(tmp.path(), tax));
  const std::string in = tmp.path() + "/reads.csv";
  ASSERT_TRUE(quorix::gen::write_ensemble(in, tax, kReads, 3, 7, 0.00002));
  Result one = run({"-i", in, "-d", tmp.path(), "-p", "one", "-n", "1"}, tmp.path());
  Result eight = run({"-i", in, "-d", tmp.path(), "-p", "eight", "-n", "8"}, tmp.path());
  ASSERT_EQ(one.status, 0) << one.out << one.err;
  ASSERT_EQ(eight.status, 0) << eight.out << eight.err;
  EXPECT_EQ(mask_time(one.out), mask_time(eight.out));
  EXPECT_NE(one.out.find("Num of reads= 300000\n"), std::string::npos);
  EXPECT_NE(one.out.find("is not availbe"), std::string::npos);
  const std::string a = read_file(tmp.path() + "/one_QUORIX_Details.txt");
  const std::string b = read_file(tmp.path() + "/eight_QUORIX_Details.txt");
  EXPECT_EQ(std::count(a.begin(), a.end(), '\n'), long(kReads));
  EXPECT_TRUE(a == b) << "details differ between -n 1 and -n 8";
}

// ---- as other users, under limits and at the start ----

#if defined(__SANITIZE_ADDRESS__)
// The sanitizers' runtime needs more address space and descriptors than
// some limits below leave, and a thread of its own at the end.
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

const uid_t kVictim = 4343, kOther = 4242;
const gid_t kGroup = 4545;

// A user as the program names one: the name, or the number without one.
std::string user_label(uid_t uid) {
  const struct passwd *pw = getpwuid(uid);
  return pw ? pw->pw_name : std::to_string(uid);
}

bool have_program(const char *name) {
  return std::system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0;
}

// The type, owner and bytes of every entry of a folder.
std::map<std::string, std::string> folder_state(const std::string &dir) {
  std::map<std::string, std::string> state;
  for (const std::string &name : entries(dir)) {
    struct stat st;
    const std::string path = dir + "/" + name;
    if (lstat(path.c_str(), &st) != 0) continue;
    state[name] = std::to_string(st.st_uid) + (S_ISREG(st.st_mode) ? " file: " + read_file(path) : " other");
  }
  return state;
}

// A folder of the test's own where the program is run as users 4343 and
// 4242 (group 4545 holding both): the program is copied there, as the build
// tree may be out of their reach.
class AsUsers : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as users 4242 and 4343";
    if (!have_program("setpriv")) GTEST_SKIP() << "needs setpriv to act as users 4242 and 4343";
    ASSERT_FALSE(tmp_.path().empty());
    base_ = tmp_.path();
    ASSERT_EQ(chmod(base_.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((base_ + "/bin").c_str(), 0755), 0);
    quorix::test::write_file(prog(), read_file(kBin));
    ASSERT_EQ(chmod(prog().c_str(), 0755), 0);
    ASSERT_EQ(mkdir((base_ + "/logs").c_str(), 0700), 0);
  }
  std::string prog() const { return base_ + "/bin/quorix"; }
  // A folder shared by the two users: group 4545, mode 2775.
  std::string shared(const std::string &name) {
    const std::string dir = base_ + "/" + name;
    EXPECT_EQ(mkdir(dir.c_str(), 0755), 0);
    EXPECT_EQ(chown(dir.c_str(), 0, kGroup), 0);
    EXPECT_EQ(chmod(dir.c_str(), 02775), 0);
    return dir;
  }
  void give(const std::string &path, const std::string &text, uid_t owner) {
    quorix::test::write_file(path, text);
    ASSERT_EQ(chown(path.c_str(), owner, kGroup), 0);
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
  }
  void give_link(const std::string &target, const std::string &path, uid_t owner) {
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
    ASSERT_EQ(lchown(path.c_str(), owner, kGroup), 0);
  }
  // Runs `before` (prlimit and its options, or nothing), then the program
  // with args, as uid in dir.
  Result run_as(uid_t uid, const std::string &dir, const std::vector<std::string> &before,
                const std::vector<std::string> &args) {
    const std::string u = std::to_string(uid), g = std::to_string(kGroup);
    std::vector<std::string> all = {"setpriv", "--reuid=" + u, "--regid=" + g, "--groups=" + g};
    all.insert(all.end(), before.begin(), before.end());
    all.push_back(prog());
    all.insert(all.end(), args.begin(), args.end());
    const std::string out = base_ + "/logs/out", err = base_ + "/logs/err";
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (o < 0 || e < 0 || chdir(dir.c_str()) != 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) _exit(127);
      close(o);
      close(e);
      alarm(120);
      if (kSanitized && !before.empty()) {
        // the leak checker starts a thread at the end, which such limits refuse
        const char *given = std::getenv("ASAN_OPTIONS");
        setenv("ASAN_OPTIONS", ((given ? std::string(given) + ":" : std::string()) + "detect_leaks=0").c_str(), 1);
      }
      std::vector<char *> av;
      for (std::string &a : all) av.push_back(&a[0]);
      av.push_back(nullptr);
      execvp(av[0], av.data());
      _exit(127);
    }
    int st = 0;
    Result r;
    if (pid > 0 && waitpid(pid, &st, 0) == pid) r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    r.out = read_file(out);
    r.err = read_file(err);
    return r;
  }
  TempDir tmp_;
  std::string base_;
};

// The taxonomy files that quorix finds by name in the current folder when
// no -d is given: read when they belong to the user or to the owner of the
// ensemble file; another user's file, or link, is refused before anything
// is written, and named with -d it is read.
TEST_F(AsUsers, TaxonomyFilesFoundByName) {
  enum At { kNothing, kOwnFile, kEnsembleOwnersFile, kOthersFile, kOthersLink, kOthersFileNamedWithD };
  const struct {
    const char *name;
    At at;
  } columns[] = {
      {"nothing", kNothing},        {"own_file", kOwnFile},       {"ensemble_owners_file", kEnsembleOwnersFile},
      {"others_file", kOthersFile}, {"others_link", kOthersLink}, {"others_file_named_with_d", kOthersFileNamedWithD}};
  const std::string ensemble = read_file(kData + "/ensemble/good.1.csv");
  for (const char *row : {"nodes_quorix.dmp", "names_quorix.dmp"}) {
    for (const auto &c : columns) {
      SCOPED_TRACE(std::string(row) + ", " + c.name);
      const std::string dir = shared(std::string(row) + "_" + c.name);
      const uid_t ensemble_owner = c.at == kEnsembleOwnersFile ? kOther : kVictim;
      give(dir + "/in.csv", ensemble, ensemble_owner);
      for (const char *f : {"nodes_quorix.dmp", "names_quorix.dmp"}) {
        const std::string text = read_file(kData + "/taxonomy/good/" + f), at = dir + "/" + f;
        if (f != std::string(row)) {
          give(at, text, kVictim);
          continue;
        }
        switch (c.at) {
          case kNothing:
            break;
          case kOwnFile:
            give(at, text, kVictim);
            break;
          case kEnsembleOwnersFile:
          case kOthersFile:
          case kOthersFileNamedWithD:
            give(at, text, kOther);
            break;
          case kOthersLink:
            give(dir + "/mine.dmp", text, kVictim);
            give_link("mine.dmp", at, kOther);
            break;
        }
      }
      const auto before = folder_state(dir);
      std::vector<std::string> args = {"-i", "in.csv", "-p", "out"};
      if (c.at == kOthersFileNamedWithD) args.insert(args.end(), {"-d", "."});
      const Result r = run_as(kVictim, dir, {}, args);
      const std::string at = "./" + std::string(row);
      switch (c.at) {
        case kNothing:
          EXPECT_EQ(r.status, 66);
          EXPECT_EQ(r.err.rfind("quorix: error opening " + at + ": " + std::strerror(ENOENT) + "\n", 0), 0u) << r.err;
          break;
        case kOthersFile:
        case kOthersLink:
          EXPECT_EQ(r.status, 1);
          EXPECT_EQ(r.err, "quorix: " + at + " is " + (c.at == kOthersLink ? "a symbolic link" : "a file") +
                               " of another user (" + user_label(kOther) +
                               "), found in the current folder as no taxonomy folder (-d) was given; it is read only "
                               "when it belongs to you or to the owner of the ensemble file (" +
                               user_label(kVictim) + "). Naming its folder with -d uses it.\n");
          EXPECT_EQ(r.out, "");
          break;
        default:
          EXPECT_EQ(r.status, 0) << r.err;
          EXPECT_EQ(read_file(dir + "/out_QUORIX_Details.txt"), read_file(kData + "/ensemble/good.1.details"));
          continue;
      }
      EXPECT_EQ(folder_state(dir), before);
    }
  }
}

// What the machine may refuse: threads (processes of the user), address
// space and open files, set low with prlimit for a run of eight threads
// (the taxonomy's and the ensemble's teams, and their reading and writing
// tasks) on more than one block. Each run goes on with fewer threads and
// gives the details of a run of one thread, or stops with a message and
// status 1 leaving no file; none ends by a signal.
TEST_F(AsUsers, LimitsOfTheMachine) {
  const std::string dir = shared("limits");
  quorix::gen::GenTaxonomy tax = quorix::gen::make_taxonomy(3000, 5);
  ASSERT_TRUE(quorix::gen::write_taxonomy(dir, tax));
  ASSERT_TRUE(quorix::gen::write_ensemble(dir + "/in.csv", tax, 150000, 3, 5, 0.0));
  for (const char *f : {"/in.csv", "/nodes_quorix.dmp", "/names_quorix.dmp"})
    ASSERT_EQ(chown((dir + f).c_str(), kVictim, kGroup), 0);
  const Result one = run_as(kVictim, dir, {}, {"-i", "in.csv", "-d", ".", "-p", "one", "-n", "1"});
  ASSERT_EQ(one.status, 0) << one.err;
  const std::string want = read_file(dir + "/one_QUORIX_Details.txt");
  const struct {
    const char *name;
    std::vector<std::string> prlimit;
  } columns[] = {
      {"nproc_4", {"prlimit", "--nproc=4"}},
      {"nproc_1", {"prlimit", "--nproc=1"}},
      {"as_40MB", {"prlimit", "--as=" + std::to_string(40 << 20)}},
      {"nofile_8", {"prlimit", "--nofile=8"}},
      {"nofile_5", {"prlimit", "--nofile=5"}},
  };
  for (const auto &c : columns) {
    SCOPED_TRACE(c.name);
    if (kSanitized && (std::string(c.name) == "as_40MB" || std::string(c.name) == "nofile_5")) continue;
    const Result r = run_as(kVictim, dir, c.prlimit, {"-i", "in.csv", "-d", ".", "-p", "many", "-n", "8"});
    const std::string details = dir + "/many_QUORIX_Details.txt";
    if (r.status == 0) {
      EXPECT_EQ(read_file(details), want);
    } else {
      EXPECT_EQ(r.status, 1) << r.err;
      EXPECT_NE(r.err, "");
      EXPECT_NE(access(details.c_str(), F_OK), 0);
    }
    unlink(details.c_str());
    std::vector<std::string> left = entries(dir),
                             expected = {"in.csv", "names_quorix.dmp", "nodes_quorix.dmp", "one_QUORIX_Details.txt"};
    EXPECT_EQ(left, expected);
  }
}

int closed_fds = 0;  // bit k: descriptor k closed in the child

// What a run is started with: standard input, output or error closed (all
// three), or an empty or stray word. The details file is written whole
// unless the log meant for standard output is lost, which fails the run
// (status 1, no details file); nothing of the run lands on a closed
// descriptor.
TEST(CliExtra, StartStates) {
  const struct {
    const char *name;
    int closed;
    int status;
    std::string prefix = "out";
  } columns[] = {{"stdin_closed", 1, 0},
                 {"stdout_closed", 2, 1},
                 {"stderr_closed", 4, 0},
                 {"all_closed", 7, 1},
                 // kept byte for byte
                 {"prefix_not_utf8", 0, 0, "-o\xff t"}};
  for (const auto &c : columns) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    closed_fds = c.closed;
    const Result r =
        run({"-i", kData + "/ensemble/good.1.csv", "-p", c.prefix, "-d", kData + "/taxonomy/good"}, tmp.path(), [] {
          for (int fd = 0; fd <= 2; ++fd)
            if (closed_fds & (1 << fd)) close(fd);
        });
    EXPECT_EQ(r.status, c.status) << r.err;
    const std::string details = tmp.path() + "/" + c.prefix + "_QUORIX_Details.txt";
    if (c.status == 0) {
      EXPECT_EQ(read_file(details), read_file(kData + "/ensemble/good.1.details"));
    } else {
      EXPECT_EQ(entries(tmp.path()), std::vector<std::string>{});
    }
    if (c.closed == 2) {
      EXPECT_NE(r.err.find("Error writing standard output: " + std::string(std::strerror(EBADF)) + "\n"),
                std::string::npos)
          << r.err;
    }
  }
}

std::string host_for_child;  // the host name set in the child's own UTS namespace when not empty

// A details file whose name is the longest a file may have (255 bytes) is
// written, its temporary name cut to fit whatever the host name's length
// (the machine's, and one of 64 bytes); a longer one is refused before the
// work, naming the limit.
TEST(CliExtra, LongOutputNames) {
  std::vector<std::string> hosts = {""};
  {
    // a host name of 64 bytes, where this process may make a UTS namespace
    const pid_t probe = fork();
    if (probe == 0) _exit(unshare(CLONE_NEWUTS) == 0 ? 0 : 1);
    int st = 1;
    if (probe > 0 && waitpid(probe, &st, 0) == probe && WIFEXITED(st) && WEXITSTATUS(st) == 0)
      hosts.push_back(std::string(64, 'h'));
  }
  const std::string suffix = "_QUORIX_Details.txt";
  for (const std::string &host : hosts) {
    for (size_t length : {size_t(255), size_t(256)}) {
      SCOPED_TRACE((host.empty() ? "this host, " : "a 64-byte host, ") + std::to_string(length));
      TempDir tmp;
      const std::string prefix(length - suffix.size(), 'p');
      host_for_child = host;
      const Result r =
          run({"-i", kData + "/ensemble/good.1.csv", "-p", prefix, "-d", kData + "/taxonomy/good"}, tmp.path(), [] {
            if (!host_for_child.empty() &&
                (unshare(CLONE_NEWUTS) != 0 || sethostname(host_for_child.data(), host_for_child.size()) != 0))
              _exit(126);
          });
      if (length == 255) {
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(read_file(tmp.path() + "/" + prefix + suffix), read_file(kData + "/ensemble/good.1.details"));
        EXPECT_EQ(entries(tmp.path()), std::vector<std::string>{prefix + suffix});
      } else {
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "quorix: " + prefix + suffix +
                             ": the name is longer than 255 bytes, the longest name of a file there (choose a shorter "
                             "-p)\n");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(entries(tmp.path()), std::vector<std::string>{});
      }
    }
  }
}

// The ensemble file changed while it is read (the column of the damaged
// files' table that no fixed damage can give): rewritten in place, cut at a
// line end, emptied, or another file renamed to its name. The run is
// caught with its reading started and not ended (stopped, its read offset
// short of the end), the file changed, and the run let go: refused naming
// the file, status 1, no details file.
TEST(CliExtra, EnsembleChangedWhileRead) {
  enum Change { kRewritten, kCut, kEmptied, kReplaced };
  const struct {
    const char *name;
    Change change;
  } columns[] = {{"rewritten", kRewritten}, {"cut", kCut}, {"emptied", kEmptied}, {"replaced", kReplaced}};
  std::string ensemble;
  for (int i = 0; ensemble.size() < (size_t(20) << 20); ++i) ensemble += "read_" + std::to_string(i) + ",562,561\n";
  for (const auto &c : columns) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    const std::string in = tmp.path() + "/in.csv";
    bool caught = false;
    Result r;
    for (int attempt = 0; attempt < 5 && !caught; ++attempt) {
      quorix::test::write_file(in, ensemble);
      const pid_t pid = start({"-i", "in.csv", "-p", "out", "-d", kData + "/taxonomy/good"}, tmp.path());
      ASSERT_GT(pid, 0);
      // its descriptor of in.csv, and how far it has read
      auto offset = [&]() -> long long {
        const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
        std::error_code ec;
        for (const auto &e : std::filesystem::directory_iterator(fds, ec)) {
          std::error_code lc;
          if (std::filesystem::read_symlink(e.path(), lc).string() != in) continue;
          const std::string info =
              read_file("/proc/" + std::to_string(pid) + "/fdinfo/" + e.path().filename().string());
          return std::atoll(info.c_str() + info.find("pos:") + 4);
        }
        return -1;
      };
      for (int wait = 0; wait < 20000 && !caught; ++wait) {
        const long long at = offset();
        if (at > 0 && at < (long long)ensemble.size()) {
          kill(pid, SIGSTOP);
          const long long now = offset();
          caught = now > 0 && now < (long long)ensemble.size();
          if (!caught) kill(pid, SIGCONT);
        }
        if (!caught) usleep(500);
      }
      if (caught) {
        switch (c.change) {
          case kRewritten: {
            std::string other = ensemble;
            other[other.size() / 2 - 2] = other[other.size() / 2 - 2] == '1' ? '2' : '1';
            const int fd = open(in.c_str(), O_WRONLY | O_TRUNC);
            ASSERT_EQ(write(fd, other.data(), other.size()), ssize_t(other.size()));
            close(fd);
            break;
          }
          case kCut:
            ASSERT_EQ(truncate(in.c_str(), off_t(ensemble.rfind('\n', ensemble.size() * 3 / 4) + 1)), 0);
            break;
          case kEmptied:
            ASSERT_EQ(truncate(in.c_str(), 0), 0);
            break;
          case kReplaced:
            quorix::test::write_file(tmp.path() + "/new.csv", ensemble);
            ASSERT_EQ(rename((tmp.path() + "/new.csv").c_str(), in.c_str()), 0);
            break;
        }
        kill(pid, SIGCONT);
      }
      int st = 0;
      ASSERT_EQ(waitpid(pid, &st, 0), pid);
      r = collect(tmp.path(), st);
      if (!caught) unlink((tmp.path() + "/out_QUORIX_Details.txt").c_str());
    }
    if (!caught) GTEST_SKIP() << "the run was never caught while reading";
    EXPECT_EQ(r.status, 1);
    const std::string tail = "Error reading file:in.csv: changed while it was being read\n";
    ASSERT_GE(r.err.size(), tail.size()) << r.err;
    EXPECT_EQ(r.err.substr(r.err.size() - tail.size()), tail);
    EXPECT_EQ(entries(tmp.path()), std::vector<std::string>{"in.csv"});
  }
}

}  // namespace
