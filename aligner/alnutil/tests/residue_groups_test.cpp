/*
 * Checks how residues are sorted into groups, by name, from a matrix or by clustering, and what is
 * computed from these groups: shared membership, counts in a column and column weights. Alphabets
 * drawn from strings and alignments are tested as well. Membership and counting keep the groups of
 * an earlier call, so a later name can be ignored until "clean" is passed; the order of calls
 * within those tests is part of what they check.
 */
#include "alnutil/residue_groups.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/alignment.h"
#include "base/arrays.h"
#include "base/memory.h"
#include "base/residues.h"
#include "records/tests/test_util.h"

using namespace zvt;
using SV = std::vector<std::string>;

namespace {

SV groups(const char *name, int *count_out = nullptr) {
  int n = -1;
  char **g = make_group_aa(&n, name);
  SV v;
  for (int i = 0; i < n; i++) v.emplace_back(g[i]);
  free_char(g, -1);
  if (count_out) *count_out = n;
  return v;
}

}  // namespace

TEST(ResidueGroups, NamesResolveByRule) {
  SV simple = {"avilmAVILM", "dekrDEKR", "stcnqhSTCNQH", "wfyWFY", "gG", "pP"};
  EXPECT_EQ(groups("simple"), simple);
  // One leading underscore is dropped and a second is not, so "__clustalw" matches no name and
  // gives no groups.
  EXPECT_EQ(groups("_clustalw"), groups("clustalw"));
  EXPECT_EQ(groups("clustalw").size(), 11u);
  EXPECT_TRUE(groups("__clustalw").empty());
  for (const char *n : {"sim1", "sim", "idmat", "simple_and_more"}) {
    SV g = groups(n);
    ASSERT_EQ(g.size(), 26u) << n;
    EXPECT_EQ(g[0], "aA");
    EXPECT_EQ(g[25], "zZ");
  }
  // A matrix needs the "mat_" prefix to be used for groups; its bare name gives none.
  EXPECT_TRUE(groups("blosum62mt").empty());
  EXPECT_TRUE(groups("nothing").empty());
  EXPECT_EQ(groups("make_all"), (SV{"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"}));
  EXPECT_EQ(groups("torvanel").size(), 13u);
}

TEST(ResidueGroups, MatrixDerivedGroups) {
  SV id = groups(nullptr);
  ASSERT_FALSE(id.empty());
  EXPECT_EQ(id[0], "Aa");
  EXPECT_EQ(groups(""), id);
  SV b = groups("mat_blosum62mt");
  ASSERT_FALSE(b.empty());
  // Neighbourhood of A under BLOSUM62: A and S (positive), self scores positive.
  EXPECT_EQ(b[0].substr(0, 2), "Aa");
  EXPECT_NE(b[0].find("Ss"), std::string::npos);
  // Residues with the same neighbourhood would yield the same string, so the pairwise comparison
  // shows that repeats have been dropped.
  for (size_t i = 0; i < b.size(); i++)
    for (size_t j = i + 1; j < b.size(); j++) EXPECT_NE(b[i], b[j]);
}

TEST(ResidueGroups, UpgmaClustering) {
  char **g = make_group_aa_upgma("blosum62mt", 25);
  int joined = 0;
  for (int i = 0; i < 25; i++) joined += (int)strlen(g[i]) == 2;
  EXPECT_EQ(joined, 1);
  // The top pair only: U is scored as T, so T-U (5) beats B-D and E-Z (4).
  EXPECT_STREQ(g[19], "tu");
  // Going from 26 letters to 25 groups takes one join. U has moved into group 19, so v slides from
  // index 21 to 20.
  EXPECT_STREQ(g[20], "v");
  free_char(g, -1);
  // C-D and D-E tie at the top: the first pair met wins.
  std::string file = temp_file("# BLAST_MATRIX\n   A  C  D  E\nA  4  0 -1 -1\nC  0  4  2 -2\n"
                               "D -1  2  4  2\nE -1 -2  2  4\n");
  g = make_group_aa_upgma(file.c_str(), 25);
  remove(file.c_str());
  EXPECT_STREQ(g[1], "b");
  EXPECT_STREQ(g[2], "cd");
  EXPECT_STREQ(g[3], "e");
  EXPECT_EQ(read_array_size(g, sizeof(char *)), 25);
  free_char(g, -1);
  // A target above 26 leaves nothing to join, and each letter stays alone.
  g = make_group_aa_upgma("blosum62mt", 30);
  EXPECT_STREQ(g[0], "a");
  EXPECT_STREQ(g[25], "z");
  free_char(g, -1);
  g = make_group_aa_upgma("blosum62mt", 1);
  EXPECT_EQ(strlen(g[0]), 26u);
  free_char(g, -1);
}

TEST(ResidueGroups, SameGroupCache) {
  EXPECT_EQ(is_in_same_group_aa('a', 'A', 0, nullptr, nullptr), 1);
  EXPECT_EQ(is_in_same_group_aa('a', 'C', 0, nullptr, nullptr), 0);
  EXPECT_EQ(is_in_same_group_aa('a', 'W', 0, nullptr, "cov_sim"), 1);
  is_in_same_group_aa('a', 'a', 0, nullptr, "clean");
  EXPECT_EQ(is_in_same_group_aa('r', 'k', 0, nullptr, "torvanel"), 1);
  // The cache keeps "torvanel": in "clustalw" A and S share a group, not here.
  EXPECT_EQ(is_in_same_group_aa('a', 's', 0, nullptr, "clustalw"), 0);
  // "clean" answers 0 even for a residue and itself. It empties the cache, so the next call can
  // build "clustalw", where A and S do share a group.
  EXPECT_EQ(is_in_same_group_aa('a', 'a', 0, nullptr, "clean"), 0);
  EXPECT_EQ(is_in_same_group_aa('a', 's', 0, nullptr, "clustalw"), 1);
  char g1[] = "ab";
  char *list[] = {g1};
  EXPECT_EQ(is_in_same_group_aa('x', 'y', 1, list, "clustalw"), 0);
  char g2[] = "XY";
  char *list2[] = {g2};
  // A list from the caller is used ahead of the cached groups, and x and y match XY whatever their
  // case.
  EXPECT_EQ(is_in_same_group_aa('x', 'y', 1, list2, "clustalw"), 1);
  is_in_same_group_aa('a', 'a', 0, nullptr, "clean");
}

TEST(ResidueGroups, DistributionAndColumnWeights) {
  char g1[] = "ILV", g2[] = "LM";
  char *list[] = {g1, g2};
  int counts[2];
  EXPECT_EQ(find_group_aa_distribution("LIVMl", 5, 2, list, counts, "idmat"), 3);
  EXPECT_EQ(counts[0], 3);
  EXPECT_EQ(counts[1], 2);
  // The cache was built from "idmat" by the first call: single letters.
  EXPECT_EQ(find_group_aa_distribution("AAa-", 4, 0, nullptr, nullptr, "simple"), 3);
  Alignment *A = make_aln({{"a", "AL"}, {"b", "AI"}, {"c", "A-"}, {"d", "C-"}});
  int *w = get_aln_col_weight(A, "simple");
  EXPECT_EQ(w[0], 75);
  EXPECT_EQ(w[1], 25);
  vfree(w);
  free_aln(A);
}

TEST(ResidueGroups, Alphabets) {
  int n = 0;
  // Words are listed by length, each length closed by "*", and letters are combined in their order
  // in the string, so neither "aa" nor "ba" appears.
  char **l = string2alphabet("abc", 2, &n);
  SV v;
  for (int i = 0; i < n; i++) v.emplace_back(l[i]);
  EXPECT_EQ(v, (SV{"a", "b", "c", "*", "ab", "ac", "bc", "*"}));
  free_char(l, -1);
  l = string2alphabet("aBa", 1, &n);
  EXPECT_EQ(n, 3);
  EXPECT_STREQ(l[1], "B");
  free_char(l, -1);
  char s1[] = "ACa", s2[] = "c-";
  char *strings[] = {s1, s2};
  char *a = array2alphabet(strings, 2, "-");
  EXPECT_STREQ(a, "ac");
  vfree(a);
  Alignment *A = make_aln({{"a", "GA-"}});
  a = aln2alphabet(A);
  EXPECT_STREQ(a, "-ag");
  vfree(a);
  free_aln(A);
}

TEST(ResidueGroups, AlphabetBufferNeverOverflows) {
  std::string all;
  for (int c = 1; c < 256; c++) all += (char)c;
  char *a = get_alphabet(all.c_str(), nullptr);
  // The first byte holds the number of letters, read unsigned because 198 does not fit a signed
  // char. One count byte, 198 letters and the final zero take 200 bytes.
  EXPECT_EQ((unsigned char)a[0], 198);
  EXPECT_EQ(a[199], '\0');
  vfree(a);
  a = get_alphabet("AGA-T", nullptr);
  EXPECT_EQ(a[0], 3);
  EXPECT_STREQ(a + 1, "AGT");
  a = get_alphabet("CA", a);  // extended
  EXPECT_EQ(a[0], 4);
  EXPECT_STREQ(a + 1, "AGTC");
  vfree(a);
}
