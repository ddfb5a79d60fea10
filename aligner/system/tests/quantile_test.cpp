/*
 * Checks the quantile command by calling its entry function in the test process with hand-built
 * argument words. Rows are ranked by their second field, largest first, and cut after T rows:
 * "top" prints the first T, while "bottom" or no fourth word prints the rest. The tests compare
 * the returned row count, the rows on stdout and the summary on stderr. Calls expected to exit run
 * as death tests.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "system/quantile.h"
#include "base/tests/files_test_dirs.h"

namespace {

struct Output {
  int n;
  std::string out, err;
};

// The argument array borrows its pointers, so the strings behind words must outlive the call. Both
// captures end before returning, which lets later assertion messages reach the console.
Output run_quantile(std::vector<const char *> words) {
  std::vector<char *> argv;
  for (const char *w : words) argv.push_back(const_cast<char *>(w));
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  Output o;
  o.n = quantile(static_cast<int>(argv.size()), argv.data());
  o.out = testing::internal::GetCapturedStdout();
  o.err = testing::internal::GetCapturedStderr();
  return o;
}

}  // namespace

TEST(Quantile, SplitsAtTheQuantile) {
  const std::string f = data_file("quantile/values.1");
  struct Case {
    const char *q, *part;  // part null: no fourth word
    const char *out;
    // T, the size of the top part, stays the same whichever part is printed: with three rows, 0.5
    // gives 2 and 0 gives 3, leaving bottom empty.
    int t;
  } cases[] = {
      {"0.5", "top", "2 46\n1 27\n", 2},
      {"0.5", nullptr, "3 5\n", 2},
      {"0.5", "bottom", "3 5\n", 2},
      {"1", "top", "", 0},
      {"0", "top", "2 46\n1 27\n3 5\n", 3},
      {"0", "bottom", "", 3},
  };
  for (const Case &c : cases) {
    std::vector<const char *> words = {"quantile", f.c_str(), c.q};
    if (c.part) words.push_back(c.part);
    Output o = run_quantile(words);
    EXPECT_EQ(o.n, 3);
    EXPECT_EQ(o.out, c.out) << c.q << " " << (c.part ? c.part : "");
    char line[100];
    snprintf(line, sizeof line, "\nQuantile %.2f T= %d Out of N= 3 entries\n", atof(c.q), c.t);
    EXPECT_EQ(o.err, line);
  }
}

TEST(Quantile, ValuesAreComparedToTheThousandth) {
  Output o = run_quantile({"quantile", data_file("quantile/close.1").c_str(), "0.5", "top"});
  EXPECT_EQ(o.err, "\nQuantile 0.50 T= 3 Out of N= 3 entries\n");  // 1.0001 and 1.0009 tie
  // Only the first row is checked, so the order of the tied rows is left open.
  EXPECT_EQ(o.out.substr(0, 4), "c 2\n");
}

TEST(Quantile, LongFieldsAndALastLineWithoutNewline) {
  const std::string d = new_test_dir("quantile");
  // a value beyond the int range x 1000 still sorts first
  write_text(d + "f", "index_longer_than_nine 12345678901.5\nshort 3\nx -1e300");
  Output o = run_quantile({"quantile", (d + "f").c_str(), "0.9", "top"});
  EXPECT_EQ(o.n, 3);
  EXPECT_EQ(o.out, "index_longer_than_nine 12345678901.5\n");
  EXPECT_EQ(o.err, "\nQuantile 0.90 T= 1 Out of N= 3 entries\n");
  // T is 2 here, so the two larger rows drop out; the last row gains the newline its input lacked.
  o = run_quantile({"quantile", (d + "f").c_str(), "0.5"});
  EXPECT_EQ(o.out, "x -1e300\n");
}

TEST(Quantile, ReadsTheStandardInput) {
  const std::string d = new_test_dir("quantile_stdin");
  write_text(d + "in", "1 27\n2 46\n3 5\n");
  // freopen redirects stdin for the whole process; the file name word "stdin" selects that stream.
  IN_CHILD("T= 2 Out of N= 3", {
    ASSERT_NE(freopen((d + "in").c_str(), "r", stdin), nullptr);
    char *argv[] = {const_cast<char *>("quantile"), const_cast<char *>("stdin"),
                    const_cast<char *>("0.5"), const_cast<char *>("top")};
    EXPECT_EQ(quantile(4, argv), 3);
  });
}

TEST(Quantile, UsageAndMissingFile) {
  char *usage[] = {const_cast<char *>("quantile"), const_cast<char *>("f")};
  EXPECT_EXIT(quantile(2, usage), testing::ExitedWithCode(1),
              "quantile <fname> <quant: 0.00-1.00> \\[<top \\| bottom>\\].*Value can either be integer or float");
  const std::string missing = new_test_dir("quantile_missing") + "none";
  char *argv[] = {const_cast<char *>("quantile"), const_cast<char *>(missing.c_str()),
                  const_cast<char *>("0.5")};
  // Three words get past the usage check, so this exit comes from opening the file.
  EXPECT_EXIT(quantile(3, argv), testing::ExitedWithCode(1), "--COULD NOT READ");
}
