// The "overaln" outputs, the parameter scan over alignment pairs and the
// mode checks of the over-alignment steps.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "reformat/output_dispatch.h"
#include "reformat/overaln_steps.h"
#include "reformat/reformat_actions.h"
#include "formats/tests/writer_test_util.h"
#include "records/alignment.h"
#include "system/var_store.h"

using zvt::make_aln;
using zvt::rows_of;
using zvw::path;
using zvw::slurp;

namespace {

// Each holds 20 letters and the second is the first reversed, so a row of family() has 48 columns
// and the W stretch of row a fills columns 21 to 28.
const std::string kSame1 = "ACDEFGHIKLMNPQRSTVWY", kSame2 = "YWVTSRQPNMLKIHGFEDCA";

// Row a holds eight W where the three other rows hold D.
zvt::Rows family()
{
  return {{"a", kSame1 + "WWWWWWWW" + kSame2},
          {"b", kSame1 + "DDDDDDDD" + kSame2},
          {"c", kSame1 + "DDDDDDDD" + kSame2},
          {"d", kSame1 + "DDDDDDDD" + kSame2}};
}

std::string fasta(const zvt::Rows &rows)
{
  std::string text;
  for (auto &r : rows) text += ">" + r.first + "\n" + r.second + "\n";
  return text;
}

// Runs the built program through the shell with dir as its working folder, so relative names in
// args resolve there; stdout and stderr land in out.txt and err.txt, which the next run in the
// same dir overwrites.
int zorvak(const std::string &dir, const std::string &args)
{
  const std::string home = dir + "/home";
  std::system(("mkdir -p '" + home + "'").c_str());
  // args stays unquoted so that the shell splits it into words; dir stands in single quotes and
  // must not contain one.
  const std::string command = "cd '" + dir + "' && HOME='" + home + "' TMPDIR='" + home + "' '" + ZV_ZORVAK + "' " +
                              args + " > out.txt 2> err.txt";
  const int raw = std::system(command.c_str());
  // -1 lies outside the exit statuses 0 to 255, so a shell that did not end normally cannot pass
  // for a status.
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// The rows of a Clustal file as one string per row name, in order.
std::string clustal_rows(const std::string &text)
{
  std::string rows;
  size_t p = text.find("\n\n");
  // Starting at the first blank line skips the header, and lines starting with a blank are
  // dropped. Blocks are not joined: a row wrapped over two blocks gives two lines.
  for (const std::string &line : zvw::lines_of(text.substr(p == std::string::npos ? 0 : p)))
    if (!line.empty() && line[0] != ' ') rows += line + "\n";
  return rows;
}

}  // namespace

TEST(OveralnOutput, CleansTheCopyItWrites)
{
  const std::string dir = path("overaln_output");
  std::system(("mkdir -p '" + dir + "'").c_str());
  zvt::Rows rows = family();
  rows[1].second[0] = 'a';  // residues are upper-cased first
  // The unnamed stream closes at the end of the statement, so the file is complete before the
  // program reads it.
  std::ofstream(dir + "/f.fasta_aln") << fasta(rows);
  struct Case {
    const char *args;
    // First-block lines, 50 columns at most. Rows of 48 columns fit whole, substr(0, 22) giving
    // all 20 letters of kSame2; unaligning widens them to 56, so the first line ends after 20 + 16
    // + 14.
    std::string a, b;
  } cases[] = {
      {"-output overaln", "a               " + kSame1 + "wwwwwwww" + kSame2.substr(0, 22),
       "b               " + kSame1 + "DDDDDDDD" + kSame2.substr(0, 22)},
      {"-output overaln_unalign2", "a               " + kSame1 + "--------wwwwwwww" + kSame2.substr(0, 14),
       "b               " + kSame1 + "DDDDDDDD--------" + kSame2.substr(0, 14)},
      // the threshold of the run keeps the stretch (it scores 2)
      {"-output overaln_lower -overaln_threshold 1", "a               " + kSame1 + "WWWWWWWW" + kSame2.substr(0, 22),
       "b               " + kSame1 + "DDDDDDDD" + kSame2.substr(0, 22)},
      // exon boundaries from the second input: the exon model
      {"-in2 f.fasta_aln -output overaln", "a               " + kSame1 + "wwwwwwww" + kSame2.substr(0, 22),
       "b               " + kSame1 + "DDDDDDDD" + kSame2.substr(0, 22)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args);
    // Every case writes the same o.aln, so a failed run must stop the test here, or the file of
    // the case before would be compared.
    ASSERT_EQ(zorvak(dir, std::string("-other_pg seq_reformat -in f.fasta_aln -out o.aln ") + c.args), 0)
        << slurp(dir + "/err.txt");
    const std::string text = slurp(dir + "/o.aln");
    EXPECT_EQ(text.rfind("CLUSTAL FORMAT for ZORVAK", 0), 0u) << text;
    const std::string got = clustal_rows(text);
    // The added newline pins the end of the line: a row with extra columns does not match.
    EXPECT_NE(got.find(c.a + "\n"), std::string::npos) << got;
    EXPECT_NE(got.find(c.b + "\n"), std::string::npos) << got;
  }
}

TEST(OveralnScan, OneTotalLinePerGridPoint)
{
  const std::string dir = path("overaln_scan");
  std::system(("mkdir -p '" + dir + "'").c_str());
  std::ofstream(dir + "/p.fasta_aln") << ">a\nACDEF-\n>b\nACDEFW\n";
  std::ofstream(dir + "/q.fasta_aln") << ">a\nACDEF-\n>b\nACDEWF\n";
  std::ofstream(dir + "/l1") << ">p.fasta_aln\nA\n";
  std::ofstream(dir + "/l2") << ">q.fasta_aln\nA\n";
  // Has no newline at its end: the check for "kept\nTOT" below shows that the scan appends and
  // puts the newline before its line.
  std::ofstream(dir + "/scan.txt") << "kept";
  ASSERT_EQ(zorvak(dir, "-other_pg seq_reformat -in l1 -in2 l2 -action +overaln_list_scan scan.txt"), 0)
      << slurp(dir + "/err.txt");
  EXPECT_EQ(slurp(dir + "/out.txt"), "SCAN Results will be ouput in scan.txt\n");
  const std::string text = slurp(dir + "/scan.txt");
  ASSERT_EQ(text.rfind("kept\nTOT: sn: ", 0), 0u) << text.substr(0, 200);
  size_t lines = 0;
  // p++ steps past the match just counted; without it the same newline would be found forever.
  for (size_t p = 0; (p = text.find("\nTOT: sn: ", p)) != std::string::npos; p++) lines++;
  EXPECT_EQ(lines, 729u);
  EXPECT_NE(text.find("\nTOT: sn: 0.00 sp: 1.00 re: 1.00 P: 90 P2: 0 P3: 0 T: 1 F: 32\n"), std::string::npos);
  // The text ends without a newline, as each one precedes its line. The search above can end in a
  // newline only because another line follows that grid point.
  EXPECT_EQ(text.substr(text.rfind("\nTOT")), "\nTOT: sn: 0.00 sp: 1.00 re: 1.00 P: 100 P2: 40 P3: 0 T: 3 F: 40");
}

// A mode the cleaning cannot take ends the run before anything is written.
void write_with_number_mode(const std::string &file)
{
  // The setting stays in the child process that EXPECT_EXIT starts, so it does not reach other
  // tests.
  set_string_variable("overaln_mode", "number");
  Alignment *A = make_aln(family());
  output_overaln(nullptr, A, "overaln", file.c_str());
}

void compare_with_number_mode()
{
  set_string_variable("overaln_mode", "number");
  connect_overaln_steps();
  Sequence_data_struc first{}, second{};
  first.A = make_aln(family());
  second.A = make_aln(family());
  Action_data_struc settings{};
  // A writable array, since a string literal does not convert to the char * that words holds.
  char name[] = "overaln";
  char *words[] = {name};
  modify_data(&first, &second, nullptr, words, 1, &settings);
}

TEST(OveralnModesDeathTest, UnknownModeVariables)
{
  // The pattern is a regular expression: unescaped, the brackets would match a single letter of
  // "number".
  EXPECT_EXIT(write_with_number_mode(path("overaln_mode.aln")), testing::ExitedWithCode(1),
              "unknown overaln_mode in overaln output \\[number\\]");
  // This text differs from the one above in its wording, so the two patterns are not
  // interchangeable.
  EXPECT_EXIT(compare_with_number_mode(), testing::ExitedWithCode(1),
              "unknown overal_mode in overal output \\[number\\]");
}
