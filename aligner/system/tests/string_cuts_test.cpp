/*
 * Checks the in-place string cutters, the measures and printer for string lists, and the
 * generators that list combinations of strings or integers into a table or a file. Requests that
 * must be refused end the process with code 1, so they run in death tests that match the message
 * on standard error. Tables and lists built here are released in the test with the call that fits
 * their type: free_char, free_int or free_arrayN.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/arrays.h"
#include "base/int_lists.h"
#include "base/memory.h"
#include "system/string_cuts.h"
#include "base/strings.h"
#include "base/tests/stream_text.h"

// The cutters edit their argument, so the literal is first copied into a writable buffer. The
// returned std::string is built before buf goes out of scope, so no pointer into it escapes. text
// and its terminator must fit 64 bytes, as strcpy checks nothing.
static std::string cut(const char *text, char *(*f)(char *, int, int), int a, int b)
{
  char buf[64];
  strcpy(buf, text);
  return f(buf, a, b);
}

TEST(StringCuts, InPlaceCuts)
{
  // The arguments are a start and a length: 2 characters from index 1 (b and c) go. In the next
  // case 4 + 2 = 6 reaches exactly the end, which is still within bounds.
  EXPECT_EQ(cut("abcdef", splice_out_seg, 1, 2), "adef");
  EXPECT_EQ(cut("abcdef", splice_out_seg, 4, 2), "abcd");
  // A start of -1 leaves the string whole instead of ending the process.
  EXPECT_EQ(cut("abcdef", splice_out_seg, -1, 2), "abcdef");
  EXPECT_EQ(splice_out_seg(nullptr, 0, 1), nullptr);
  // Unlike splice_out_seg, this takes a start and an exclusive end: 1 to 4 keeps indices 1, 2 and
  // 3.
  EXPECT_EQ(cut("abcdef", crop_string, 1, 4), "bcd");
  EXPECT_EQ(cut("abcdef", crop_string, 0, 6), "abcdef");
  char g[] = "GATC";
  // Each character is mapped once: the T made from A is not turned back into A, so GATC becomes
  // GTAC.
  EXPECT_STREQ(translate_string(g, "AT", "TA"), "GTAC");
  char h[] = "aab";
  EXPECT_STREQ(translate_string(h, "aa", "xy"), "xxb");  // first position wins
}

TEST(StringCutsDeathTest, BadBounds)
{
  char buf[] = "abcdef";
  // The segment would end at 4 + 5 = 9, past the length 6. EXPECT_EXIT runs the call in a child
  // process, so buf stays intact for the cases below.
  EXPECT_EXIT(splice_out_seg(buf, 4, 5), testing::ExitedWithCode(1),
              "Splice_out_seg out of bound: Length 6 seg: \\[4 9\\] \\[splice_out_seg::util\\]\\[FATAL:ZORVAK\\]");
  EXPECT_EXIT(crop_string(buf, 1, 9), testing::ExitedWithCode(1), "String=abcdef, start=1 end=9");
  EXPECT_EXIT(translate_string(buf, "ab", "c"), testing::ExitedWithCode(1),
              "IN alphabet \\(ab\\) must have the same size as OUT alphabet \\(c\\)");
  // The list has 2 strings, so a request for 3 must be refused by the measure and by the printer.
  char **list = declare_char(2, 4);
  EXPECT_EXIT(get_longest_string(list, 3, nullptr, nullptr), testing::ExitedWithCode(1),
              "BAD REQUEST: Number of strings=2, expected number=3");
  EXPECT_EXIT(print_array_char(stderr, list, 3, " "), testing::ExitedWithCode(1), "ORB in print_array_char");
  EXPECT_EXIT(print_array_char(stderr, nullptr, 1, " "), testing::ExitedWithCode(1), "ORB in print_array_char");
  free_char(list, -1);
}

TEST(StringCuts, ListMeasures)
{
  char **list = declare_char(3, 4);
  strcpy(list[0], "ab");
  strcpy(list[1], "abc");
  strcpy(list[2], "xyz");
  int len = 0, idx = -1;
  // abc and xyz tie at length 3; index 1 shows that the first of the longest strings is reported.
  EXPECT_EQ(get_longest_string(list, 3, &len, &idx), 3);
  EXPECT_EQ(len, 3);
  EXPECT_EQ(idx, 1);
  // A count of -1 takes in the whole array, and both output pointers may be null.
  EXPECT_EQ(get_longest_string(list, -1, nullptr, nullptr), 3);
  EXPECT_EQ(get_longest_string(nullptr, 3, nullptr, nullptr), 0);
  EXPECT_EQ(get_longest_string(list, 0, nullptr, nullptr), 0);
  // The separator follows each string, the last one included.
  EXPECT_EQ(stream_text([&](FILE *f) { print_array_char(f, list, 3, ";"); }), "ab;abc;xyz;");
  free_char(list, -1);
}

// Joins the first n cells of each row into one string, so that a whole table compares with a
// vector at once. The strings are copies; the table stays the caller's to free.
static std::vector<std::string> string_rows(char ***t, int count, int n)
{
  std::vector<std::string> r;
  for (int i = 0; i < count; i++) {
    std::string s;
    for (int j = 0; j < n; j++) s += t[i][j];
    r.push_back(s);
  }
  return r;
}

TEST(Combinations, StringLists)
{
  char a[] = "a", b[] = "b", c[] = "c", x[] = "x", y[] = "y";
  char *l1[] = {a, b}, *l2[] = {x, y}, *l3[] = {a, b, c};
  char **lists[] = {l1, l2};
  int sizes[] = {2, 2};
  int count = 0;
  // Mode ' ' gives the full product, 2 * 2 = 4 rows, with the last list changing fastest.
  char ***t = generate_array_string_list(2, lists, sizes, &count, nullptr, ' ');
  ASSERT_EQ(count, 4);
  EXPECT_EQ(string_rows(t, count, 2), (std::vector<std::string>{"ax", "ay", "bx", "by"}));
  free_arrayN(t, 2);

  char **same[] = {l3, l3};
  int sizes3[] = {3, 3};
  // Mode '!' over the same list twice leaves 3 of the 9 pairs: no element is paired with itself,
  // and ba is dropped where ab is present.
  t = generate_array_string_list(2, same, sizes3, &count, nullptr, '!');
  ASSERT_EQ(count, 3);
  EXPECT_EQ(string_rows(t, count, 2), (std::vector<std::string>{"ab", "ac", "bc"}));
  free_arrayN(t, 2);
  t = generate_array_string_list(2, same, sizes3, &count, nullptr, ' ');
  EXPECT_EQ(count, 9);
  free_arrayN(t, 2);
}

TEST(Combinations, IntLists)
{
  int count = 0;
  // Tuples of 2 values from 0 to 1, both ends included, by steps of 1: 2 * 2 = 4 rows.
  int **t = generate_array_int_list(2, 0, 1, 1, &count, nullptr);
  ASSERT_EQ(count, 4);
  const int want[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 2; j++) EXPECT_EQ(t[i][j], want[i][j]);
  // A row holds one int more than the tuple length: 2 + 1 = 3.
  EXPECT_EQ(read_array_size(t[0], sizeof(int)), 3);
  free_int(t, -1);

  // 0..4 by 3 gives 0 and 3: every tuple fits the table.
  t = generate_array_int_list(2, 0, 4, 3, &count, nullptr);
  ASSERT_EQ(count, 4);
  EXPECT_EQ(t[3][0], 3);
  EXPECT_EQ(t[3][1], 3);
  free_int(t, -1);
  // 1..3 by 2 gives (1,1) (1,3) (3,1) (3,3).
  t = generate_array_int_list(2, 1, 3, 2, &count, nullptr);
  ASSERT_EQ(count, 4);
  EXPECT_EQ(t[1][1], 3);
  EXPECT_EQ(t[2][0], 3);
  free_int(t, -1);

  // A minimum of 3 above the maximum of 1 gives no table, and count, 4 from the call before, is
  // set back to 0.
  EXPECT_EQ(generate_array_int_list(2, 3, 1, 1, &count, nullptr), nullptr);
  EXPECT_EQ(count, 0);
}

TEST(Combinations, ToFile)
{
  char path[] = "/tmp/zv_comb_XXXXXX";
  // mkstemp is used for a unique path; the descriptor is closed at once because the file is
  // reopened by name.
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  int count = -1;
  EXPECT_EQ(generate_array_int_list(2, 0, 1, 1, &count, path), nullptr);
  FILE *f = fopen(path, "r");
  char buf[256] = {0};
  size_t n = fread(buf, 1, sizeof buf - 1, f);
  fclose(f);
  buf[n] = 0;
  // Each value is padded to width 3 and followed by a space, hence the space before each line end.
  EXPECT_STREQ(buf, "  0   0 \n  0   1 \n  1   0 \n  1   1 \n");

  char a[] = "a", b[] = "b";
  char *l1[] = {a, b};
  char **lists[] = {l1, l1};
  int sizes[] = {2, 2};
  EXPECT_EQ(generate_array_string_list(2, lists, sizes, &count, path, '!'), nullptr);
  EXPECT_EQ(count, 1);
  f = fopen(path, "r");
  n = fread(buf, 1, sizeof buf - 1, f);
  fclose(f);
  // buf still holds the longer text of the first read, so the terminator must go right after the
  // new bytes.
  buf[n] = 0;
  EXPECT_STREQ(buf, "a b \n");
  remove(path);
}

TEST(CombinationsDeathTest, Refusals)
{
  int count;
  EXPECT_EXIT(generate_array_int_list(2, 0, 5, 0, &count, nullptr), testing::ExitedWithCode(1),
              "step must be positive");
  // A worker given a table too small stops instead of writing past it.
  int **small = declare_int(2, 3);
  int buffer[2];
  EXPECT_EXIT(
      {
        int c = 0;
        r_generate_array_int_list(2, 1, 0, 1, small, 0, &c, nullptr, buffer);
      },
      testing::ExitedWithCode(1), "combination table too small");
  free_int(small, -1);
}

