/*
 * Runs translate_dna_codon over a table of codons, stop characters and expected letters, covering
 * case taken from the first character alone, 'u' for 't', N in the third position, gaps, short
 * strings and characters after the third.
 */
#include "formats/alphabet/dna_codons.h"

#include <gtest/gtest.h>

TEST(DnaCodons, StandardCodeWithItsAdditions) {
  const struct {
    const char *codon;
    char stop, aa;
  } cases[] = {
      {"atg", 'o', 'm'}, {"ATG", 'o', 'M'}, {"Atg", 'o', 'M'}, {"aTG", 'o', 'm'},
      {"uuu", 'o', 'f'}, {"UGG", 'o', 'W'}, {"tgg", 'o', 'w'},
      {"taa", 'o', 'o'}, {"TAG", 'x', 'X'}, {"tga", 'z', 'z'},
      {"gcn", 'o', 'a'}, {"ctn", 'o', 'l'}, {"cgn", 'o', 'r'}, {"aan", 'o', 'x'}, {"nca", 'o', 'x'},
      {"---", 'o', '-'}, {"a-c", 'o', 'x'}, {"atgccc", 'o', 'm'},
      {"", 'o', 'n'}, {"a", 'o', 'x'}, {"at", 'o', 'x'},
      {"aga", 'o', 'r'}, {"agc", 'o', 's'}, {"ata", 'o', 'i'}, {"cag", 'o', 'q'},
  };
  for (const auto &c : cases) EXPECT_EQ(translate_dna_codon(c.codon, c.stop), c.aa) << c.codon;
}
