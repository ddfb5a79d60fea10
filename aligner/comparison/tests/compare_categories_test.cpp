// Category language, pattern matching, annotation layers and the similarity
// table of the alignment comparison.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comparison/compare_categories.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/memory.h"
#include "records/small_records.h"

namespace {

// Copies the C strings into std::string so that EXPECT_EQ compares their text and not their
// addresses.
std::vector<std::string> tokens(const Compare_category &c) {
  std::vector<std::string> t;
  for (int i = 0; i < c.n_tokens; i++) t.push_back(c.tokens[i]);
  return t;
}

TEST(CompareCategories, ParsesCategoryLists) {
  Compare_category *c = nullptr;
  // Brackets and '+' both separate tokens, so the first category yields four of them, read later
  // as the pairs b,b and h,h. The name keeps its brackets.
  const int n = parse_category_list("[b][b]+[h][h]=[struc];[*][*]=[tot]", &c);
  ASSERT_EQ(n, 2);
  EXPECT_STREQ(c[0].name, "[struc]");
  EXPECT_EQ(tokens(c[0]), (std::vector<std::string>{"b", "b", "h", "h"}));
  EXPECT_STREQ(c[1].name, "[tot]");
  EXPECT_EQ(tokens(c[1]), (std::vector<std::string>{"*", "*"}));
  free_category_list(c, n);

  const int m = parse_category_list("[h][#]=[same]", &c);  // "#" repeats the token before it
  ASSERT_EQ(m, 1);
  EXPECT_EQ(tokens(c[0]), (std::vector<std::string>{"h", "h"}));
  free_category_list(c, m);
}

TEST(CompareCategories, PatternsMatchLayerByLayer) {
  // An annotation of two characters stands for two layers. "h.*" fixes the first and leaves the
  // second free, while "he" lists two accepted characters for one layer.
  struct Case {
    const char *annotation, *pattern;
    int match;
  } cases[] = {
      {"h", "*", 1},     {"h", "h", 1},     {"e", "h", 0},   {"h", "he", 1},
      {"hb", "h.*", 1},  {"eb", "h.*", 0},  {"hb", "h.b", 1}, {"hx", "h.b", 0},
  };
  for (const Case &c : cases) EXPECT_EQ(struc_matches_pattern(c.annotation, c.pattern), c.match) << c.pattern;
}

TEST(CompareCategoriesDeathTest, MissingLayerInPattern) {
  // The pattern has one set for two layers, which ends the process, so the call has to run under
  // EXPECT_EXIT.
  EXPECT_EXIT(struc_matches_pattern("hb", "h"), testing::ExitedWithCode(1), "A Structure is Missing");
}

// One layer: residues 1..3 of sequence 0 are h e c, of sequence 1 h h e.
TEST(CompareCategories, PairsFallIntoCategoriesBothWays) {
  char s0[] = "hec", s1[] = "hhe";
  char *strings[] = {s0, s1};
  Structure *L = declare_structure(2, strings);
  for (int s = 0; s < 2; s++)
    for (int r = 1; r <= 3; r++) L->struc[s][r][0] = strings[s][r - 1];
  Compare_category *c = nullptr;
  const int n = parse_category_list("[h][h]=[HH];[h][e]=[HE];[*][*]=[ALL]", &c);
  // k picks the category, r0 is a residue of sequence 0 and r1 one of sequence 1, both from 1.
  auto in = [&](int k, int r0, int r1) { return is_in_struct_category(0, 1, r0, r1, L, c[k].tokens, c[k].n_tokens); };
  EXPECT_EQ(in(0, 1, 1), 1);  // h-h
  EXPECT_EQ(in(0, 1, 3), 0);  // h-e
  EXPECT_EQ(in(1, 1, 3), 1);  // h-e
  EXPECT_EQ(in(1, 2, 1), 1);  // e-h counts as h-e
  EXPECT_EQ(in(2, 3, 3), 1);
  // without layers every pair is in every category
  EXPECT_EQ(is_in_struct_category(0, 1, 3, 3, nullptr, c[0].tokens, c[0].n_tokens), 1);
  free_category_list(c, n);
  free_structure(L);
}

TEST(CompareCategories, SimilarityTableAndMeans) {
  Alignment *A = declare_aln2(3, 6);
  const char *rows[] = {"ACDE", "ACDF", "A-DF"};
  for (int i = 0; i < 3; i++) {
    snprintf(A->seq_al[i], 6, "%s", rows[i]);
    snprintf(A->name[i], 100, "s%d", i);
  }
  // The similarity loops run over nseq and len_aln, so both must match the rows filled in above.
  A->nseq = 3;
  A->len_aln = 4;
  Compare_category *c = nullptr;
  const int n = parse_category_list("[*][*]=[ALL]", &c);
  float **sim = get_aln_compare_sim(A, nullptr, c[0].tokens, c[0].n_tokens, "");
  // "ACDE" and "ACDF" agree in three of four columns, and E and F share no group here, so 3 / 4
  // gives 75.
  EXPECT_FLOAT_EQ(sim[0][1], 75.0f);
  EXPECT_FLOAT_EQ(sim[1][0], 75.0f);
  // The gap in "A-DF" removes the second column, leaving three pairs of which A and D agree: 2 /
  // 3.
  EXPECT_NEAR(sim[0][2], 100.0f * 2 / 3, 1e-4);
  // With the gap column left out, A, D and F all agree.
  EXPECT_FLOAT_EQ(sim[1][2], 100.0f);
  EXPECT_FLOAT_EQ(sim[0][0], 0.0f);
  float *mean = analyse_sim(A, sim);
  EXPECT_NEAR(mean[0], (75.0f + 100.0f * 2 / 3) / 2, 1e-4);
  // Each of the three pairs enters twice, once for each of its rows, so the sum is divided by 6.
  EXPECT_NEAR(mean[3], (2 * 75.0f + 2 * 100.0f * 2 / 3 + 2 * 100.0f) / 6, 1e-4);
  // the same means without the table
  float *direct = aln_compare_sim_means(A, nullptr, c[0].tokens, c[0].n_tokens, "");
  // Exact equality is intended: both functions add the same float values in the same order, so a
  // change of summing order in either can break this.
  for (int i = 0; i <= 3; i++) EXPECT_EQ(direct[i], mean[i]) << i;
  vfree(direct);
  vfree(mean);
  free_float(sim, -1);
  free_category_list(c, n);
  free_aln(A);
}

}  // namespace
