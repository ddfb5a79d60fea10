// The codon translation and what is built on it: strings in one frame, the
// codon at every position and the stop test, checked against the code's
// table and against Biopython's translate.
#include "alphabet/dna_codons.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "alphabet/tests/biopython.h"
#include "base/memory.h"

namespace {

// The case of the first letter alone sets the case of the result, for the stop letter too: TAG
// with stop 'x' gives 'X', and aTG gives 'm'. A star has no case and comes back as it is. Only
// three characters are read, so atgccc gives 'm'. An n in third place is resolved for gcn, ctn,
// cgn and tcn, but not for atn or aan.
TEST(DnaCodons, StandardCodeWithItsAdditions) {
  const struct {
    const char *codon;
    char stop, aa;
  } cases[] = {
      {"atg", 'o', 'm'}, {"ATG", 'o', 'M'}, {"Atg", 'o', 'M'}, {"aTG", 'o', 'm'}, {"aUg", 'o', 'm'},
      {"uuu", 'o', 'f'}, {"UGG", 'o', 'W'}, {"tgg", 'o', 'w'},
      {"taa", 'o', 'o'}, {"TAG", 'x', 'X'}, {"tga", 'z', 'z'}, {"TAA", 'x', 'X'}, {"TAA", '*', '*'},
      {"gcn", 'o', 'a'}, {"ctn", 'o', 'l'}, {"cgn", 'o', 'r'}, {"tcn", 'o', 's'}, {"atn", 'o', 'x'},
      {"aan", 'o', 'x'}, {"nca", 'o', 'x'},
      {"---", 'o', '-'}, {"a-c", 'o', 'x'}, {"a-g", 'o', 'x'}, {"atgccc", 'o', 'm'},
      {"", 'o', 'n'}, {"a", 'o', 'x'}, {"at", 'o', 'x'}, {"AT", 'o', 'x'},
      {"aga", 'o', 'r'}, {"agc", 'o', 's'}, {"ata", 'o', 'i'}, {"cag", 'o', 'q'},
  };
  for (const auto &c : cases) EXPECT_EQ(translate_dna_codon(c.codon, c.stop), c.aa) << c.codon;
}

// The code's table searched in order, as written: the reference that the
// look-up table must match on any three characters.
char table_search(const char *codon, char stop) {
  // The first character of a row is the amino acid and the rest its codons, so "agca gcg" reads as
  // a, then gca and gcg.
  static const char *kRows[] = {"agca gcg gcc gct gcn", "ctgc tgt", "dgac gat", "egaa gag", "fttc ttt",
                                "ggga ggg ggc ggt ggn", "hcac cat", "iata atc att", "kaaa aag",
                                "lcta ctg ctc ctt tta ttg ctn", "matg", "naac aat", "pcca ccg ccc cct ccn",
                                "qcag caa", "rcga cgg cgc cgt aga agg cgn", "stca tcg tcc tct agc agt tcn",
                                "taca acg acc act acn", "vgta gtg gtc gtt gtn", "wtgg", "ytac tat"};
  // The order matters: an empty string returns before a later character is read, and a terminator
  // in second place keeps the third from being read.
  if (!codon[0]) return 'n';
  if (!codon[1] || !codon[2]) return 'x';
  std::string c;
  // Lower case and u read as t let one spelling of each codon serve DNA and RNA in both cases.
  for (int i = 0; i < 3; i++) {
    char l = (char)tolower((unsigned char)codon[i]);
    c += l == 'u' ? 't' : l;
  }
  // Three gaps make a gap; a codon with only one or two finds no row and stays 'x'.
  if (c == "---") return '-';
  char r = 'x';
  for (const char *row : kRows) {
    // Skipping the amino acid letter and adding a space gives every codon four characters, the
    // last one included, so an entry starts at a multiple of 4: gcg is at 4 in "gca gcg ". As no
    // row stands for x, r still being 'x' means nothing was found, and the first hit is kept.
    std::string list = std::string(row + 1) + " ";
    if (r == 'x' && list.find(c + " ") != std::string::npos && list.find(c + " ") % 4 == 0) r = row[0];
  }
  // Stop codons are in no row, so they arrive here as 'x' and take the caller's letter before the
  // case is set.
  if (r == 'x' && (c == "tag" || c == "taa" || c == "tga")) r = stop;
  return isupper((unsigned char)codon[0]) ? (char)toupper((unsigned char)r) : r;
}

// The fixed seed repeats the same codons from run to run. The characters include gaps, ambiguity
// codes, a digit and a space, so that most draws lie outside the plain four letters and exercise
// the fallback to x.
TEST(DnaCodons, LookupAgreesWithTheTableOnRandomCodons) {
  const char kChars[] = "acgtunACGTUN-.xXrRyY~*0 ";
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> pick(0, (int)strlen(kChars) - 1);
  for (int t = 0; t < 20000; t++) {
    char codon[4] = {kChars[pick(rng)], kChars[pick(rng)], kChars[pick(rng)], '\0'};
    ASSERT_EQ(translate_dna_codon(codon, '*'), table_search(codon, '*')) << "[" << codon << "]";
  }
  // The terminator cuts gca down to "", "g" and "gc", for which the reference gives n, x and x.
  for (int len = 0; len < 3; len++) {  // short strings
    char codon[4] = "gca";
    codon[len] = '\0';
    EXPECT_EQ(translate_dna_codon(codon, '*'), table_search(codon, '*'));
  }
}

// Output is lower case even for upper-case DNA, unlike the single codon call. Frame 2 of ATGAAATAG
// reads TGA, AAT and the rest AG, hence *nx. Frames 0 and -2 read as frame 1, and a frame beyond
// the string gives an empty protein. With '\0' as the stop letter, the result ends at the stop
// codon for any reader of C strings.
TEST(DnaCodons, TranslatesStringsInOneFrame) {
  const struct {
    const char *dna;
    int frame;
    char stop;
    const char *protein;
  } cases[] = {
      {"ATGAAATAG", 1, '*', "mk*"}, {"ATGAAATAG", 2, '*', "*nx"}, {"ATGAAATAG", 3, '*', "eix"},
      {"atgaaatag", 1, 'x', "mkx"}, {"AUGAAAUAG", 1, '*', "mk*"}, {"atgaaata", 1, '*', "mkx"},
      {"atgaaatagggg", 1, '\0', "mk"}, {"at", 1, '*', "x"}, {"", 1, '*', ""}, {"atg", 4, '*', ""},
      {"atgaaa", 0, '*', "mk"}, {"atgaaa", -2, '*', "mk"}, {"gcn---a-c", 1, '*', "a-x"},
  };
  for (const auto &c : cases) {
    // A null buffer makes the call allocate the result, which the caller must release with vfree.
    char *p = translate_dna_seq(c.dna, c.frame, c.stop, nullptr);
    EXPECT_STREQ(p, c.protein) << c.dna << " frame " << c.frame;
    vfree(p);
  }
  // A buffer from the caller is filled and returned itself, so there is nothing to free here.
  char out[8];
  EXPECT_EQ(translate_dna_seq("tggtgg", 1, '*', out), out);
  EXPECT_STREQ(out, "ww");
}

// The result has one letter per base: ATG, TGA, GAA, AAA, AAT, ATA and TAG give m*ekni*, and the
// last two positions, without a full codon, give x.
TEST(DnaCodons, TranslatesTheCodonAtEveryPosition) {
  char *p = translate_dna_seq_on3frame("ATGAAATAG", '*', nullptr);
  EXPECT_STREQ(p, "m*ekni*xx");
  vfree(p);
  p = translate_dna_seq_on3frame("a", 'x', nullptr);
  EXPECT_STREQ(p, "x");
  vfree(p);
  p = translate_dna_seq_on3frame("", 'x', nullptr);
  EXPECT_STREQ(p, "");
  vfree(p);
}

// An answer of 1 is not limited to the three stop codons: a-c and arc give it as well. An n, three
// gaps or a terminator in any of the three places gives 0.
TEST(DnaCodons, StopTest) {
  const struct {
    char a, b, c;
    int stop;
  } cases[] = {
      {'t', 'a', 'a', 1}, {'T', 'G', 'A', 1}, {'u', 'a', 'g', 1}, {'a', 't', 'g', 0}, {'g', 'c', 'n', 0},
      {'t', 'a', 'n', 0}, {'N', 'a', 'a', 0}, {'a', '-', 'c', 1}, {'a', 'r', 'c', 1}, {'-', '-', '-', 0},
      {'t', 'a', '\0', 0}, {'t', '\0', 'a', 0}, {'\0', 'a', 'a', 0},
  };
  for (const auto &c : cases) EXPECT_EQ(is_stop(c.a, c.b, c.c), c.stop) << c.a << c.b << c.c;
}

// --- Against Biopython ---------------------------------------------------

std::string read_fasta(const std::string &path) {
  // A file that cannot be opened yields an empty string, which the caller's length check then
  // reports.
  std::ifstream in(path);
  std::string line, seq;
  while (std::getline(in, line))
    if (!line.empty() && line[0] != '>') seq += line;
  return seq;
}

std::string upper(std::string s) {
  for (char &c : s) c = (char)toupper((unsigned char)c);
  return s;
}

// The code's cases: the 64 codons of a c g t, u for t, N at the third
// position of the fourfold families, three gaps.
bool in_code_table(const std::string &codon) {
  // Upper case and U turned into T come first, because the checks below compare with upper-case
  // DNA only.
  std::string c = upper(codon);
  for (char &x : c)
    if (x == 'U') x = 'T';
  if (c == "---") return true;
  if (c.find_first_not_of("ACGT") == std::string::npos) return true;
  static const char *kFourfold[] = {"GC", "GG", "CT", "CC", "CG", "TC", "AC", "GT"};
  for (const char *f : kFourfold)
    if (c[2] == 'N' && c.compare(0, 2, f) == 0) return true;
  return false;
}

// The list holds 384 codons: 64 in upper case, 64 in lower case, the 37 that change when T becomes
// U, 13 for each of 16 base pairs, and 11 picked by hand.
std::vector<std::string> codons_to_compare() {
  std::vector<std::string> v;
  const char kN[] = "ACGT";
  for (int i = 0; i < 64; i++) {
    // The index is read as three digits in base 4: 27 is 1, 2, 3 and gives CGT.
    std::string c = {kN[i / 16], kN[(i / 4) % 4], kN[i % 4]};
    v.push_back(c);
    std::string lower = c;
    for (char &x : lower) x = (char)tolower((unsigned char)x);
    v.push_back(lower);
    std::string rna = c;
    for (char &x : rna)
      if (x == 'T') x = 'U';
    if (rna != c) v.push_back(rna);
  }
  for (int i = 0; i < 16; i++) {
    std::string two = {kN[i / 4], kN[i % 4]};
    v.push_back(two + "N");
    v.push_back(std::string(1, two[0]) + "N" + two[1]);
    v.push_back("N" + two);
    for (char code : std::string("RYKMSWBDHV")) v.push_back(two + code);
  }
  for (const char *c : {"NNN", "gcn", "ctn", "---", "A-C", "-TG", "AT-", "RAY", "TAR", "YTG", "MGR"}) v.push_back(c);
  return v;
}

TEST(DnaCodonsBiopython, AgreesOnEveryCaseOfTheCode) {
  if (!zvbio::available()) GTEST_SKIP() << "python3-biopython is not installed";
  std::vector<std::string> codons = codons_to_compare(), bio;
  ASSERT_GT(codons.size(), 300u);
  ASSERT_TRUE(zvbio::translate(codons, &bio));
  // At least 176 codons are in the code's table, so passing the limit of 250 also needs 75 or more
  // that both sides leave untranslated.
  int compared = 0;
  for (size_t i = 0; i < codons.size(); i++) {
    const std::string &c = codons[i];
    char ours = translate_dna_codon(c.c_str(), '*');
    if (in_code_table(c)) {
      // Letters are compared in upper case here and the case is checked on its own below, where
      // gaps and stars are passed over because they have none.
      EXPECT_EQ(std::string(1, (char)toupper((unsigned char)ours)), bio[i]) << c;
      if (isalpha((unsigned char)ours)) {
        EXPECT_EQ(isupper((unsigned char)ours) != 0, isupper((unsigned char)c[0]) != 0) << c;
      }
      compared++;
    } else {
      // Outside the code's table every codon is untranslatable: where
      // Biopython resolves an ambiguity code (TTR is L) the code says x.
      EXPECT_EQ(tolower((unsigned char)ours), 'x') << c;
      if (bio[i] == "X" || bio[i] == "!") compared++;
    }
  }
  EXPECT_GT(compared, 250);
}

TEST(DnaCodonsBiopython, TranslatesARealGeneAsBiopythonDoes) {
  if (!zvbio::available()) GTEST_SKIP() << "python3-biopython is not installed";
  const std::string gene = read_fasta(ZV_ALPHABET_TEST_DATA "/genes/hbb_cds.fasta");
  ASSERT_EQ(gene.size(), 444u);
  std::string lower = gene, rna = gene;
  for (char &c : lower) c = (char)tolower((unsigned char)c);
  for (char &c : rna)
    if (c == 'T') c = 'U';
  std::vector<std::string> lines, bio;
  // Entries 0 to 2 are the three frames and the single codons follow, so the codon at position p
  // is found at bio[3 + p].
  for (int frame = 1; frame <= 3; frame++) lines.push_back(gene.substr((size_t)frame - 1));
  for (size_t p = 0; p + 3 <= gene.size(); p++) lines.push_back(gene.substr(p, 3));
  ASSERT_TRUE(zvbio::translate(lines, &bio));
  // A known start of the protein is checked first, so that the comparisons below rest on a real
  // translation.
  EXPECT_EQ(bio[0].substr(0, 12), "MVHLTPEEKSAV");
  for (int frame = 1; frame <= 3; frame++) {
    for (const std::string &dna : {gene, lower, rna}) {
      char *p = translate_dna_seq(dna.c_str(), frame, '*', nullptr);
      std::string ours = p;
      vfree(p);
      // Of 444 bases, frame 1 leaves no remainder, frame 2 leaves 443 % 3 = 2 and frame 3 leaves
      // 442 % 3 = 1. The code writes x for such a remainder while the expected string has no
      // letter for it.
      size_t partial = (gene.size() - (size_t)(frame - 1)) % 3 ? 1 : 0;  // a trailing codon cut short
      ASSERT_EQ(ours.size(), bio[(size_t)frame - 1].size() + partial);
      if (partial) {
        EXPECT_EQ(ours.back(), 'x');
      }
      EXPECT_EQ(upper(ours.substr(0, ours.size() - partial)), bio[(size_t)frame - 1]) << "frame " << frame;
    }
  }
  char *every = translate_dna_seq_on3frame(gene.c_str(), '*', nullptr);
  for (size_t p = 0; p + 3 <= gene.size(); p++)
    EXPECT_EQ(std::string(1, (char)toupper((unsigned char)every[p])), bio[3 + p]) << "position " << p;
  // The last two positions have no full codon and therefore no entry in bio.
  EXPECT_STREQ(every + gene.size() - 2, "xx");
  vfree(every);
}

}  // namespace
