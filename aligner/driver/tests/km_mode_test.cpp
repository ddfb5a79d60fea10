// The k-means alignment mode run end to end on generated sets (every row
// kept, one length, residues unchanged), its setting errors, and the
// refitting of rows to their alignment's profile (kmir, "-iterate").
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <sstream>
#include <string>

#include "driver/km_mode.h"
#include "driver_test_support.h"
#include "records/tests/test_util.h"


namespace {

const std::string DATA = ZV_DRIVER_TEST_DATA;

// Passed on to the child runs: a substitution-matrix library keeps them quick.
const std::vector<std::string> QUICK = {"-in", "Xblosum62mt", "-dp_mode", "gotoh_pair_wise", "-extend_mode", "matrix"};

std::vector<std::string> with_quick(std::vector<std::string> args) {
  args.insert(args.end(), QUICK.begin(), QUICK.end());
  return args;
}

// n sequences in blocks of copies of `families` random proteins (copies keep
// the child runs few); with mutate, every copy gets one substitution.
std::string generated_set(int n, int families, int length, bool mutate, unsigned seed) {
  std::mt19937 draw(seed);
  const std::string aa = "ACDEFGHIKLMNPQRSTVWY";
  std::vector<std::string> base;
  for (int f = 0; f < families; f++) {
    std::string s;
    for (int i = 0; i < length + 3 * f; i++) s += aa[draw() % aa.size()];
    base.push_back(s);
  }
  std::string text;
  for (int i = 0; i < n; i++) {
    std::string s = base[(size_t)(i * families / n)];
    if (mutate) s[draw() % s.size()] = aa[draw() % aa.size()];
    text += ">s" + std::to_string(i) + "\n" + s + "\n";
  }
  return text;
}

// The names of a FASTA text's records, in order.
std::vector<std::string> row_names(const std::string &text) {
  std::vector<std::string> names;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] == '>') names.push_back(line.substr(1, line.find_first_of(" \t") - 1));
  return names;
}

TEST(KmMode, TopDownAlignsEveryRow) {
  Sandbox box;
  const std::string set = generated_set(150, 3, 24, false, 5);
  box.write("150.fa", set);
  const Zorvak_run run =
      box.run(with_quick({"-mode", "kmzorvak", "-seq", "150.fa", "-km_k", "50", "-outfile", "o.aln", "-output", "fasta_aln"}));
  ASSERT_EQ(run.status, 0) << run.err;
  expect_aligned(set, read_file(box.path("o.aln")));
  EXPECT_EQ(row_names(read_file(box.path("o.aln"))), row_names(set));  // "-outorder input", the default
  EXPECT_NE(run.err.find("\r\t\tkmzorvak: Aligned: 100.00 %"), std::string::npos) << run.err;
}

// A loose "kmzorvak" word (not after -mode) would hand every child run to
// the mode again; the sets split twice and join through temporary files.
TEST(KmMode, LooseModeWordAndNestedSplits) {
  Sandbox box;
  const std::string set = generated_set(9, 3, 14, true, 11);
  box.write("nine.fa", set);
  const Zorvak_run run = box.run(with_quick({"kmzorvak", "-seq=nine.fa", "-km_k", "2", "-outfile", "o.aln"}));
  ASSERT_EQ(run.status, 0) << run.err;
  expect_aligned(set, read_file(box.path("o.aln")));
}

// Identical sequences fall into one cluster and one group: the single group
// still goes through the final run, named after the sequence file.
TEST(KmMode, OneGroupWithoutOutfile) {
  Sandbox box;
  std::string set;
  for (const char *name : {"a", "b", "c", "d", "e"}) set += std::string(">") + name + "\nACDEFGHIKLMNP\n";
  box.write("same.fa", set);
  const Zorvak_run run = box.run({"-mode", "kmzorvak", "-seq", "same.fa", "-km_k", "2"});
  ASSERT_EQ(run.status, 0) << run.err;
  expect_aligned(set, read_file(box.path("same.fasta_aln")));
}

// The sequence file may be named without -seq, as in the other modes; an
// option's value is not taken for it.
TEST(KmMode, BareSequenceFile) {
  std::string set;
  for (const char *name : {"a", "b", "c", "d"}) set += std::string(">") + name + "\nACDEFGHIKLMNP\n";
  for (const std::vector<std::string> &args :
       {std::vector<std::string>{"-mode", "kmzorvak", "same.fa", "-km_k", "2", "-output", "fasta_aln"},
        std::vector<std::string>{"same.fa", "-output", "fasta_aln", "-mode", "kmzorvak", "-km_k", "2"}}) {
    Sandbox box;
    box.write("same.fa", set);
    const Zorvak_run run = box.run(args);
    ASSERT_EQ(run.status, 0) << run.err;
    expect_aligned(set, read_file(box.path("same.fasta_aln")));
  }
}

// Only the final run writes in the user's format, and once: the child runs
// read back write FASTA (a score report as their output was no alignment),
// and no FASTA copy lies beside the output file.
TEST(KmMode, UserFormatOnlyForTheFinalOutput) {
  const std::string set = generated_set(12, 2, 18, true, 7);
  const struct {
    const char *strategy, *format, *starts;
  } cases[] = {{"topdown", "clustalw_aln", "CLUSTAL"},
               {"topdown", "score_ascii", "ZORVAK"},
               {"bottomup", "score_ascii", "ZORVAK"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.strategy) + " " + c.format);
    Sandbox box;
    box.write("twelve.fa", set);
    const Zorvak_run run = box.run(with_quick({"-mode", "kmzorvak", "twelve.fa", "-km_k", "4", "-km_mode",
                                               c.strategy, "-output", c.format, "-outfile", "o.aln"}));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read_file(box.path("o.aln")).rfind(c.starts, 0), 0u);
    EXPECT_FALSE(path_exists(box.path("o.aln.fasta_aln")));
  }
}

// The other two strategies, each a test of its own: a k-means run of a
// sixteen-sequence set takes some seconds under the sanitizers.
class KmStrategies : public testing::TestWithParam<std::vector<std::string>> {};

TEST_P(KmStrategies, AlignTheSet) {
  const std::string set = generated_set(8, 2, 16, true, 3);
  Sandbox box;
  box.write("eight.fa", set);
  std::vector<std::string> args = {"-mode", "kmzorvak", "-seq", "eight.fa", "-outfile", "o.aln"};
  args.insert(args.end(), GetParam().begin(), GetParam().end());
  const Zorvak_run run = box.run(with_quick(args));
  ASSERT_EQ(run.status, 0) << run.err << run.out;
  expect_aligned(set, read_file(box.path("o.aln")));
  EXPECT_EQ(row_names(read_file(box.path("o.aln"))), row_names(set));  // "-outorder input", the default
}

INSTANTIATE_TEST_SUITE_P(KmMode, KmStrategies,
                         testing::Values(std::vector<std::string>{"-km_mode", "bottomup", "-km_k", "4", "-output",
                                                                  "fasta_aln"},
                                         std::vector<std::string>{"-km_mode", "km_fast", "-km_k", "2", "-km_kl", "3"}),
                         [](const testing::TestParamInfo<std::vector<std::string>> &info) { return info.param[1]; });

TEST(KmMode, SettingErrors) {
  Sandbox box;
  box.write("two.fa", ">a\nACDEFGHIK\n>b\nACDFGHIK\n");
  struct Case {
    std::vector<std::string> args;
    const char *err;
  } cases[] = {
      {{"-mode", "kmzorvak", "-in", "two.fa"}, "Error: with -mode=kmzorvak sequences MUST be provided with -seq"},
      {{"-mode", "kmzorvak", "-seq", "two.fa", "-km_mode", "sideways"},
       "Please specify km_mode (topdown/bottomup/km_fast)!\n"},
      {{"-mode", "kmzorvak", "-seq", "two.fa", "-km_k", "1"}, "-km_k must be at least 2 (1 given)"},
      {{"-mode", "kmzorvak", "-seq", "two.fa", "-km_mode", "bottomup", "-km_tree", "upgma"}, "-km_tree upgma"},
      {{"-mode", "kmzorvak", "-seq", "two.fa", "-km_mode", "km_fast"}, "must be named with -outfile"},
      // an option the aligner does not know is refused before any child run
      {{"two.fa", "-mode", "kmzorvak", "-foo", "3"}, "ERROR: -foo IS NOT A PARAMETER  OF "},
      {{"-seq", "two.fa", "-mod", "kmzorvak", "-foo", "3"}, "ERROR: -mod IS NOT A PARAMETER  OF "},
      {{"-seq", "two.fa", "-mode=kmzorvak", "-km_mode", "km_fast", "-outfile", "o.aln", "-bar"},
       "ERROR: -bar IS NOT A PARAMETER  OF "},
  };
  for (const Case &c : cases) {
    const Zorvak_run run = box.run(c.args);
    EXPECT_EQ(run.status, 1) << c.err;
    EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("Could not run"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("UNSPECIFIED"), std::string::npos) << run.err;
  }
}

// A folder that cannot be made is reported on standard error.
TEST(KmModeDeathTest, TemporaryFolderThatCannotBeMade) {
  std::string templ = "/nonexistent-dir/km_XXXXXX";
  char caller[] = "test";
  EXPECT_EXIT(my_make_temp_dir(&templ[0], caller), testing::ExitedWithCode(255),
              "A temporary directory could not be created: .*\nThe error occurred in test");
}

TEST(KmMode, KmirFitsRowsToTheProfile) {
  // the last row's gap is misplaced: refitted, it lines up with the others
  Alignment *A = zvt::make_aln({{"a", "ACDEFGHIKLMNPQ"},
                                {"b", "ACDEFGHIKLMNPQ"},
                                {"c", "ACDEFGHIKLMNPQ"},
                                {"d", "AC-DEGHIKLMNPQ"}});
  EXPECT_EQ(kmir(A), A);
  EXPECT_EQ(zvt::rows_of(A),
            (std::vector<std::string>{"ACDEFGHIKLMNPQ", "ACDEFGHIKLMNPQ", "ACDEFGHIKLMNPQ", "ACDE-GHIKLMNPQ"}));
  free_aln(A);
}

// "-iterate" refits the finished alignment: a kept alignment whose last
// row has a misplaced gap comes out refitted with it, unchanged without it.
TEST(KmMode, IterateRefitsTheFinishedAlignment) {
  Sandbox box;
  const std::string aln = box.write("kept.fa",
                                    ">a\nACDEFGHIKLMNPQ\n>b\nACDEFGHIKLMNPQ\n>c\nACDEFGHIKLMNPQ\n>d\nAC-DEGHIKLMNPQ\n");
  const struct {
    const char *iterate, *last_row;
  } cases[] = {{"0", "AC-DEGHIKLMNPQ"}, {"1", "ACDE-GHIKLMNPQ"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string("-iterate ") + c.iterate);
    const Zorvak_run run = box.run({"-seq", aln, "-msa_mode", "precomputed", "-infile", aln, "-method", "fast_pair",
                                    "-iterate", c.iterate, "-output", "fasta_aln", "-outfile", "it.aln", "-quiet"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::map<std::string, std::string> rows = fasta_row_map(read_file(box.path("it.aln")));
    EXPECT_EQ(rows, (std::map<std::string, std::string>{{"a", "ACDEFGHIKLMNPQ"},
                                                         {"b", "ACDEFGHIKLMNPQ"},
                                                         {"c", "ACDEFGHIKLMNPQ"},
                                                         {"d", c.last_row}}));
  }
}

}  // namespace
