/*
 * Pins down the console helpers with small literal inputs, each test standing alone and comparing
 * exact strings, flags or zeroed bytes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "formats/console.h"
#include "base/memory.h"

TEST(Console, LineClassification) {
  EXPECT_TRUE(linetype("CLUSTAL W", "CLUSTAL"));
  EXPECT_FALSE(linetype("CLUST", "CLUSTAL"));
  struct {
    const char *line;
    // Digits, '*', '.' and spaces still count as blank but ':' does not, and the scan stops at the
    // newline, so "**..\nabc" gives 1.
    int blank;
  } cases[] = {{"", 1}, {"   12 *.\n", 1}, {" :\n", 0}, {"seq1 AC", 0}, {"**..\nabc", 1}};
  for (const auto &c : cases) EXPECT_EQ(blankline(c.line), c.blank) << c.line;
}

TEST(Console, StringsInPlace) {
  char a[] = "a(b):c;d, e \t ";
  // Trimming runs first, otherwise the trailing blanks would remain; the inner space survives
  // while ')' and ':' each become '_'.
  EXPECT_STREQ(blank_to_(rtrim(a)), "a_b__c_d_ e");
  char spaces[] = "   ";
  EXPECT_STREQ(rtrim(spaces), "");
  char mixed[] = "Seq_1 aB-c";
  EXPECT_EQ(lowstr(mixed), mixed);
  EXPECT_STREQ(mixed, "seq_1 ab-c");
  EXPECT_EQ(upstr(mixed), mixed);
  EXPECT_STREQ(mixed, "SEQ_1 AB-C");
  EXPECT_EQ(lowstr(nullptr), nullptr);
}

TEST(Console, GetPath) {
  struct {
    // A dot before ']' starts no extension, so "a.b]c" gains a final dot.
    const char *name, *path;
  } cases[] = {{"file.txt", "file."}, {"dir]file", "dir]file."}, {"a.b]c", "a.b]c."}, {"x.", "x."}, {"plain", "plain."}};
  for (const auto &c : cases) {
    char out[64];
    get_path(c.name, out);
    EXPECT_STREQ(out, c.path) << c.name;
  }
}

TEST(Console, MessagesAndAllocation) {
  testing::internal::CaptureStderr();
  warning("w %d", 1);
  error("e %s", "x");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "\n\nWARNING: w 1\n\n\n\nERROR: e x\n\n");
  char *p = static_cast<char *>(ckalloc(10));
  EXPECT_EQ(p[9], 0);
  p = static_cast<char *>(ckvrealloc(p, 20));
  EXPECT_EQ(p[19], 0);
  EXPECT_EQ(ckfree(p), nullptr);
  // The exit happens in a child process, so the test run continues.
  EXPECT_EXIT(fatal("bad %d", 2), testing::ExitedWithCode(1), "FATAL ERROR: bad 2");
}
