/*
 * Checks the case conversions, the two comparisons and the address reader, with null and empty
 * texts among the cases.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/text_case.h"

TEST(TextCase, InPlaceConversion) {
  char s[] = "BLOSUM62MT";
  EXPECT_EQ(lower_string(s), s);
  EXPECT_STREQ(s, "blosum62mt");
  EXPECT_STREQ(upper_string(s), "BLOSUM62MT");
  char e[] = "";
  EXPECT_STREQ(lower_string(e), "");
}

TEST(TextCase, Comparisons) {
  // The last two columns differ when a is a mere beginning of b, as with blosum, or when both are
  // null.
  struct Case {
    const char *a, *b;
    int strim, prefix;
  } cases[] = {
      {"Blosum62mt", "BLOSUM62MT", 1, 1}, {"blosum", "blosum62mt", 0, 1}, {"blosum62mt", "BLOSUM", 0, 0},
      {"", "anything", 0, 1},             {"", "", 1, 1},                 {nullptr, nullptr, 0, 1},
      {nullptr, "x", 0, 0},               {"x", nullptr, 0, 0},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(strim(c.a, c.b), c.strim) << (c.a ? c.a : "null") << " " << (c.b ? c.b : "null");
    EXPECT_EQ(case_insensitive_strcmp(c.a, c.b), c.prefix) << (c.a ? c.a : "null") << " " << (c.b ? c.b : "null");
  }
}

TEST(TextCase, AddressTexts) {
  int x = 0;
  // The address is written as a decimal number and must come back as the same pointer.
  std::string t = std::to_string(reinterpret_cast<long>(&x));
  EXPECT_EQ(atop(t.c_str()), &x);
  EXPECT_EQ(atop(nullptr), nullptr);
}
