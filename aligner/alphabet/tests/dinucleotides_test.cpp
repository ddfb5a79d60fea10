// Dinucleotide extension and its inverse, on strings, sets and alignments.
#include "alphabet/dinucleotides.h"

#include <gtest/gtest.h>

#include <string>

#include "records/alignment.h"
#include "records/sequence.h"
#include "records/tests/test_util.h"

namespace {

std::string extended(std::string s) { return extend_seq(&s[0]); }
std::string restored(std::string s) { return unextend_seq(&s[0]); }

TEST(Dinucleotides, ExtendsAndRestores) {
  const struct {
    const char *plain, *extended, *restored;
  } cases[] = {
      {"acgt", "elrt", "acgt"},
      {"AcGu", "ElRu", "AcGu"},
      {"a-c", "e-c", "a-c"},
      {"anc", "axc", "anc"},
      {"ttttaaaa", "yyysddda", "ttttaaaa"},
      {"gx", "gx", "gx"},          // g followed by x stays g
      {"Xa", "Xa", "Na"},          // X gives x, which reads back as n
      {"qa", "ja", "ja"},          // a letter outside the code
      {"a", "a", "a"},             // fewer than two residues: unchanged
      {"--a--", "--a--", "--a--"},
      {"", "", ""},
      {"c.g~t", "l.r~t", "c.g~t"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(extended(c.plain), c.extended) << c.plain;
    EXPECT_EQ(restored(extended(c.plain)), c.restored) << c.plain;
  }
}

TEST(Dinucleotides, EveryPairHasItsLetter) {
  const char kN[] = "ACGT";
  std::string letters;
  for (int i = 0; i < 16; i++) {
    std::string s = {kN[i / 4], kN[i % 4]};
    std::string e = extended(s);
    letters += e[0];
    EXPECT_EQ(restored(e), s);
  }
  EXPECT_EQ(letters, "DEFHIKLMNPQRSVWY");
}

TEST(Dinucleotides, WholeSetsAndAlignments) {
  Sequence *S = zvt::make_seq({{"a", "acgt"}, {"b", "ttga"}});
  Alignment *A = zvt::make_aln({{"a", "ac-gt"}, {"b", "tt-ga"}});
  EXPECT_EQ(extend_seqaln(S, A), 1);  // the set is worked, the alignment not
  EXPECT_STREQ(S->seq[0], "elrt");
  EXPECT_STREQ(S->seq[1], "ywna");
  EXPECT_STREQ(A->seq_al[0], "ac-gt");
  EXPECT_EQ(extend_seqaln(nullptr, A), 1);
  EXPECT_STREQ(A->seq_al[0], "el-rt");
  EXPECT_EQ(unextend_seqaln(nullptr, A), 1);
  EXPECT_EQ(unextend_seqaln(S, nullptr), 1);
  EXPECT_STREQ(A->seq_al[1], "tt-ga");
  EXPECT_STREQ(S->seq[1], "ttga");
  EXPECT_EQ(extend_seqaln(nullptr, nullptr), 0);
  EXPECT_EQ(unextend_seqaln(nullptr, nullptr), 0);
  free_aln(A);
  free_sequence(S, -1);
}

}  // namespace
