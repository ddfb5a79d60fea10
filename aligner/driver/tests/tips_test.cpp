// End-of-run tips: the modes and the numbering.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "driver/tips.h"

namespace {

// Captures what zorvak_tip writes to a stream by giving it a temporary file and reading that back
// from the start. The character is held in an int so that EOF stays distinct from every byte
// value.
std::string tips_of(const char *mode) {
  FILE *fp = tmpfile();
  zorvak_tip(fp, mode);
  std::string text;
  rewind(fp);
  for (int c; (c = fgetc(fp)) != EOF;) text.push_back((char)c);
  fclose(fp);
  return text;
}

int count_of(const std::string &text, const std::string &what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

TEST(Tips, Modes) {
  const std::string header = "\n# TIP :See The Full Documentation on ";
  EXPECT_EQ(tips_of("none"), "");
  const std::string all = tips_of("all");
  EXPECT_EQ(all.compare(0, header.size(), header), 0);
  // The 22 matches are the unnumbered heading, which also contains "# TIP ", and the tips 1 to 21.
  EXPECT_EQ(count_of(all, "# TIP "), 22);
  EXPECT_NE(all.find("\n# TIP 1: Get the most accurate"), std::string::npos);
  EXPECT_NE(all.find("[Slow]\n\n# TIP 2: "), std::string::npos);  // tip 1 brings its own newline
  EXPECT_NE(all.find("\n# TIP 19: -other_pg seq_reformat -in <aln> -action +trim %50 Will"), std::string::npos);
  EXPECT_NE(all.find("\n# TIP 21: -other_pg unpack_all will unpack all the perl scripts within zorvak\n\n"),
            std::string::npos);
  const std::string one = tips_of("one");
  EXPECT_EQ(count_of(one, "# TIP "), 3);
  EXPECT_NE(one.find("\n# TIP  1:  Get the most accurate"), std::string::npos);
  const size_t second = one.find("# TIP ", one.find("# TIP  1:") + 1);
  ASSERT_NE(second, std::string::npos);
  // The number takes two columns, so " 7" reads as 7 because stoi skips the blank.
  const int k = std::stoi(one.substr(second + 6, 2));
  EXPECT_GE(k, 2);
  EXPECT_LE(k, 21);
  // The text starts with a newline, so the search from index 1 finds the end of the heading line.
  EXPECT_EQ(tips_of("some"), header.substr(0, header.size()) + one.substr(header.size(), one.find('\n', 1) - header.size()) + "\n\n");
}

}  // namespace
