/*
 * Checks the text scanner and the helpers that find a marker or a named parameter and scan what
 * follows it. The scanner has rules of its own, unlike those of the standard sscanf, and the cases
 * pin them down: text before a number is skipped, too large values are clamped, and words are cut
 * to a fixed length.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "base/param_strings.h"

static int scan(const char *input, const char *format, ...)
{
  va_list ap;
  va_start(ap, format);
  int n = my_vsscanf(input, format, ap);
  va_end(ap);
  return n;
}

TEST(Scanner, Integers)
{
  int a = 0, b = 0;
  // The scanner skips "a", reads 12, then skips "b" and reads -7.
  EXPECT_EQ(scan("a12b-7", "%d %d", &a, &b), 2);
  EXPECT_EQ(a, 12);
  EXPECT_EQ(b, -7);
  EXPECT_EQ(scan("1 2", "%*d %d", &a), 1);
  EXPECT_EQ(a, 2);
  a = 5;
  EXPECT_EQ(scan("abc", "%d", &a), 0);  // input ends before a number
  EXPECT_EQ(a, 5);
  EXPECT_EQ(scan("99999999999999999999999", "%d", &a), 1);
  EXPECT_EQ(a, 2147483647);
  EXPECT_EQ(scan("-99999999999999999999999", "%d", &a), 1);
  // The lower limit is symmetric with the upper one, so it is one above the smallest int.
  EXPECT_EQ(a, -2147483647);
  short s = 0;
  int64_t l = 0;
  EXPECT_EQ(scan("x70000 y-5000000000", "%hd %ld", &s, &l), 2);
  // A short keeps only the low 16 bits: 70000 - 65536 = 4464.
  EXPECT_EQ(s, (short)70000);
  EXPECT_EQ(l, -5000000000LL);
  unsigned u = 0, x = 0;
  EXPECT_EQ(scan("-+007 0x1Fa", "%u %x", &u, &x), 2);
  EXPECT_EQ(u, 7u);
  EXPECT_EQ(x, 31u);
  EXPECT_EQ(scan("0x00ff", "%x", &x), 1);  // lower-case letter ends the number
  EXPECT_EQ(x, 0u);
}

TEST(Scanner, Reals)
{
  double d = 0;
  float f = 0;
  // Here %f stores a double and %hf a float, so a float passed for %f would be overrun.
  EXPECT_EQ(scan("val=2.5 ; -1e2", "%f %hf", &d, &f), 2);
  EXPECT_EQ(d, 2.5);
  EXPECT_EQ(f, -100.0f);
  EXPECT_EQ(scan("  0.125", "%lf", &d), 1);
  EXPECT_EQ(d, 0.125);
}

TEST(Scanner, WordsAndCharacters)
{
  char w[ZV_SCAN_WORD_MAX + 1], c = 'z';
  int n = 0;
  EXPECT_EQ(scan("  abcdef 12", "%3s %d", w, &n), 2);
  EXPECT_STREQ(w, "abc");
  EXPECT_EQ(n, 12);
  // An empty word still counts as a conversion, so the return value does not show that input was
  // there; %c at the end likewise counts and stores a null character.
  EXPECT_EQ(scan("", "%s", w), 1);
  EXPECT_STREQ(w, "");
  EXPECT_EQ(scan("xy", "%c%c%c", &c, &c, &c), 3);
  EXPECT_EQ(c, '\0');
  std::string longword(1000, 'q');
  EXPECT_EQ(scan((longword + " 4").c_str(), "%s %d", w, &n), 2);
  EXPECT_EQ(strlen(w), (size_t)ZV_SCAN_WORD_MAX);
  EXPECT_EQ(n, 4);  // the whole word was passed over
}

TEST(Scanner, MarkersAndParameters)
{
  int v = 0;
  char w[ZV_SCAN_WORD_MAX + 1];
  EXPECT_EQ(strscanf("size: 40 len: 7", "len:", "%d", &v), 1);
  EXPECT_EQ(v, 7);
  EXPECT_EQ(strscanf("size: 40", "len:", "%d", &v), 0);
  EXPECT_EQ(strscanf(nullptr, "len:", "%d", &v), 0);

  struct Case { const char *params, *key, *def; int want; };
  // The value follows the key; a missing or null key makes the default be scanned instead. The
  // closing underscore keeps "_T_" from matching "_T3_".
  const Case cases[] = {
      {"_MODE_predict__NPOS_2", "_NPOS_", "0", 2},
      {"_T_5__T3_7", "_T3_", "0", 7},
      {"_T_5__T3_7", "_T_", "0", 5},
      {"_T_5__T3_7", "_Q_", "9", 9},
      {"_T_5", nullptr, "3", 3},
  };
  for (const Case &c : cases) {
    v = -1;
    EXPECT_EQ(strget_param(c.params, c.key, c.def, "%d", &v), 1) << c.key;
    EXPECT_EQ(v, c.want) << c.params << " " << (c.key ? c.key : "null");
  }
  EXPECT_EQ(strget_param(nullptr, "_T_", "3", "%d", &v), 0);
  EXPECT_EQ(strget_param("_MODE_predict__NPOS_2", "_MODE_", "x", "%s", w), 1);
  EXPECT_STREQ(w, "predict");
  // A plain %s stops at an underscore, as in the case above, while "%s_" reads on through them.
  EXPECT_EQ(strget_param("_MODE_abc_X_1", "_MODE_", "x", "%s_", w), 1);
  EXPECT_STREQ(w, "abc_X_1");
  double d = 0;
  EXPECT_EQ(strget_param("_THR_0.75", "_THR_", "1", "%f", &d), 1);
  EXPECT_EQ(d, 0.75);
}

TEST(Scanner, NumberReaders)
{
  char *end;
  EXPECT_EQ(strtou("00ffx", 16, &end), 0u);
  EXPECT_EQ(strtou("1F", 16, &end), 31u);
  EXPECT_EQ(*end, '\0');
  EXPECT_EQ(strtoi("-42z", 10, &end), -42);
  EXPECT_EQ(*end, 'z');
  EXPECT_EQ(strtoi("101", 2, nullptr), 5);
  EXPECT_TRUE(my_isnumber('7', 8));
  EXPECT_FALSE(my_isnumber('8', 8));
  EXPECT_TRUE(my_isnumber('F', 16));
  EXPECT_FALSE(my_isnumber('f', 16));
  // Lower-case letters convert here although my_isnumber refuses them, and a character that is no
  // digit comes back as its own code.
  EXPECT_EQ(tonumber('b'), 11);
  EXPECT_EQ(tonumber('9'), 9);
  EXPECT_EQ(tonumber('%'), '%');
  const char *t = "abc;d";
  EXPECT_EQ(strscn(t, ";,"), t + 3);
  EXPECT_EQ(strscn(t, "!"), nullptr);
}
