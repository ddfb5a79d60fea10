// Runs of the reformatting sub-program through the built zorvak in a folder
// of their own: the colour file of the coloured outputs and input files
// whose names start with "-".
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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
  // whole), in the work folder.
  Reformat_result reformat(const std::vector<std::string> &words) const
  {
    std::string command = "cd '" + (dir_ / "work").string() + "' && HOME='" + (dir_ / "home").string() +
                          "' TMPDIR='" + (dir_ / "tmp").string() + "' '" + ZV_ZORVAK + "' -other_pg seq_reformat";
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

}  // namespace
