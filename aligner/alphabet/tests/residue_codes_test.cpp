/*
 * Checks the small conversions between residues, codons, symbol sets and sequence names. Most
 * calls are independent, but decode_name keeps a table between calls, so its test frees that table
 * at the start and runs through a fixed order of coding, decoding, listing and freeing. Results
 * that are allocated are released by the test, and fatal messages are checked in a child process.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "records/tests/test_util.h"
#include "base/arrays.h"
#include "base/memory.h"
#include "alphabet/name_codes.h"
#include "alphabet/residue_codes.h"
#include "records/sequence.h"

namespace {

// A null scale gives the doolittle value, and residues are accepted in either case.
TEST(Aa2Property, Scales)
{
  EXPECT_DOUBLE_EQ(aa2property('I', nullptr), 4.5);
  EXPECT_DOUBLE_EQ(aa2property('i', "doolittle"), 4.5);
  EXPECT_DOUBLE_EQ(aa2property('R', "doolittle"), -4.5);
  EXPECT_DOUBLE_EQ(aa2property('a', "volume"), 0.915);
  EXPECT_DOUBLE_EQ(aa2property('W', "volume"), 2.37);
}

TEST(Aa2PropertyDeathTest, UnknownResidueOrScale)
{
  EXPECT_EXIT(aa2property('B', nullptr), testing::ExitedWithCode(1),
              "ERROR: B is not an amino acid \\[FATAL::aa2hydropathy::ZORVAK\\]");
  EXPECT_EXIT(aa2property('A', "charge"), testing::ExitedWithCode(1),
              "ERROR: charge is an unknown mode \\[FATAL::aa2hydropathy::ZORVAK\\]");
  EXPECT_EXIT(oneletaa2threeletaa('J'), testing::ExitedWithCode(1), "J is not an amino acid");
}

TEST(OneLetAa2ThreeLetAa, Codes)
{
  EXPECT_STREQ(oneletaa2threeletaa('a'), "ALA");
  EXPECT_STREQ(oneletaa2threeletaa('W'), "TRP");
  EXPECT_STREQ(oneletaa2threeletaa('y'), "TYR");
}

// With 1 as the second argument the codon is fixed. Characters that are not residues are spelled
// out three times: '7' gives 777, and the character of value 3 gives 333. Both gap signs give
// three dashes.
TEST(BackTranslate, FixedCodons)
{
  struct Case {
    char aa;
    const char *codon;
  } cases[] = {{'A', "gca"}, {'-', "---"}, {'.', "---"}, {'X', "nnn"}, {'7', "777"},
               {3, "333"},   {'l', "cta"}, {'W', "tgg"}, {'m', "atg"}, {'Y', "tac"}};
  for (const Case &c : cases) EXPECT_STREQ(back_translate_dna_codon(c.aa, 1), c.codon) << c.aa;
}

TEST(BackTranslate, RandomCodonsCodeForTheResidue)
{
  const char *leucine[] = {"cta", "ctg", "ctc", "ctt", "tta", "ttg"};
  // With 0 the codon is drawn at random, so fifty draws check that each lies among the six for
  // leucine. Methionine has a single codon and cannot vary.
  for (int i = 0; i < 50; i++) {
    std::string c = back_translate_dna_codon('L', 0);
    bool known = false;
    for (const char *l : leucine) known = known || c == l;
    EXPECT_TRUE(known) << c;
    EXPECT_STREQ(back_translate_dna_codon('M', 0), "atg");
  }
  // A null buffer makes the call allocate the result, to be released with vfree.
  char *dna = back_translate_dna_seq("AC-W", nullptr, 1);
  EXPECT_STREQ(dna, "gcatgc---tgg");
  vfree(dna);
}

TEST(MakeSymbols, Sets)
{
  struct Case {
    const char *name;
    int n;
    const char *first, *last;
  } cases[] = {{"3d_ali", 4, "gih", "#l"}, {"all", 53, "aa", "--"}, {"set1", 4, "ilvmfywhktcagH", "#l"},
               {"set2", 5, "gsacT", "#l"},  {"any", 1, "*x", "*x"}};
  for (const Case &c : cases) {
    // The start value of -1 shows that the call really sets the count.
    int n = -1;
    char **s = make_symbols(c.name, &n);
    EXPECT_EQ(n, c.n) << c.name;
    EXPECT_STREQ(s[0], c.first);
    EXPECT_STREQ(s[n - 1], c.last);
    free_char(s, -1);
  }
  // An unknown name leaves the count as it was but still returns an array, with an empty first
  // symbol, that has to be freed.
  int n = 42;
  char **s = make_symbols("nothing", &n);
  EXPECT_EQ(n, 42);
  EXPECT_STREQ(s[0], "");
  free_char(s, -1);
}

TEST(DecodeName, CodesDecodesAndWritesTheTable)
{
  // Clears names that earlier code in the process may have left, since the endings _1 and _2
  // checked below need an empty table.
  decode_name(nullptr, ZV_CODE_FREE);
  EXPECT_EQ(decode_name(nullptr, ZV_CODELIST), nullptr);  // empty table: no file
  EXPECT_STREQ(decode_name("plain", ZV_DECODE), "plain");  // no table yet
  EXPECT_EQ(decode_name(nullptr, ZV_CODE), nullptr);
  std::string a = decode_name("seq|one", ZV_CODE);
  std::string b = decode_name("seq two", ZV_CODE);
  // Coding a known name again returns its first code and uses up no number, which is why the
  // second name ends in _2.
  EXPECT_EQ(decode_name("seq|one", ZV_CODE), a);
  EXPECT_NE(a, b);
  EXPECT_EQ(a.rfind("ZVTAG_", 0), 0u);
  EXPECT_EQ(a.substr(a.size() - 2), "_1");
  EXPECT_EQ(b.substr(b.size() - 2), "_2");
  EXPECT_STREQ(decode_name(b.c_str(), ZV_DECODE), "seq two");
  EXPECT_STREQ(decode_name("unrelated", ZV_DECODE), "unrelated");

  // The call writes the table to a file and returns its path; removing the file is left to the
  // caller.
  char *file = decode_name(nullptr, ZV_CODELIST);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(zvt::slurp(file), "#CODE: seq|one <=> " + a + "\n#CODE: seq two <=> " + b + "\n");
  remove(file);

  EXPECT_EQ(decode_name(nullptr, ZV_CODE_FREE), nullptr);
  // With the table freed, the old code is unknown and comes back unchanged.
  EXPECT_STREQ(decode_name(a.c_str(), ZV_DECODE), a.c_str());
  EXPECT_EXIT(decode_name("x", 4), testing::ExitedWithCode(1), "Unknown Mode for Decode_name");
}

TEST(TransformSequence, DnaAndRna)
{
  Sequence *S = zvt::make_seq({{"a", "ACGTacgt"}});
  // The conversion checks the type field, so it is set by hand here, and changing it to PROTEIN
  // below makes both directions refuse.
  strcpy(S->type, "DNA");
  transform_sequence(S, "dna2rna");
  EXPECT_STREQ(S->seq[0], "ACGUacgu");
  transform_sequence(S, "rna2dna");
  EXPECT_STREQ(S->seq[0], "ACGTacgt");
  strcpy(S->type, "PROTEIN");
  EXPECT_EXIT(transform_sequence(S, "dna2rna"), testing::ExitedWithCode(1),
              "Sequences should be \\*DNA\\* type \\(type=PROTEIN\\) \\[FATAL:ZORVAK\\]");
  EXPECT_EXIT(transform_sequence(S, "rna2dna"), testing::ExitedWithCode(1),
              "Sequences should be \\*RNA\\* type \\[FATAL:ZORVAK\\]");
  EXPECT_EXIT(transform_sequence(S, "flip"), testing::ExitedWithCode(1),
              "Unknown -transform mode: flip \\[FATAL:ZORVAK\\]");
  // The fatal calls ended only their child processes, so S still exists here and must be freed.
  free_sequence(S, -1);
}

}  // namespace
