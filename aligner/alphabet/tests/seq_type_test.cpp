/*
 * Exercises the residue typing of strings, string lists and sequence sets, along with the stored
 * type and mode words. The typing remembers its last result for the life of the process and lets
 * short strings follow it. Tests that depend on that memory therefore first type a long string to
 * set it, and the order of calls inside them matters. Cases that end the process run as death
 * tests in a child.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/memory.h"
#include "alphabet/seq_type.h"
#include "records/sequence.h"
#include "records/tests/test_util.h"

namespace {

// Copies the returned block into a std::string so that it can be released here and the tests need
// no clean-up.
std::string type_of(const char *s)
{
  char *t = get_string_type(s);
  std::string r = t;
  vfree(t);
  return r;
}

std::string array_type(std::vector<const char *> list)
{
  // The casts only fit the parameter type: the strings are literals, so the callee must not write
  // to them.
  char *t = get_array_type((int)list.size(), const_cast<char **>(list.data()));
  std::string r = t;
  vfree(t);
  return r;
}

const char kProtein[] = "MKVLAAGIVGLLLAWHEPSSFRCDEQNY";  // long enough to be typed alone

TEST(GetStringType, LongStrings)
{
  struct Case {
    std::string s;
    const char *type;
  } cases[] = {
      {"ACGTACGTACGTACGTACGT", "DNA"},
      {"ACGTACGTACGTACGTACGU", "RNA"},
      {"ACGTACGTACGTACGTACGE", "PROTEIN"},           // DNA share 95
      {std::string(199, 'A') + "X", "DNA"},          // share 99 (99.5 truncated)
      {std::string(24, 'N'), "DNA"},                 // IUPAC codes are nucleotides
      {std::string(20, 'R') + "--..", "DNA"},
      {kProtein, "PROTEIN"},
  };
  for (const Case &c : cases) EXPECT_EQ(type_of(c.s.c_str()), c.type) << c.s;
}

// The protein typed first fills the memory. If either UNKNOWN result replaced it, the final ACGT
// would not come back as PROTEIN.
TEST(GetStringType, EmptyAndGapOnlyStringsAreUnknownAndLeaveTheMemory)
{
  type_of(kProtein);
  EXPECT_EQ(type_of(""), "UNKNOWN");
  EXPECT_EQ(type_of("--~~.."), "UNKNOWN");
  EXPECT_EQ(type_of("ACGT"), "PROTEIN");  // still remembers the protein
}

TEST(GetStringType, ShortStringsFollowTheRememberedType)
{
  type_of("ACGTACGTACGTACGTACGTACGT");
  EXPECT_EQ(type_of("MKV"), "DNA");      // M, K and V are nucleotide codes
  EXPECT_EQ(type_of("LFP"), "PROTEIN");  // after which the memory says PROTEIN
  EXPECT_EQ(type_of("ACGT"), "PROTEIN");
}

TEST(GetStringTypeDeathTest, FirstShortStringOfAProcess)
{
  // A fresh process has nothing remembered: ACGT is judged alone.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The threadsafe style starts the binary anew instead of only forking, so nothing typed earlier
  // is inherited. The verdict travels back as the exit code: 3 for DNA, 4 for anything else.
  EXPECT_EXIT(std::exit(type_of("ACGT") == "DNA" ? 3 : 4), testing::ExitedWithCode(3), "");
}

TEST(GetArrayType, JoinsTheStrings)
{
  EXPECT_EQ(array_type({}), "UNKNOWN");
  EXPECT_EQ(array_type({"ACGTACGTAC", "GTACGTACGT"}), "DNA");
  EXPECT_EQ(array_type({"ACGTAC", "ACGUAC", "ACGTACGTAC"}), "RNA");
  // 20 of the 25 joined letters are nucleotides, a share of 80, although two of the three strings
  // are pure DNA.
  EXPECT_EQ(array_type({"ACGTACGTAC", "EEEEE", "ACGTACGTAC"}), "PROTEIN");
}

TEST(StoredWords, StoreRetrieveUnset)
{
  EXPECT_STREQ(store_seq_type("DNA"), "DNA");
  EXPECT_STREQ(retrieve_seq_type(), "DNA");
  EXPECT_STREQ(set_seq_type(ZV_GET, nullptr), "DNA");
  // Compares addresses, not text: both getters must hand out the same storage.
  EXPECT_EQ(set_seq_type(ZV_GET, nullptr), retrieve_seq_type());
  EXPECT_STREQ(unset_seq_type(), "");
  EXPECT_STREQ(set_mode(ZV_SET, "dpa"), "dpa");
  EXPECT_STREQ(retrieve_mode(), "dpa");
  EXPECT_STREQ(store_mode("regular"), "regular");
  EXPECT_STREQ(set_mode(ZV_UNSET, "ignored"), "");
  EXPECT_STREQ(retrieve_mode(), "");
}

TEST(StoredWordsDeathTest, NullWordsAndUnknownModes)
{
  EXPECT_EXIT(store_seq_type(nullptr), testing::ExitedWithCode(1), "sequence type unset");
  EXPECT_EXIT(store_mode(nullptr), testing::ExitedWithCode(1), "programme mode unset");
  EXPECT_EXIT(set_mode(7, "x"), testing::ExitedWithCode(1), "use SET, GET or UNSET");
}

TEST(SequenceType, Sets)
{
  Sequence *S = zvt::make_seq({{"a", "ACGTACGTAC"}, {"b", "ACGTACGTAC"}, {"c", "ACGT"}});
  EXPECT_STREQ(get_sequence_type(S)->type, "DNA");
  // The new text has the ten letters of the old, so it fits the row.
  strcpy(S->seq[0], "MKLVWWYYPP");
  strcpy(S->seq[1], "MKLVWWYYPP");
  EXPECT_STREQ(fast_get_sequence_type(S)->type, "DNA");  // already typed: kept
  EXPECT_STREQ(get_sequence_type(S)->type, "PROTEIN");   // recomputed
  free_sequence(S, -1);
  EXPECT_EQ(get_sequence_type(nullptr), nullptr);
  EXPECT_EQ(fast_get_sequence_type(nullptr), nullptr);
}

}  // namespace
