// RNA secondary structures: base-pair lists, covariation classes, fold
// comparison, the structure agreement score, RNA trimming, Vienna files as
// libraries and the consensus fold from RNAalifold (a stand-in).
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "lib_test_util.h"
#include "library/rna_structure.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/tests/files_test_dirs.h"
#include "system/tests/process_test_start.h"

using namespace zvl;

namespace {

using Pairs = std::vector<std::pair<int, int>>;

Pairs pairs_of(const char *fold)
{
  int **l = vienna2list(fold);
  Pairs v;
  for (int k = 0; l[k]; k++) v.push_back({l[k][0], l[k][1]});
  free_int(l, -1);
  return v;
}

// An alignment of named rows (structure rows included); free with free_aln.
Alignment *aln(const Named &rows)
{
  size_t w = 1;
  for (auto &r : rows) w = std::max(w, r.second.size());
  Alignment *A = declare_aln2((int)rows.size(), (int)w + 1);
  for (size_t i = 0; i < rows.size(); i++) {
    snprintf(A->name[i], 101, "%s", rows[i].first.c_str());
    strcpy(A->seq_al[i], rows[i].second.c_str());
    A->order[i][0] = (int)i;
  }
  A->nseq = (int)rows.size();
  A->len_aln = rows.empty() ? 0 : (int)rows[0].second.size();
  return A;
}

std::string row(Alignment *A, int i) { return A->seq_al[i]; }

// The class letter of the single pair of a two-column alignment.
char pair_class(const std::string &a, const std::string &b)
{
  Alignment *A = aln({{"a", a}, {"b", b}, {"#=GC SS_cons", "()"}});
  int **l = vienna2list("()");
  alifold_list2cov_list(A, l);
  char c = (char)l[0][7];
  free_int(l, -1);
  free_aln(A);
  return c;
}

std::string stdout_of(const std::function<void()> &fn)
{
  testing::internal::CaptureStdout();
  fn();
  return testing::internal::GetCapturedStdout();
}

const std::string stand_in = std::string(ZV_LIBRARY_TEST_DATA) + "/stand-in";

}  // namespace

TEST(RnaStructure, BracketsToPairs)
{
  EXPECT_EQ(pairs_of("((..))"), (Pairs{{0, 5}, {1, 4}}));
  EXPECT_EQ(pairs_of("(<)>"), (Pairs{{0, 2}, {1, 3}}));
  EXPECT_EQ(pairs_of("((."), (Pairs{{0, 2}, {1, 2}}));
  EXPECT_EQ(pairs_of("..("), (Pairs{{2, 2}}));
  EXPECT_EQ(pairs_of("[{.}]x"), (Pairs{{0, 4}, {1, 3}}));
  EXPECT_TRUE(pairs_of("....").empty());
  EXPECT_TRUE(pairs_of("").empty());

  EXPECT_EQ(is_watson('G', 'u'), 0);
  EXPECT_EQ(is_watson('u', 'A'), 1);
  EXPECT_EQ(is_watson('c', 'G'), 1);
  EXPECT_EQ(is_watson('T', 'a'), 1);
  EXPECT_EQ(is_watson('a', 'a'), 0);
  EXPECT_EQ(is_watson2('c', 'g'), 0);
  EXPECT_EQ(is_watson2('g', 'c'), 1);
  EXPECT_EQ(is_watson2('a', 'u'), 1);
  EXPECT_EQ(is_watson2('A', 'U'), 0);
}

TEST(RnaStructure, ResiduePositionsOfOneRow)
{
  Alignment *A = aln({{"a", "g-aac"}, {"b", "gcaau"}});
  int **pos = declare_int(2, 5);
  for (int i = 0; i < 2; i++)
    for (int c = 0, r = 0; c < 5; c++) pos[i][c] = A->seq_al[i][c] == '-' ? 0 : ++r;
  int **l = vienna2list("((.))");
  update_RNAfold_list(A, pos, 0, l);
  EXPECT_EQ(std::vector<int>({l[0][2], l[0][3], l[1][2], l[1][3]}), std::vector<int>({1, 4, -1, -1}));
  update_RNAfold_list(A, pos, 1, l);
  EXPECT_EQ(std::vector<int>({l[0][2], l[0][3], l[1][2], l[1][3]}), std::vector<int>({1, 5, 2, 4}));
  free_int(l, -1);
  free_int(pos, -1);
  free_aln(A);
}

TEST(RnaStructure, CovariationClasses)
{
  const struct {
    const char *a, *b;
    char cls;
  } cases[] = {{"GC", "AU", 'C'}, {"GC", "UG", 'c'}, {"GC", "GU", 'N'}, {"GC", "GC", 'W'},
               {"GC", "GA", 'I'}, {"GA", "GC", 'I'}, {"gc", "au", 'C'}, {"AT", "TA", 'C'}};
  for (auto &c : cases) EXPECT_EQ(pair_class(c.a, c.b), c.cls) << c.a << " " << c.b;
  EXPECT_EQ(pair_class("G-", "GC"), 0);  // no two sequences cover the pair
}

TEST(RnaStructure, GappedPairsTakePartOnlyWithUsegap)
{
  // pair (0,5) covered by all three sequences, pair (1,4) by one pair of them
  auto make = [] {
    return aln({{"a", "GGaaCC"}, {"b", "AGaaCU"}, {"c", "G-aa-C"}, {"#=GC SS_cons", "((..))"}});
  };
  Alignment *A = make();
  std::string out = stdout_of([&] { alifold2analyze(A, nullptr, nullptr); });
  EXPECT_EQ(out, "@@ TOT Nseq:3 tot_len: 6  fold: 2 neutral: 0 watson: 0 CorWC: 1 cor: 0 Incompatible: 0\n");
  out = stdout_of([&] { alifold2analyze(A, nullptr, "stat_list"); });
  EXPECT_EQ(out,
            "@@ TOT Nseq:3 tot_len: 6  fold: 2 neutral: 0 watson: 0 CorWC: 1 cor: 0 Incompatible: 0\n"
            "@@ WC Compensated pair:    1    6 =>[GC][AU][GC]\n");
  out = stdout_of([&] { alifold2analyze(A, nullptr, "list_usegap"); });
  EXPECT_EQ(out,
            "@@ WC Compensated pair:    1    6 =>[GC][AU][GC]\n"
            "@@ WC pair:    2    5 =>[GC][GC][--]\n");
  free_aln(A);

  A = make();
  alifold2analyze(A, nullptr, "aln");
  ASSERT_EQ(A->nseq, 5);
  EXPECT_STREQ(A->name[4], "#=GC SS_analyze");
  EXPECT_EQ(row(A, 4), "C(..)C");
  free_aln(A);

  A = make();
  int **l = vienna2list("((..))");
  alifold_list2cov_list(A, l);
  Alignment *D = alifold2cov_cache(A, l, 1);
  EXPECT_EQ(row(D, 0), "95aa59");
  EXPECT_EQ(row(D, 2), "95aa59");
  EXPECT_EQ(row(D, 3), "((..))");
  free_aln(D);
  D = alifold2cov_cache(A, l, 0);
  EXPECT_EQ(row(D, 1), "9GaaC9") << "only the covered pair";
  free_aln(D);
  free_int(l, -1);
  free_aln(A);
}

TEST(RnaStructure, FoldComparison)
{
  Alignment *A1 = aln({{"a", "gcaagc"}, {"b", "gcaagc"}, {"x", "gcaagc"}, {"#=GC SS_cons", "((..))"}});
  Alignment *A2 = aln({{"b", "g-caagc"}, {"a", "gc-aagc"}, {"#=GC SS_cons", "(..(.))"}});
  std::string out = stdout_of([&] { compare_RNA_fold(A1, A2); });
  // a: A2 pairs residues (1,6) and (3,5)... read through a's gaps: (1,6), (3,5)
  EXPECT_NE(out.find("@@ Seq: a Overalp: 50.00 Al1: 50.00 Al2: 50.00 \n"), std::string::npos) << out;
  EXPECT_NE(out.find("@@ Seq: x Overalp: nan Al1: nan Al2: nan \n"), std::string::npos) << out;
  EXPECT_NE(out.find("@@ Seq: Tot Overalp: "), std::string::npos);
  EXPECT_EQ(row(A1, 0), "60aa06");
  EXPECT_EQ(row(A1, 2), "gcaagc");
  free_aln(A1);
  free_aln(A2);
}

TEST(RnaStructure, AgreementScoreAndTrimming)
{
  const std::string d = new_test_dir("sp3");
  IN_CHILD("", {
    start_in(d);
    Sequence *folds = make_seq({{"r1", "(....)"}, {"r2", "(....)"}, {"r3", "......"}});
    Alignment *A = aln({{"r1", "gcaauc"}, {"r2", "gcaauc"}, {"r3", "gcaauc"}});
    sp3_evaluate(A, folds);
    EXPECT_EQ(row(A, 0), "9....9");
    EXPECT_EQ(row(A, 2), "......");
    EXPECT_EQ(std::vector<int>({A->score_seq[0], A->score_seq[1], A->score_seq[2]}), std::vector<int>({66, 66, 0}));
    // column 0: 4 agreeing row pairs out of 8 with a partner in either row
    EXPECT_EQ(A->seq_al[3][0], 5);
    EXPECT_EQ(A->score_aln, 500);
    free_aln(A);

    // percent 100: the row whose share reaches the total and those after it go
    A = aln({{"r1", "gcaauc"}, {"r2", "gcaauc"}, {"r3", "gcaauc"}});
    trim_RNA(A, folds, 100);
    ASSERT_EQ(A->nseq, 1);
    EXPECT_TRUE(std::string(A->name[0]) == "r1" || std::string(A->name[0]) == "r2");
    free_sequence(free_aln(A), -1);

    // no agreement at all: every row stays
    Sequence *flat = make_seq({{"r1", "......"}, {"r2", "......"}});
    A = aln({{"r1", "gcaauc"}, {"r2", "gc-auc"}});
    trim_RNA(A, flat, 50);
    EXPECT_EQ(A->nseq, 2);
    free_sequence(free_aln(A), -1);
    free_sequence(flat, -1);
    free_sequence(folds, -1);
  });
}

TEST(RnaStructureDeathTest, AgreementScoreNeedsStructures)
{
  Alignment *A = aln({{"r1", "gcaauc"}});
  EXPECT_EXIT(sp3_evaluate(A, nullptr), testing::ExitedWithCode(1),
              "sp3_evaluate requires an RNA secondary structure via -in2");
  free_aln(A);
}

TEST(RnaStructure, ViennaFilesAsLibraries)
{
  const std::string d = new_test_dir("vienna");
  IN_CHILD("", {
    start_in(d);
    Sequence *S = make_seq({{"a", "gcaagc"}, {"b", "ggaacc"}});
    Sequence *folds = make_seq({{"z", "((..))"}, {"b", "(....)"}, {"a", "((..))"}});
    Constraint_list *CL = vienna2zv_lib(nullptr, S, folds);
    ASSERT_NE(CL, nullptr);
    EXPECT_EQ(CL->ne, 6);
    EXPECT_EQ(row_of(CL, 0, 1), (std::vector<std::vector<int>>{{0, 6, 100, 0, 0}}));
    EXPECT_EQ(row_of(CL, 1, 6), (std::vector<std::vector<int>>{{1, 1, 100, 0, 0}}));
    free_constraint_list(CL);

    const std::string out = d + "/work/ab.lib";
    EXPECT_EQ(vienna2zv_lib(out.c_str(), S, folds), nullptr);
    EXPECT_EQ(slurp(out),
              "! ZV_LIB_FORMAT_01\n2\nb 6 ggaacc\na 6 gcaagc\n#1 1\n1 6 100\n#2 2\n1 6 100\n2 5 100\n"
              "! SEQ_1_TO_N\n");
    Sequence *none = make_seq({{"q", "...."}});
    EXPECT_EQ(vienna2zv_lib(out.c_str(), S, none), nullptr);
    EXPECT_EQ(slurp(out), "! ZV_LIB_FORMAT_01\n0\n! SEQ_1_TO_N\n");
    free_sequence(none, -1);

    const std::string list = d + "/work/folds.template_list";
    EXPECT_EQ(vienna2template_file(list.c_str(), S, folds), 1);
    EXPECT_EQ(slurp(list), ">b _F_ b.fold_zv_lib\n>a _F_ a.fold_zv_lib\n");
    EXPECT_NE(slurp(d + "/work/a.fold_zv_lib").find("a 6 gcaagc\n#1 1\n1 6 100\n2 5 100\n"), std::string::npos);
    free_sequence(folds, -1);
    free_sequence(S, -1);
  });
}

TEST(RnaStructure, ConsensusFoldFromRnaalifold)
{
  const std::string d = new_test_dir("alifold");
  IN_CHILD("", {
    start_in(d);
    setenv("PATH", (stand_in + ":" + getenv("PATH")).c_str(), 1);
    setenv("ZV_TEST_ALIFOLD", "((..))", 1);
    Alignment *A = aln({{"a", "gcaagc"}, {"b", "acaagu"}});
    testing::internal::CaptureStderr();
    EXPECT_EQ(aln_has_stockholm_structure(A), -1);
    EXPECT_EQ(get_aln_stockholm_structure(A), 2);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(row(A, 2), "((..))");
    EXPECT_EQ(A->nseq, 3);
    // a present fold is kept
    setenv("ZV_TEST_ALIFOLD", "......", 1);
    EXPECT_EQ(get_aln_stockholm_structure(A), 2);
    EXPECT_EQ(row(A, 2), "((..))");
    free_aln(A);
  });
}

TEST(RnaStructureDeathTest, MissingRnaalifoldIsNamed)
{
  const std::string d = new_test_dir("noalifold");
  Alignment *A = aln({{"a", "gcaagc"}, {"b", "acaagu"}});
  EXPECT_EXIT(
      {
        start_in(d);
        setenv("PATH", d.c_str(), 1);
        aln2alifold(A);
      },
      testing::ExitedWithCode(1), "RNAalifold");
  free_aln(A);
}
