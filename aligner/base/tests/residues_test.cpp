/*
 * Checks the residue helpers on short literal sequences with results worked out by hand. Functions
 * that edit in place get local char arrays, since writing to a string literal is undefined. The
 * alphabet is a heap array that the test hands back to be extended and finally frees.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/memory.h"
#include "base/residues.h"

TEST(Residues, ClassTests) {
  // One character can pass several tests: u counts as both DNA and RNA, while X and Z pass none.
  struct Case {
    char c;
    int gap, dna, rna, aa;
  } cases[] = {
      {'~', 1, 0, 0, 0}, {'\0', 1, 0, 0, 0}, {'A', 0, 1, 0, 1}, {'n', 0, 1, 0, 1}, {'R', 0, 1, 0, 1},
      {'u', 0, 1, 1, 0}, {'-', 1, 0, 0, 0},  {'X', 0, 0, 0, 0}, {'B', 0, 1, 0, 0}, {'Z', 0, 0, 0, 0},
      {'*', 1, 0, 0, 0},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(is_gap(c.c), c.gap) << (int)c.c;
    EXPECT_EQ(is_dna(c.c), c.dna) << c.c;
    EXPECT_EQ(is_rna(c.c), c.rna) << c.c;
    EXPECT_EQ(is_aa(c.c), c.aa) << c.c;
  }
  EXPECT_TRUE(is_in_set('\0', "abc"));
  EXPECT_TRUE(array_is_in_set("", "x"));
  EXPECT_FALSE(array_is_in_set("ab", "a"));
}

TEST(Residues, Counting) {
  EXPECT_EQ(count_n_res_in_array("A-c.d", 0), 3);
  EXPECT_EQ(count_n_res_in_array("A-c.d", 2), 1);
  // A length past the end stops at the terminator.
  EXPECT_EQ(count_n_res_in_array("A-c.d", 99), 3);
  EXPECT_EQ(count_n_gap_in_array("A-c.d", -1), 2);
  EXPECT_EQ(count_n_symbol_in_array("AAB", "A", 0), 2);
  EXPECT_EQ(seq2res_len("A-C~"), 2);
  EXPECT_EQ(seq2len("A-C", nullptr, nullptr), 0);
  EXPECT_EQ(seq2len("A-CX", "X", "-ACX"), 1);
  EXPECT_EQ(get_distance2char("abc-d", "-"), 3);
  EXPECT_EQ(get_distance2char("abc", "-"), 3);
  // The shared gap column is left out: 2 of 3 columns agree, and 200 / 3 is cut to 66.
  EXPECT_EQ(get_string_sim("AC-D", "AG-D", "-"), 66);
  EXPECT_EQ(get_string_sim("AC", "ACD", "-"), 0);
  EXPECT_TRUE(is_gop(1, "AB-"));
  EXPECT_FALSE(is_gop(0, "A-"));
}

TEST(Residues, RemovingCharacters) {
  char a[] = "-A.G~#*C";
  EXPECT_STREQ(ungap(a), "AGC");
  char b[] = "a b-c_1";
  EXPECT_STREQ(remove_charset(b, "!alnum"), "abc1");
  char c[] = "abcabc";
  EXPECT_STREQ(remove_charset(c, "b"), "acac");
  char d[] = "a-b";
  EXPECT_STREQ(remove_charset(d, nullptr), "a-b");
  char e[] = "--A-G--";
  EXPECT_STREQ(mark_internal_gaps(e, 'x'), "--AxG--");
  char r1[] = "a-b", r2[] = ".c";
  char *rows[2] = {r1, r2};
  ungap_array(rows, 2);
  EXPECT_STREQ(r1, "ab");
  EXPECT_STREQ(r2, "c");
}

TEST(Residues, Alphabet) {
  char *alpha = get_alphabet("AGA-T", nullptr);
  EXPECT_EQ(alpha[0], 3);
  EXPECT_EQ(std::string(alpha + 1), "AGT");
  // G is already known, so only C is appended and the count in slot 0 goes from 3 to 4.
  get_alphabet("GC", alpha);
  EXPECT_EQ(alpha[0], 4);
  EXPECT_EQ(std::string(alpha + 1), "AGTC");
  EXPECT_EQ(read_array_size(alpha, 1), 200);
  vfree(alpha);
}

TEST(Residues, Conversion) {
  char r1[] = "ab#", r2[] = "#x";
  char *rules[2] = {r1, r2};
  // Each rule ends with its result. The first rule catches a, and its final # keeps the letter;
  // the leading # of the second takes whatever is left, so z becomes x.
  EXPECT_EQ(convert('a', 2, rules), 'a');
  EXPECT_EQ(convert('z', 2, rules), 'x');
  EXPECT_EQ(convert('z', 1, rules), 'z');
  EXPECT_EQ(convert2('z', "ab#"), (char)255);
  EXPECT_EQ(convert2('b', "abQ"), 'Q');
  char s[] = "azb";
  EXPECT_STREQ(string_convert(s, 2, rules), "axb");
  char n[] = "09a~";
  char2number(n);
  EXPECT_EQ(n[0], 0);
  EXPECT_EQ(n[1], 9);
  EXPECT_EQ(n[2], 'a');
  EXPECT_EQ(n[3], 127);
}

TEST(Residues, Overlap) {
  char a[] = "xabcy", b[] = "zabcw";
  EXPECT_EQ(str_overlap(a, b, '-'), 3);
  EXPECT_STREQ(a, "-abc-");
  EXPECT_STREQ(b, "-abc-");
  char c[] = "ab", d[] = "cd";
  // Texts with nothing in common give -1, which sets them apart from the 0 of identical texts.
  EXPECT_EQ(str_overlap(c, d, '.'), -1);
  EXPECT_STREQ(c, "..");
  char e[] = "same", f[] = "same";
  EXPECT_EQ(str_overlap(e, f, '.'), 0);
  EXPECT_STREQ(e, "same");
}
