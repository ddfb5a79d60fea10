/*
 * Checks the searches, counters, parameter reader, list expansion and filtered copies on two data
 * files and on texts written into fresh folders. The word searches pass over what stands behind a
 * comment word, while the token_is_in_file family looks at raw text, so hidden is missing for the
 * first and found by the second. In both, a newline at the head of a token ties it to the start of
 * a line. Streams and arrays handed back belong to the test, which releases them with vfclose,
 * free_char, free_int or vfree.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/arrays.h"
#include "system/file_scan.h"
#include "system/file_utils.h"
#include "system/tmp_files.h"
#include "base/memory.h"
#include "base/tests/files_test_dirs.h"

namespace {

// Reads on from where a search left the stream, so the result shows its exact position. At the end
// of the file it gives an empty string.
std::string rest_of_line(FILE *fp) {
  char buf[256] = {0};
  if (!fgets(buf, sizeof buf, fp)) return "";
  return buf;
}

// Counts regular files directly in dir, without going into subfolders. Equal counts before and
// after a call show that it left no file behind.
size_t files_in(const std::string &dir) {
  size_t n = 0;
  for (const auto &e : std::filesystem::directory_iterator(dir)) n += e.is_regular_file();
  return n;
}

// Copies the strings, so they compare by content and outlive the list. The list must hold at least
// n entries.
std::vector<std::string> as_vector(char **list, int n) {
  return std::vector<std::string>(list, list + n);
}

}  // namespace

TEST(FileScan, FindTokenInFile) {
  const std::string f = data_file("scan/tokens.1");
  struct Case {
    const char *token;
    const char *rest;  // after the matching word; null: no match
  } cases[] = {
      {"ALPHA", " beta gamma\n"},
      {"\nDELTA", " epsilon\n"},      // anchored: first word of a line
      {"\nbeta", nullptr},            // beta is never first on a line
      {"gam", "\n"},                  // a word that begins with the token
      {"hidden", nullptr},            // only behind a comment word
      {"\nZETA", " last\n"},
  };
  for (const Case &c : cases) {
    FILE *fp = find_token_in_file(f.c_str(), nullptr, c.token);
    if (!c.rest) {
      // A miss hands back no stream, so there is nothing to read or close in this row.
      EXPECT_EQ(fp, nullptr) << c.token;
      continue;
    }
    ASSERT_NE(fp, nullptr) << c.token;
    // The stream stands after the whole word and not after the token: gam matches gamma, which
    // leaves only the newline.
    EXPECT_EQ(rest_of_line(fp), c.rest) << c.token;
    vfclose(fp);
  }
  EXPECT_EQ(find_token_in_file((f + ".missing").c_str(), nullptr, "ALPHA"), nullptr);

  // the first lines are searched in memory: no copy of them in a temporary
  // file, and the stream goes on just after the word
  const std::string tmp_dir = std::filesystem::path(vtmpnam(nullptr)).parent_path();
  // Counted after vtmpnam has run, so whatever that call itself may create is in both counts.
  const size_t before = files_in(tmp_dir);
  FILE *fp = find_token_in_file_nlines(f.c_str(), nullptr, "DELTA", 3);
  ASSERT_NE(fp, nullptr);
  EXPECT_EQ(rest_of_line(fp), " epsilon\n");
  vfclose(fp);
  EXPECT_EQ(files_in(tmp_dir), before);
  EXPECT_EQ(find_token_in_file_nlines(f.c_str(), nullptr, "DELTA", 2), nullptr);
  EXPECT_EQ(find_token_in_file_nlines((f + ".missing").c_str(), nullptr, "DELTA", 2), nullptr);
}

TEST(FileScan, FindWordInText) {
  // Four lines that cover a comment line, an indented first word, a CRLF end and a last line
  // without a newline.
  const std::string text = "ALPHA beta gamma\n* hidden words\n  DELTA epsilon\r\nZETA last";
  struct Case {
    const char *token;
    int nlines;
    const char *after;  // the text after the word; null: no match
  } cases[] = {
      {"ALPHA", 0, " beta gamma\n* hidden words\n  DELTA epsilon\r\nZETA last"},
      {"gam", 0, "\n* hidden words\n  DELTA epsilon\r\nZETA last"},  // a word that begins with the token
      {"hidden", 0, nullptr},                                            // behind a comment word
      {"\nDELTA", 0, " epsilon\r\nZETA last"},                         // first word of an indented line
      {"\nbeta", 0, nullptr},
      {"DELTA", 2, nullptr},  // on line 3
      {"DELTA", 3, " epsilon\r\nZETA last"},
      {"ZETA", 0, " last"},
      {"last", 0, ""},
  };
  for (const Case &c : cases) {
    const size_t at = find_word_in_text(text, c.token, c.nlines);
    if (!c.after) {
      EXPECT_EQ(at, std::string::npos) << c.token;
      continue;
    }
    // Must stop the test here, since substr throws when given npos. A match at the very end is
    // different: last gives the offset text.size(), for which substr returns an empty string.
    ASSERT_NE(at, std::string::npos) << c.token;
    EXPECT_EQ(text.substr(at), c.after) << c.token;
  }
  EXPECT_EQ(find_word_in_text("", "A", 0), std::string::npos);
}

TEST(FileScan, ContentProbes) {
  const std::string f = data_file("scan/tokens.1");
  EXPECT_EQ(file_has_word(f.c_str(), "gam"), 1);
  EXPECT_EQ(file_has_word(f.c_str(), "hidden"), 0);  // behind a comment word
  EXPECT_EQ(file_has_word_in_lines(f.c_str(), "DELTA", 3), 1);
  EXPECT_EQ(file_has_word_in_lines(f.c_str(), "DELTA", 2), 0);
  EXPECT_EQ(file_has_word((f + ".missing").c_str(), "ALPHA"), 0);  // no message, no exit
  // A null name counts as a file without the word.
  EXPECT_EQ(file_has_word_in_lines(nullptr, "ALPHA", 2), 0);

  const std::string d = new_test_dir("probe");
  // the second token starts 2 bytes after the end of the first 1 MiB block
  write_text(d + "big", std::string((1 << 20) - 3, 'y') + "\nNEEDLE here\n");
  // The y run fills offsets 0 to 1048572 and the newline is at 1048573, so NE ends the first 1 MiB
  // block and EDLE opens the second. yNEEDLE is absent because the newline stands between, and the
  // anchored yy matches at the start of the file.
  const char *const tokens[] = {"\nNEEDLE", "yNEEDLE", "\nyy", "here"};
  int found[4];
  // One answer for each token, in the order of tokens.
  scan_file_tokens((d + "big").c_str(), tokens, 4, found);
  EXPECT_EQ(std::vector<int>(found, found + 4), (std::vector<int>{1, 0, 1, 1}));
  // found still holds the ones of the scan before, so a missing file has to write all four zeros
  // itself.
  scan_file_tokens((d + "missing").c_str(), tokens, 4, found);
  EXPECT_EQ(std::vector<int>(found, found + 4), (std::vector<int>{0, 0, 0, 0}));
  // the same over a text: an anchored token also matches at its start
  const struct {
    const char *text;
    std::vector<int> found;
  } texts[] = {{"NEEDLE here", {1, 0, 0, 1}},
               {"yy\nNEEDLE", {1, 0, 1, 0}},
               {"xyNEEDLE\nyy", {0, 1, 1, 0}},
               {"", {0, 0, 0, 0}}};
  for (const auto &t : texts) {
    // found is reused from row to row: the empty text comes after a row with two hits and must
    // clear them.
    scan_text_tokens(t.text, tokens, 4, found);
    EXPECT_EQ(std::vector<int>(found, found + 4), t.found) << t.text;
  }
}

// get_parameter keeps its place in the file between calls. A call with a file name starts a
// search, and a call with a null name goes on behind the last hit, so the order of the calls below
// matters.
TEST(FileScan, GetParameterContinuesAfterEachHit) {
  const std::string f = data_file("scan/params.1");
  int n = 0;
  char **w = get_parameter("-gapopen", &n, f.c_str());
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(n, 2);
  // The values start at w[1] and n counts them alone, hence w + 1.
  EXPECT_EQ(as_vector(w + 1, n), (std::vector<std::string>{"-10", "-11"}));
  free_char(w, -1);
  w = get_parameter("-gapopen", &n, nullptr);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(as_vector(w + 1, n), (std::vector<std::string>{"-20"}));
  free_char(w, -1);
  // Both occurrences are used up: the result is null and there is nothing to free.
  EXPECT_EQ(get_parameter("-gapopen", &n, nullptr), nullptr);
  // Giving the name again starts a new search, although the one before had run to its end.
  w = get_parameter("-scale", &n, f.c_str());
  ASSERT_NE(w, nullptr);
  EXPECT_STREQ(w[1], "3");
  free_char(w, -1);
  // This special token ends the search, so the call with a null name that follows has no file to
  // go on with.
  EXPECT_EQ(get_parameter("CLOSE THE FILE", &n, nullptr), nullptr);
  EXPECT_EQ(get_parameter("-scale", &n, nullptr), nullptr);
}

// Here the token is plain text: amm matches inside gamma, "ZETA last" spans two words, and the
// anchored ALPHA matches although no newline precedes it. As above, n limits the lines and 0 lifts
// the limit.
TEST(FileScan, TokenIsInFile) {
  const std::string f = data_file("scan/tokens.1");
  struct Case {
    const char *token;
    int n;
    int expected;
  } cases[] = {
      {"gamma", 0, 1}, {"amm", 0, 1},     {"\nALPHA", 0, 1}, {"\nbeta", 0, 0},
      {"\nDELTA", 0, 1}, {"\nDELTA", 2, 0}, {"\nDELTA", 3, 1}, {"nothere", 0, 0},
      {"ZETA last", 0, 1}, {"hidden", 0, 1}, {"ALPHA", 1, 1},
  };
  for (const Case &c : cases)
    EXPECT_EQ(token_is_in_file_n(f.c_str(), c.token, c.n), c.expected) << c.token << " " << c.n;
  EXPECT_EQ(token_is_in_file(f.c_str(), "epsilon"), 1);
  EXPECT_EQ(token_is_in_file((f + ".missing").c_str(), "epsilon"), 0);
  EXPECT_EQ(check_file_for_token(f.c_str(), "beta gamma"), 1);
  EXPECT_EQ(check_file_for_token(f.c_str(), nullptr), 0);
  // The token is built from a printf format and its arguments, here "DELTA epsilon".
  EXPECT_NE(festrstr(f.c_str(), "%s %s", "DELTA", "epsilon"), nullptr);
  EXPECT_EQ(festrstr(f.c_str(), "%d", 12345), nullptr);
}

// A token cut by a block boundary must be found, and its anchor must be judged by the byte that
// really precedes it.
TEST(FileScan, TokenAcrossBlockBoundaries) {
  const std::string d = new_test_dir("blocks");
  std::string big(1 << 20, 'a');
  // Two letters a remain between this newline and NEEDLE, so the anchored search must fail. The
  // five x in front shift everything, which puts NEEDLE at offset 1048581.
  big[(1 << 20) - 3] = '\n';
  big += "NEEDLE here\n";  // starts 2 bytes after a 1 MiB block's end
  write_text(d + "big", std::string(5, 'x') + big);
  EXPECT_EQ(token_is_in_file((d + "big").c_str(), "\nNEEDLE"), 0);  // not at a line start
  write_text(d + "big2", std::string((1 << 20) - 3, 'y') + "\nNEEDLE here\n");
  EXPECT_EQ(token_is_in_file((d + "big2").c_str(), "\nNEEDLE"), 1);
  EXPECT_EQ(token_is_in_file((d + "big2").c_str(), "yNEEDLE"), 0);
  // A newline inside a token is an ordinary byte. The match runs from offset 1048571 to 1048576,
  // so only its last E lies in the second block.
  EXPECT_EQ(token_is_in_file((d + "big2").c_str(), "yy\nNEE"), 1);
}

TEST(FileScan, CountsAndFirstCharacter) {
  const std::string d = new_test_dir("counts");
  // Three lines of 3, 5 and 6 bytes, 14 in all. Only two end in a newline, so the line count is 2.
  write_text(d + "f", "ab\nabcd\nxyzxyz");
  EXPECT_EQ(count_n_line_in_file((d + "f").c_str()), 2);
  EXPECT_EQ(measure_longest_line_in_file((d + "f").c_str()), 7);  // last line + its end
  EXPECT_EQ(count_n_char_in_file((d + "f").c_str()), 14);
  EXPECT_EQ(file2size((d + "f").c_str()), 14);
  EXPECT_EQ(count_n_char_x_in_file((d + "f").c_str(), 'x'), 2);
  write_text(d + "w", "  \n\t >x");
  EXPECT_EQ(get_first_non_white_char((d + "w").c_str()), '>');
  write_text(d + "blank", " \n");
  // A file with nothing but white space gives EOF, while one that cannot be opened gives 0.
  EXPECT_EQ(get_first_non_white_char((d + "blank").c_str()), EOF);
  EXPECT_EQ(get_first_non_white_char((d + "missing").c_str()), 0);
}

// Words are counted by content, not by address: the two b strings are separate arrays. The result
// is sorted and ends with a null pointer.
TEST(FileScan, CountStrings) {
  char b[] = "b", a[] = "a", b2[] = "b";
  char *words[] = {b, a, b2};
  char **counted = count_strings(words, 3);
  ASSERT_NE(counted, nullptr);
  EXPECT_STREQ(counted[0], "a 1");
  EXPECT_STREQ(counted[1], "b 2");
  EXPECT_EQ(counted[2], nullptr);
  // Each string is a block of its own and goes before the array that points to it.
  for (char **c = counted; *c; c++) vfree(*c);
  vfree(counted);
  // No words still give an array, holding just the end mark, which has to be freed too.
  char **none = count_strings(nullptr, 0);
  EXPECT_EQ(none[0], nullptr);
  vfree(none);

  const std::string d = new_test_dir("words");
  write_text(d + "in", "zz\naa\nzz\n");
  // The return value is the name of the output file.
  EXPECT_EQ(std::string(count_strings_in_file((d + "in").c_str(), (d + "out").c_str())), d + "out");
  EXPECT_EQ(read_text(d + "out"), "aa 1\nzz 2\n");
}

TEST(FileScan, FileListsAreExpanded) {
  const std::string d = new_test_dir("flist");
  write_text(d + "l", "p\nq\n");
  // A first line with the bare tag marks a file as a list, so nested is expanded even though its
  // entry in the array has no tag.
  write_text(d + "nested", "FILE::\nr\nFILE::" + d + "l\n");
  write_text(d + "self", "FILE::\nFILE::" + d + "self\ns\n");
  char **list = declare_char(4, 200);
  strcpy(list[0], "x");
  strcpy(list[1], ("FILE::" + d + "l").c_str());
  strcpy(list[2], "y");
  strcpy(list[3], (d + "nested").c_str());
  int n = 4;
  // The returned array replaces the one passed in, and n grows from 4 to 7. The list l is reached
  // twice and p, q appear twice, so repeats are kept.
  list = list2expanded_flist(list, &n, "FILE::");
  EXPECT_EQ(as_vector(list, n), (std::vector<std::string>{"x", "p", "q", "y", "r", "p", "q"}));
  free_char(list, -1);

  // a list file that names itself is read once
  list = declare_char(1, 200);
  strcpy(list[0], (d + "self").c_str());
  n = 1;
  // Standard error is captured and dropped: the test does not depend on its wording.
  testing::internal::CaptureStderr();
  list = list2expanded_flist(list, &n, "FILE::");
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(as_vector(list, n), (std::vector<std::string>{"s"}));
  free_char(list, -1);
}

TEST(FileScan, FilteredCopies) {
  const std::string d = new_test_dir("filter");
  write_text(d + "f", "#c\nA-B\n!x\nC.D\n");
  EXPECT_EQ(read_text(remove_charset_from_file((d + "f").c_str(), "-.")), "#c\nAB\n!x\nCD\n");
  // Both calls return the name of a file with the result. The dash and the dot are still there, so
  // the first call left its input unchanged.
  EXPECT_EQ(read_text(strip_file_from_comments("#!", (d + "f").c_str())), "A-B\nC.D\n");
}

// Brackets and quotes in the text become blanks before matching: "kinase (human)" is read with two
// blanks before human and one after, so the expression with a single blank fails.
TEST(FileScan, PerlStrstr) {
  struct Case {
    const char *text, *re;
    int expected;
  } cases[] = {
      {"sp|P12345|KIN_HUMAN", "^sp\\|P\\d+", 1},
      {"kinase (human)", "kinase human", 0},
      {"kinase (human)", "kinase  human ", 1},  // brackets read as blanks
      {"it's", "it s", 1},
      {"abc", "(?i)ABC", 1},
      {"abc", "[", 0},  // a bad expression matches nothing
      {"abc", "x|b", 1},
  };
  for (const Case &c : cases) EXPECT_EQ(perl_strstr(c.text, c.re), c.expected) << c.text << " " << c.re;
  EXPECT_EQ(perl_strstr(nullptr, "a"), 0);
  EXPECT_EQ(perl_strstr("a", nullptr), 0);
  // A repeated group over 200000 characters can exhaust the stack of a recursive matcher. The call
  // must come back with no match.
  EXPECT_EQ(perl_strstr(std::string(200000, 'a').c_str(), "(a|b)*c"), 0);
}

TEST(FileScan, IntMatrixFilesAndBlockPatterns) {
  const std::string d = new_test_dir("matrix");
  int **m = declare_int(2, 3);
  m[0][0] = 1;
  m[0][2] = -7;
  m[1][1] = 12345;
  ASSERT_EQ(output_array_int((d + "m").c_str(), m), 1);
  // The row count comes first, then each row with its length and its values padded to five places.
  // Cells never assigned, such as m[0][1], are written as 0.
  EXPECT_EQ(read_text(d + "m"), "2\n3     1     0    -7 \n3     0 12345     0 \n\n");
  int **back = input_array_int((d + "m").c_str());
  ASSERT_NE(back, nullptr);
  for (int r = 0; r < 2; r++)
    for (int c = 0; c < 3; c++) EXPECT_EQ(back[r][c], m[r][c]);
  // The arrays read back carry their own sizes, 2 rows of 3 values.
  EXPECT_EQ(read_array_size(back, sizeof(int *)), 2);
  EXPECT_EQ(read_array_size(back[0], sizeof(int)), 3);
  free_int(back, -1);
  free_int(m, -1);

  // Words also end at a colon, a star or a comma, so the last line has four. The two blank lines
  // in a row part two blocks and do not make an empty one.
  write_text(d + "blocks", "a b c\nd:e\n\n  \nx*y,z w\n");
  int nb = 0;
  int **p = get_file_block_pattern((d + "blocks").c_str(), &nb, 0);
  ASSERT_EQ(nb, 2);
  // Element 0 is the number of lines in the block, and the words of each line follow: 2, then 3
  // and 2.
  EXPECT_EQ(p[0][0], 2);
  EXPECT_EQ(p[0][1], 3);
  EXPECT_EQ(p[0][2], 2);
  EXPECT_EQ(p[1][0], 1);
  EXPECT_EQ(p[1][1], 4);
  free_int(p, -1);
  // A last argument of 1 stops after the first block, while 0 above reads them all.
  p = get_file_block_pattern((d + "blocks").c_str(), &nb, 1);
  EXPECT_EQ(nb, 1);
  free_int(p, -1);
}
