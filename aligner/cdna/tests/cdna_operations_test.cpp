// cDNA frame cleaning, spliced translation, simulated mutation and the
// replacement codons it draws.
#include "cdna/cdna_operations.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "alphabet/dna_codons.h"
#include "pairwise/add_random.h"
#include "records/alignment.h"
#include "base/memory.h"
#include "records/sequence.h"
#include "records/tests/test_util.h"

namespace {

using zvt::make_aln;
using zvt::rows_of;
using Strings = std::vector<std::string>;

TEST(CleanCdnaAln, CompleteCodonsStay) {
  Alignment *A = make_aln({{"a", "atgaaacccggg"}, {"b", "atggaacctggc"}});
  EXPECT_EQ(clean_cdna_aln(A), A);
  EXPECT_EQ(rows_of(A), Strings({"atgaaacccggg", "atggaacctggc"}));
  free_aln(A);
}

TEST(CleanCdnaAln, GappedCodonsAndFrameBreaksAreMasked) {
  // Ten columns hold three codons and one frame-breaking column, which the
  // decoding puts last; the gapped codon of b is masked.
  Alignment *A = make_aln({{"a", "atgcaaaccc"}, {"b", "atg-aaaccc"}});
  clean_cdna_aln(A);
  EXPECT_EQ(rows_of(A), Strings({"atgcaaacc.", "atg~..acc."}));
  free_aln(A);
  A = make_aln({{"a", "atg---aaa"}, {"b", "atgcccaaa"}});
  clean_cdna_aln(A);
  EXPECT_EQ(rows_of(A), Strings({"atg~~~aaa", "atgcccaaa"}));
  free_aln(A);
}

TEST(TranslateSpliceDnaAln, IntronBetweenCodingStretches) {
  // Two rows, so that the columns score their codons; the intron body has a
  // stop codon in each frame.
  const char *row = "ATGGCCAAACCCgttaactaactaaagCCCAAACCCTAA";
  Alignment *A = make_aln({{"a", row}, {"b", row}});
  Alignment *T = translate_splice_dna_aln(A, nullptr);
  ASSERT_NE(T, A);
  EXPECT_STREQ(A->seq_al[0], "auggccaaacccguuaacuaacuaaagcccaaacccuaa");  // lower case, t read as u
  // Codon starts carry their amino acid, the splice sites '-', the body '.'.
  // The second column takes the state the third came from, unscored, and the
  // last column the best state: here both are splice states.
  EXPECT_STREQ(T->seq_al[0], ".-.A..K..P..--...........--P..K..P....-");
  EXPECT_STREQ(T->seq_al[1], T->seq_al[0]);
  free_aln(T);
  free_aln(A);
}

class MutateCdnaAln : public testing::Test {
 protected:
  void set(int neutral, int random_sub, int random_del, int aa_del, int aa_sub) {
    setenv("NEUTRAL_SUBSTITUTION", std::to_string(neutral).c_str(), 1);
    setenv("RANDOM_SUBSTITUTION", std::to_string(random_sub).c_str(), 1);
    setenv("RANDOM_DELETION", std::to_string(random_del).c_str(), 1);
    setenv("AMINO_ACID_DELETION", std::to_string(aa_del).c_str(), 1);
    setenv("AMINO_ACID_SUBSTITUTION", std::to_string(aa_sub).c_str(), 1);
  }
  void TearDown() override {
    for (const char *v : {"NEUTRAL_SUBSTITUTION", "RANDOM_SUBSTITUTION", "RANDOM_DELETION", "AMINO_ACID_DELETION",
                          "AMINO_ACID_SUBSTITUTION"})
      unsetenv(v);
    free_sequence(free_aln(A), -1);
  }
  Alignment *mutate(const Strings &rows) {
    zvt::Rows r;
    for (size_t i = 0; i < rows.size(); i++) r.push_back({"s" + std::to_string(i), rows[i]});
    A = make_aln(r);
    mutate_cdna_aln(A);
    return A;
  }
  static std::string protein(const std::string &dna) {
    char *p = translate_dna_seq(dna.c_str(), 1, '*', nullptr);
    std::string s = p;
    vfree(p);
    return s;
  }
  Alignment *A = nullptr;
};

const Strings kCdna = {"atggcaaaagaacgtctgtggtgcaaa", "atggcg---gagcgcttgtggtgtaag"};

TEST_F(MutateCdnaAln, NothingSetNothingChanges) {
  set(0, 0, 0, 0, 0);
  mutate(kCdna);
  EXPECT_EQ(rows_of(A), kCdna);
  ASSERT_NE(A->S, nullptr);
  EXPECT_STREQ(A->S->seq[1], "atggcggagcgcttgtggtgtaag");
  EXPECT_EQ(A->S->len[1], 24);
}

TEST_F(MutateCdnaAln, NeutralSubstitutionsKeepTheProtein) {
  set(20, 0, 0, 0, 0);
  mutate(kCdna);
  for (int i = 0; i < 2; i++) {
    std::string row = A->seq_al[i], ungapped;
    EXPECT_EQ(row.size(), kCdna[(size_t)i].size());
    for (char c : row)
      if (c != '-') ungapped += c;
    EXPECT_EQ(A->S->seq[i], ungapped);
    std::string before;
    for (char c : kCdna[(size_t)i])
      if (c != '-') before += c;
    EXPECT_EQ(protein(ungapped), protein(before));
  }
}

TEST_F(MutateCdnaAln, EveryResidueDeleted) {
  set(0, 0, 1000, 0, 0);
  mutate(kCdna);
  EXPECT_EQ(rows_of(A), Strings({std::string(27, '-'), std::string(27, '-')}));
  EXPECT_STREQ(A->S->seq[0], "");
}

TEST_F(MutateCdnaAln, AminoAcidsReplacedWithinTheirGroups) {
  set(0, 0, 0, 0, 100);
  mutate({"aaaaaaaaaaaa"});  // four lysines
  std::string p = protein(A->seq_al[0]);
  for (char c : p) EXPECT_NE(std::string("neqkhr").find(c), std::string::npos) << p;
}

TEST_F(MutateCdnaAln, UnsetSettingEndsTheRunDeathTest) {
  EXPECT_EXIT(
      {
        unsetenv("NEUTRAL_SUBSTITUTION");
        mutate(kCdna);
      },
      testing::ExitedWithCode(1), "You must set the variable NEUTRAL_SUBSTITUTION \\[FATAL\\]");
  set(0, 0, 0, 0, 0);
  mutate(kCdna);  // leaves an alignment for TearDown
}

TEST(MutateAminoAcid, CodonsOfTheSameGroups) {
  addrandinit(7);
  std::set<std::string> seen;
  for (int i = 0; i < 3000; i++) {
    std::string codon = mutate_amino_acid('k', "clustalw_col");
    char aa = translate_dna_codon(codon.c_str(), '*');
    EXPECT_NE(std::string("neqkhr").find(aa), std::string::npos) << codon;
    seen.insert(codon);
  }
  EXPECT_TRUE(seen.count("aaa") && seen.count("aag"));  // K's own codons too
  for (int i = 0; i < 200; i++) {  // not an amino acid: read as a (S, T, A)
    char aa = translate_dna_codon(mutate_amino_acid('Z', "clustalw_col"), '*');
    EXPECT_NE(std::string("sta").find(aa), std::string::npos);
  }
}

}  // namespace
