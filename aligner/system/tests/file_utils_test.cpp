/*
 * Exercises the line reader, the routines that move a stream and the file predicates on small
 * files in a fresh folder for each test. A routine that moves a stream returns that stream on
 * success. set_fp_after_char and set_fp_id close it when they find nothing, so the test calls
 * fclose only where the stream is still open.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "system/file_utils.h"
#include "base/memory.h"
#include "base/tests/files_test_dirs.h"

namespace {
// The counter lives across calls and tests, so no call overwrites an earlier file. The caller
// closes the stream.
FILE *open_text(const std::string &dir, const std::string &text) {
  static int n = 0;
  const std::string path = dir + "t" + std::to_string(n++);
  write_text(path, text);
  return fopen(path.c_str(), "r");
}
}  // namespace

TEST(FileUtils, VfgetsReadsWholeLinesOfAnyLength) {
  const std::string d = new_test_dir("vfgets");
  const std::string longline(5000, 'x');
  FILE *fp = open_text(d, longline + "\nend");
  // The buffer comes from vcalloc because vfgets may replace it by a larger one. From then on only
  // the returned pointer may be used.
  char *small = static_cast<char *>(vcalloc(10, sizeof(char)));
  char *line = vfgets(small, fp);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(std::string(line), longline + "\n");
  // 5000 letters, the newline and the closing zero need 5002 places.
  EXPECT_GE(read_array_size(line, sizeof(char)), 5002);
  char *last = vfgets(line, fp);
  EXPECT_STREQ(last, "end");  // no newline on a last line without one
  // The end of the file gives null but does not free the buffer, so last is still released below.
  EXPECT_EQ(vfgets(last, fp), nullptr);
  vfree(last);
  fclose(fp);

  fp = open_text(d, "");
  EXPECT_EQ(vfgets(nullptr, fp), nullptr);
  fclose(fp);
  fp = open_text(d, "\n");
  char *empty = vfgets(nullptr, fp);
  EXPECT_STREQ(empty, "\n");
  // Without a buffer vfgets makes one of 1000 characters.
  EXPECT_EQ(read_array_size(empty, sizeof(char)), 1000);
  vfree(empty);
  fclose(fp);
}

TEST(FileUtils, MovingAStream) {
  const std::string d = new_test_dir("move");
  FILE *fp = open_text(d, "# one\n# two\nthird\n");
  // Stops before the first line that is no comment, without eating its first letter.
  ASSERT_EQ(skip_commentary_line_in_file('#', fp), fp);
  char buf[32];
  ASSERT_NE(fgets(buf, sizeof buf, fp), nullptr);
  EXPECT_STREQ(buf, "third\n");
  fclose(fp);
  EXPECT_EQ(skip_commentary_line_in_file('#', nullptr), nullptr);

  fp = open_text(d, "abc>def");
  ASSERT_EQ(set_fp_after_char(fp, '>'), fp);
  EXPECT_EQ(getc(fp), 'd');
  // No second > follows. The stream is gone after this miss, and another fclose would close it
  // twice.
  EXPECT_EQ(set_fp_after_char(fp, '>'), nullptr);  // closed

  fp = open_text(d, "AC one\nID two three\nID2 x\n");
  ASSERT_EQ(set_fp_id(fp, "ID"), fp);
  ASSERT_NE(fgets(buf, sizeof buf, fp), nullptr);
  EXPECT_STREQ(buf, " two three\n");
  EXPECT_EQ(set_fp_id(fp, "XX"), nullptr);  // closed

  fp = open_text(d, "1 2 x 3\n4\n");
  int count = 0, capacity = 0;
  int *list = get_number_list_in_file(fp, nullptr, &count, &capacity);
  // The x is skipped and reading ends with the line, so the 4 is not taken.
  ASSERT_EQ(count, 3);
  EXPECT_EQ(list[0], 1);
  EXPECT_EQ(list[2], 3);
  EXPECT_EQ(capacity, 100);
  vfree(list);
  fclose(fp);
}

TEST(FileUtils, Predicates) {
  const std::string d = new_test_dir("pred");
  write_text(d + "empty", "");
  write_text(d + "full", "x");
  EXPECT_TRUE(isdir(d.c_str()));
  EXPECT_FALSE(isdir((d + "full").c_str()));
  EXPECT_TRUE(isdir4path(d.c_str()));
  // No name, no file and no bytes all count as empty.
  EXPECT_TRUE(file_is_empty(nullptr));
  EXPECT_TRUE(file_is_empty((d + "empty").c_str()));
  EXPECT_TRUE(file_is_empty((d + "missing").c_str()));
  EXPECT_FALSE(file_is_empty((d + "full").c_str()));
  EXPECT_EQ(create_file((d + "new").c_str()), 1);
  EXPECT_TRUE(file_is_empty((d + "new").c_str()));
  char *p = filename2path((d + "full").c_str());
  // The path keeps its closing slash, and a name that is already a folder path comes back
  // unchanged. A name without a slash gives null.
  EXPECT_STREQ(p, d.c_str());
  vfree(p);
  p = filename2path(d.c_str());
  EXPECT_STREQ(p, d.c_str());
  vfree(p);
  EXPECT_EQ(filename2path("nofolder"), nullptr);
  FILE *fp = fopenN((d + "full").c_str(), "r", 2, 0);
  ASSERT_NE(fp, nullptr);
  fclose(fp);
  testing::internal::CaptureStderr();
  // The folder x does not exist, so both tries fail and each prints a line.
  EXPECT_EQ(fopenN((d + "x/y").c_str(), "r", 2, 0), nullptr);
  HERE("%d done", 2);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "HERE: ---- failed opening: " + d + "x/y\nHERE: ---- failed opening: " + d +
                "x/y\nHERE: 2 done\n");
}
