/*
 * Checks that the inversion functions rewrite a file in place with its rows reversed, and that
 * unreadable input ends the process.
 */
#include "alnfiles/file_inversion.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "files_env.h"
#include "records/tests/test_util.h"

namespace {

std::string write(const std::string &name, const std::string &text)
{
  const std::string path = run_folder() + name;
  std::ofstream(path) << text;
  return path;
}

}  // namespace

TEST(FileInversion, RowsAndSequencesAreWrittenBackReversed)
{
  struct {
    const char *what;
    int (*invert)(const char *);
    const char *text;
    const char *expected;
  } cases[] = {
      // the alignment reader keeps residues in lower case
      {"alignment", invert_aln_file, ">a\nAC-D\n>b\nACED\n", ">a\nd-ca\n>b\ndeca\n"},
      {"sequences", invert_seq_file, ">a\nACD\n>b\nKLMNP\n", ">a\nDCA\n>b\nPNMLK\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string f = write(std::string("invert_") + c.what + ".fa", c.text);
    // The result is read from the input path itself; "AC-D" comes back as "d-ca", its gap mirrored
    // along with the residues.
    EXPECT_EQ(c.invert(f.c_str()), 1);
    EXPECT_EQ(zvt::slurp(f), c.expected);
  }
}

TEST(FileInversionDeathTest, AFileThatIsNoAlignmentEndsTheRun)
{
  const std::string f = write("invert_junk.txt", "\x01\x02 not an alignment\n");
  // The empty pattern accepts whatever is printed, so the exit status of 1 is what this test pins
  // down.
  EXPECT_EXIT(invert_aln_file(f.c_str()), testing::ExitedWithCode(1), "");
}
