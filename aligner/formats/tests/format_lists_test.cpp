/*
 * Checks small format, weight and scoring helpers one at a time, on literal strings, fixture files
 * under kData or hand-filled matrices. Each test builds its own input and shares nothing but that
 * path prefix. Expected values that need arithmetic are written as the expression that gives them.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "base/arrays.h"
#include "formats/format_lists.h"
#include "records/sequence.h"
#include "records/tests/test_util.h"

namespace {

const std::string kData = std::string(ZV_FORMATS_TEST_DATA) + "/";

TEST(FormatLists, AlnFormatNames)
{
  struct Case {
    const char *in, *out;
  } cases[] = {{"gcg", "msf"}, {"fasta", "fasta_aln"}, {"clustal", "clustal"}, {"msf", "msf"}};
  for (const Case &c : cases) {
    // The parameter is a writable char array, so the literal is copied first. 20 bytes cover the
    // longest input, clustal, with its terminator; a longer case needs a larger buffer.
    char buf[20];
    strcpy(buf, c.in);
    EXPECT_STREQ(format_name2aln_format_name(buf), c.out);
  }
}

TEST(FormatLists, ContentTests)
{
  EXPECT_EQ(is_newick((kData + "newick_tree/good.1").c_str()), 1);
  EXPECT_EQ(is_newick((kData + "newick_tree/bad.1").c_str()), 0);
  EXPECT_EQ(is_newick((kData + "fasta_seq/good.1").c_str()), 0);
  EXPECT_EQ(is_newick((kData + "missing").c_str()), 0);
  // a tree may follow bracket comments; an unclosed one is no tree
  EXPECT_EQ(newick_text("[&R] [a tree]\n((a,b),c);"), 1);
  EXPECT_EQ(newick_text("[&R ((a,b),c);"), 0);
  EXPECT_EQ(newick_text("[&R] a;"), 0);
  EXPECT_EQ(format_is_oligo((kData + "oligo_aln/good.1").c_str()), 1);
  EXPECT_EQ(format_is_oligo((kData + "fasta_seq/good.1").c_str()), 0);
  EXPECT_EQ(format_is_oligo((kData + "none/bad.1").c_str()), 0);
}

TEST(FormatLists, PirNames)
{
  struct Case {
    const char *text;
    int pir;
  } cases[] = {{"P1;name", 1}, {">P1;name", 0}, {"F1;x", 1}, {"XX;", 1},
               {"AB;name", 0}, {"P1", 0},       {"", 0},     {"DL;x RC;", 1},
               // EMBOSS's DNA and RNA, the NBRF RNA codes; a code later in the text is none
               {"D1;GENBANK", 1}, {"N1;x", 1},  {"N3;trna", 1}, {"RL;x", 1}, {"AB;x P1;y", 0}};
  for (const Case &c : cases) EXPECT_EQ(is_pir_name(c.text), c.pir) << c.text;
  EXPECT_EQ(is_pir_name(nullptr), 0);
}

TEST(FormatLists, LsCompareSortsNames)
{
  const char *names[] = {"b", "c", "a"};
  // qsort passes the addresses of two slots, so ls_compare must go through a char ** to reach the
  // names.
  qsort(names, 3, sizeof names[0], ls_compare);
  EXPECT_STREQ(names[0], "a");
  EXPECT_STREQ(names[2], "c");
}

TEST(FormatLists, Strech)
{
  EXPECT_EQ(is_strech("AG", "AAAAAAAAGG", "AAAAAAAATT", 10, 0, 0), 1);  // 80 percent
  EXPECT_EQ(is_strech("AG", "AAAAAAAGGG", "AAAAAAATTT", 10, 0, 0), 0);  // 70 percent
  // The last two arguments are start offsets: 1 skips the x, leaving four A pairs.
  EXPECT_EQ(is_strech("A", "xAAAA", "AAAA", 4, 1, 0), 1);
}

TEST(FormatLists, EvaluateSol)
{
  int **same = declare_int(3, 3), **opp = declare_int(3, 3);
  same[0][1] = 5; opp[0][1] = 1;
  same[0][2] = 1; opp[0][2] = 4;
  same[1][2] = 2; opp[1][2] = 3;
  int best[] = {1, 1, -1}, worst[] = {1, -1, 1};
  // Equal signs score a pair from same, different signs from opp: 5 + 4 + 3 = 12. The larger cell
  // of each pair also sums to 12, hence the full 10000.
  EXPECT_EQ(evaluate_sol(best, 3, same, opp), 10000);
  EXPECT_EQ(evaluate_sol(worst, 3, same, opp), (1 + 1 + 3) * 10000 / 12);
  free_int(same, -1);
  free_int(opp, -1);
}

TEST(ResWeights, Statistics)
{
  Sequence *S = zvt::make_seq({{"a", "AC"}, {"b", "DEF"}});
  int **w = declare_int(2, 3);
  // Row a has two residues, so w[0][2] stays unset and must not enter the statistics.
  w[0][0] = 5; w[0][1] = 1;
  w[1][0] = 2; w[1][1] = 9; w[1][2] = 4;
  // The five weights sum to 21, and integer division gives 4.
  EXPECT_EQ(res_weights2avg(S, w), 21 / 5);
  EXPECT_EQ(res_weights2min(S, w), 1);
  EXPECT_EQ(res_weights2max(S, w), 9);
  shift_res_weights(S, w, 10);
  EXPECT_EQ(w[1][2], 14);
  EXPECT_EQ(res_weights2min(S, w), 11);
  free_int(w, -1);
  free_sequence(S, -1);
}

}  // namespace
