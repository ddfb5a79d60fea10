/*
 * Checks the text helpers: comparison, search, substitution, in-place edits, new strings, padding,
 * character tests and lists. Functions that may return another block get heap text from the
 * helpers below, and the test keeps and frees the returned pointer; functions that edit in place
 * get local arrays. Many cases pin down how null differs from an empty text, since the answer
 * changes from one function to the next.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/arrays.h"
#include "base/memory.h"
#include "base/strings.h"

namespace {
// Copies into a block of vcalloc, because a literal or a local array could not be resized or
// released by the function under test.
char *acc(const char *s) {
  char *p = static_cast<char *>(vcalloc(strlen(s) + 1, 1));
  strcpy(p, s);
  return p;
}
// Rows hold 40 bytes and the copy is unchecked, so texts are limited to 39 characters.
char **list_of(std::vector<const char *> v) {
  char **l = declare_char((int)v.size(), 40);
  for (size_t i = 0; i < v.size(); i++) strcpy(l[i], v[i]);
  return l;
}
// Frees the text after copying it, so a result can be checked in one expression. Null turns into a
// visible word to keep it distinct from an empty text.
std::string take(char *s) {
  std::string r = s ? s : "<null>";
  vfree(s);
  return r;
}
}  // namespace

TEST(Strings, NullAwareComparison) {
  EXPECT_EQ(vstrcmp(nullptr, nullptr), 0);
  // Null equals null but not the empty text.
  EXPECT_EQ(vstrcmp(nullptr, ""), 1);
  EXPECT_EQ(vstrcmp("a", "a"), 0);
  EXPECT_NE(vstrcmp("a", "b"), 0);
  EXPECT_EQ(vstrncmp("abc", "abd", 2), 0);
  const char *a = "b", *b = "a";
  EXPECT_GT(pstrcmp(&a, &b), 0);
}

TEST(Strings, Searches) {
  const char *s = "the -in option";
  EXPECT_EQ(vstrstr(s, "-in"), s + 4);
  EXPECT_EQ(vstrstr(nullptr, "x"), nullptr);
  EXPECT_EQ(lstrstr(s, "the"), s);
  // Here a match counts only at the very start of the text, unlike in vstrstr.
  EXPECT_EQ(lstrstr(s, "in"), nullptr);
  EXPECT_EQ(after_strstr(s, "-in"), s + 7);
  // The pattern is formatted first, so the search is for -in.
  EXPECT_EQ(estrstr(s, "-%s", "in"), s + 4);
  EXPECT_EQ(estrstr(nullptr, "x"), nullptr);
}

TEST(Strings, NameIsInList) {
  char **l = list_of({"a", "-interactive", "x", "b", "c", "x"});
  // The last match wins: x stands at 2 and 5, and shortening the list to 5 entries brings back 2.
  EXPECT_EQ(name_is_in_list("x", l, 6, -1), 5);
  EXPECT_EQ(name_is_in_list("x", l, 5, -1), 2);
  // A length of 3 compares only the first three characters, so -in finds -interactive; -1 asks for
  // the whole name.
  EXPECT_EQ(name_is_in_list("-in", l, 6, 3), 1);
  EXPECT_EQ(name_is_in_list("-in", l, 6, -1), -1);
  EXPECT_EQ(name_is_in_list(nullptr, l, 6, -1), -1);
  char **names = list_of({"c", "zz", "a"});
  // One index for each name, in the order of the names, with -1 for a name not found.
  int *idx = name_array2index_array(names, 3, l, 6);
  EXPECT_EQ(idx[0], 4);
  EXPECT_EQ(idx[1], -1);
  EXPECT_EQ(idx[2], 0);
  EXPECT_STREQ(check_list_for_dup(l, 6), "x");
  EXPECT_EQ(check_list_for_dup(names, 3), nullptr);
  vfree(idx);
  free_char(l, -1);
  free_char(names, -1);
}

TEST(Strings, Substitution) {
  // The number n limits the replacements, with 0 for no limit. The third case grows the text from
  // 3 to 12 characters, and the last shows that an empty pattern changes nothing.
  struct Case {
    const char *text, *pat, *rep;
    int n;
    const char *want;
  } cases[] = {
      {"a__b__c", "__", " ", 0, "a b c"},
      {"a__b__c", "__", " ", 1, "a b__c"},
      {"aaa", "a", "bbbb", 0, "bbbbbbbbbbbb"},
      {"xyz", "q", "r", 0, "xyz"},
      {"ab", "", "r", 0, "ab"},
  };
  for (const Case &c : cases) {
    char *s = substituteN(acc(c.text), c.pat, c.rep, c.n);
    EXPECT_STREQ(s, c.want);
    // The recorded block size must cover the text and its terminator, as later calls may rely on
    // it.
    EXPECT_GE(read_array_size(s, 1), (long)strlen(c.want) + 1);
    vfree(s);
  }
  EXPECT_EQ(substitute(nullptr, "a", "b"), nullptr);
  EXPECT_EQ(take(tild_substitute(acc("~/x"), "~", "/home")), "/home/x");
  // The tilde is replaced only at the start of the text.
  EXPECT_EQ(take(tild_substitute(acc("a~/x"), "~", "/home")), "a~/x");
  EXPECT_EQ(take(substitute_old(acc("aXa"), "X", "YY")), "aYYa");
}

TEST(Strings, InPlaceCharacterEdits) {
  char a[] = "banana";
  // A replacement of 0 deletes the character instead of ending the text there.
  EXPECT_STREQ(substitute_char(a, 'a', 0), "bnn");
  char b[] = "banana";
  EXPECT_STREQ(substitute_char(b, 'a', 'o'), "bonono");
  char c[] = "a-b.c";
  EXPECT_STREQ(substitute_char_set(c, "-.", '_'), "a_b_c");
  char d[] = "line1\nline2";
  EXPECT_STREQ(chomp(d), "line1");
  char e[] = "x\x01y\tz";
  char *l[1] = {e};
  // The control character becomes a space, but the tab is kept.
  clean_string(1, l);
  EXPECT_STREQ(e, "x y\tz");
  char f[] = "abc";
  EXPECT_STREQ(invert_string2(f), "cba");
  char g[] = "aBc";
  char *lg[1] = {g};
  string_array_upper(lg, 1);
  EXPECT_STREQ(g, "ABC");
  string_array_lower(lg, 1);
  EXPECT_STREQ(g, "abc");
}

TEST(Strings, NewStrings) {
  EXPECT_EQ(take(invert_string("abc")), "cba");
  EXPECT_EQ(take(string2inverted_string("ab")), "ba");
  EXPECT_EQ(take(generate_string(3, 'x')), "xxx");
  EXPECT_EQ(take(generate_null(2)), "--");
  EXPECT_EQ(take(generate_void(2)), "  ");
  // The numbers are a start and a length. A negative length gives an empty text, and one past the
  // end is cut to what is there.
  EXPECT_EQ(take(extract_char("abcdef", 2, 3)), "cde");
  EXPECT_EQ(take(extract_char("abcdef", 2, -1)), "");
  EXPECT_EQ(take(extract_char("abc", 1, 10)), "bc");
  // An empty text is duplicated as null, so callers cannot count on getting a block back.
  EXPECT_EQ(take(duplicate_string("")), "<null>");
  EXPECT_EQ(take(duplicate_string("ab")), "ab");
  EXPECT_EQ(take(vcat("a", nullptr)), "a");
  EXPECT_EQ(take(vcat(nullptr, nullptr)), "<null>");
  EXPECT_EQ(take(strcatf("n=", "%d%%", 5)), "n=5%");
  EXPECT_EQ(take(extract_suffixe("dir/file.tar.gz")), "file.tar");
  // The dot belongs to the folder, so it does not count as the start of a suffix.
  EXPECT_EQ(take(extract_suffixe("dir.d/file")), "file");
  EXPECT_EQ(take(extract_suffixe("file.fa")), "file");
  char *u = update_string(nullptr, "hello");
  // The longer text may need a new block, so the old pointer must be replaced by the returned one.
  u = update_string(u, "a much longer text");
  EXPECT_STREQ(u, "a much longer text");
  u = update_string(u, nullptr);
  EXPECT_STREQ(u, "");
  vfree(u);
  // The minus sign takes up one place.
  EXPECT_EQ(intlen(-120), 4);
  EXPECT_EQ(intlen(0), 1);
}

TEST(Strings, LinesAndWrapping) {
  char buf[100];
  const char *text = "l1\nl2\nl3";
  // Two lines of three bytes each are copied, and the returned offset 6 is where the next call
  // goes on.
  int off = get_string_line(0, 2, text, buf);
  EXPECT_STREQ(buf, "l1\nl2\n");
  EXPECT_EQ(off, 6);
  // Only one line is left of the five asked for: it is still delivered, with a newline added, and
  // -1 reports the end.
  EXPECT_EQ(get_string_line(off, 5, text, buf), -1);
  EXPECT_STREQ(buf, "l3\n");
  EXPECT_EQ(get_string_line(0, 0, text, buf), -1);
  EXPECT_STREQ(buf, "");
  char out[50] = {0};
  FILE *f = fmemopen(out, sizeof(out), "w");
  output_string_wrap(2, "abcde", f);
  fclose(f);
  EXPECT_STREQ(out, "ab\ncd\ne");
}

TEST(Strings, PaddingAndLengths) {
  char **l = list_of({"ab", "abcdef"});
  // Each text is brought to exactly 4 characters, so the short one is filled and the long one is
  // cut.
  pad_string_array(l, 2, 4, '.');
  EXPECT_STREQ(l[0], "ab..");
  EXPECT_STREQ(l[1], "abcd");
  strcpy(l[0], "ab");
  left_pad_string_array(l, 1, 4, ' ');
  EXPECT_STREQ(l[0], "  ab");
  EXPECT_EQ(return_maxlen(l, 2), 4);
  EXPECT_EQ(return_maxlen(l, 0), 0);
  strcpy(l[1], "x");
  EXPECT_EQ(return_minlen(l, 2), 1);
  int len = -1, count = -1;
  EXPECT_EQ(get_shortest_string(l, 2, &len, &count), 1);
  EXPECT_EQ(len, 1);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(get_shortest_string(l, 3, &len, &count), 0);
  const char *abc = "abcabc";
  // Only the first 3 characters are searched, so the later c at position 5 is not found.
  EXPECT_EQ(strnrchr(abc, 'c', 3), abc + 2);
  EXPECT_EQ(strnrchr("abc", 'c', 2), nullptr);
  free_char(l, -1);
}

TEST(Strings, CharacterTests) {
  EXPECT_TRUE(haslower("aB"));
  EXPECT_FALSE(hasupper("ab"));
  EXPECT_FALSE(hasupper(nullptr));
  EXPECT_TRUE(is_alpha_line("12a"));
  EXPECT_TRUE(is_alnum_line("--1"));
  // Dashes count as blank, and so does an empty text, but null does not.
  EXPECT_TRUE(isblanc(" -- "));
  EXPECT_TRUE(isblanc(""));
  EXPECT_FALSE(isblanc(nullptr));
  EXPECT_FALSE(isblanc("a"));
  EXPECT_TRUE(is_number("-1.5E+3"));
  EXPECT_TRUE(is_number(""));
  EXPECT_FALSE(is_number("1x"));
  // Each entry lists the letters allowed at its position, and * allows any letter.
  char s1[] = "A", s2[] = "*";
  char *motif[2] = {s1, s2};
  EXPECT_TRUE(match_motif("AZ", motif));
  EXPECT_FALSE(match_motif("BZ", motif));
  EXPECT_TRUE(match_motif("", motif));
  EXPECT_FALSE(match_motif("A", nullptr));
  EXPECT_EQ(satoi("12"), 12);
  EXPECT_EQ(satoi(nullptr), 0);
}

TEST(Strings, TokenLists) {
  int n = -1;
  char **t = get_list_of_tokens("a b,,c", nullptr, &n);
  EXPECT_EQ(n, 3);
  EXPECT_STREQ(t[2], "c");
  free_char(t, -1);
  // A text that opens with a bracket stays one token in spite of its comma and space.
  t = get_list_of_tokens("[1,2] x", nullptr, &n);
  EXPECT_EQ(n, 1);
  EXPECT_STREQ(t[0], "[1,2] x");
  free_char(t, -1);
  EXPECT_EQ(get_list_of_tokens("", nullptr, &n), nullptr);
  EXPECT_EQ(n, 0);
  char **l = string2list("a,b c");
  // Slot 0 holds the count as text and includes itself: three words give 4. An empty text closes
  // the list, which makes five slots.
  EXPECT_EQ(read_array_size(l, 8), 5);
  EXPECT_STREQ(l[0], "4");
  EXPECT_STREQ(l[1], "a");
  EXPECT_STREQ(l[3], "c");
  EXPECT_STREQ(l[4], "");
  free_char(l, -1);
  EXPECT_EQ(string2list(" ,"), nullptr);
  EXPECT_EQ(string2list(nullptr), nullptr);
  char **ab = list_of({"a", "b"});
  EXPECT_EQ(take(list2string(ab, 2)), "a b ");
  EXPECT_EQ(take(list2string(ab, 0)), "");
  EXPECT_EQ(take(list2string2(ab, 2, ";")), "a;b;");
  free_char(ab, -1);
}

TEST(Strings, PushAndRecycle) {
  char a[] = "a", b[] = "b", x[] = "x";
  // The array comes from vcalloc so that it can grow; its entries are local texts, so only the
  // array itself is freed.
  char **p = static_cast<char **>(vcalloc(2, sizeof(char *)));
  p[0] = a;
  p[1] = b;
  int count = 2;
  p = push_string(x, p, &count, 1);
  ASSERT_EQ(count, 3);
  EXPECT_STREQ(p[0], "a");
  EXPECT_STREQ(p[1], "x");
  EXPECT_STREQ(p[2], "b");
  // Position 3 equals the count and lies outside the list, so nothing is inserted.
  EXPECT_EQ(push_string(x, p, &count, 3), p);
  EXPECT_EQ(count, 3);
  // The entries move one place to the left and the first goes to the end: a, x, b becomes x, b, a.
  recycle(p, 3, 1);
  EXPECT_STREQ(p[0], "x");
  EXPECT_STREQ(p[2], "a");
  vfree(p);
}

TEST(Strings, MergeListGroupsOptionValues) {
  // The values of both -in options are gathered at its first place. -5 stays among them as a
  // value, while a lone dash starts a group of its own.
  char **w = list_of({"prog", "seq.fa", "-in", "a", "-x", "1", "-in", "b", "-5", "-", "z"});
  int count = 11;
  char **m = merge_list(w, &count);
  std::vector<std::string> got(m, m + count);
  EXPECT_EQ(got, (std::vector<std::string>{"prog", "seq.fa", "-in", "a", "b", "-5", "-x", "1", "-", "z"}));
  free_char(m, -1);
}
