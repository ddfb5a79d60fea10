// The editing steps of the layout, assembly, selection and residue families
// run through the step interpreter on small alignments.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "alnutil/aln_convert.h"
#include "formats/aln_writers.h"
#include "reformat/reformat_actions.h"
#include "reformat/reformat_steps.h"
#include "formats/tests/writer_test_util.h"
#include "library/constraint_list.h"
#include "library/residue_pairs.h"
#include "trees/tree_nodes.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/memory.h"
#include "records/sequence.h"

using zvt::make_aln;
using zvt::names_of;
using zvt::rows_of;
using zvt::Rows;

namespace {

using Strings = std::vector<std::string>;

// Three data sets (first, second, score) and the settings of one run.
struct Steps {
  // The three data sets are declared in every case; one without rows keeps a null alignment, which
  // is how the tests give a step no second or score input.
  Sequence_data_struc *D[3] = {nullptr, nullptr, nullptr};
  Action_data_struc settings = {};

  Steps(const Steps &) = delete;
  Steps &operator=(const Steps &) = delete;
  // Builds each data set that has rows: the alignment, and from it a gap-free sequence set that
  // both structures share. The editing families are registered on each construction and stay
  // registered, so a test needs no setup of its own.
  explicit Steps(const Rows &first, const Rows &second = {}, const Rows &score = {})
  {
    connect_editing_steps();
    settings.rm_gap = 1;
    const Rows *rows[3] = {&first, &second, &score};
    for (int k = 0; k < 3; k++) {
      D[k] = declare_sequence_data_struc();
      if (rows[k]->empty()) continue;
      D[k]->A = make_aln(*rows[k]);
      D[k]->S = D[k]->A->S = aln2seq(D[k]->A);
    }
  }
  // A step may replace the sequence set of the data set, of the alignment or of both, so the
  // pointers can be equal or not. The set holds each address once, which prevents a double free.
  // They are collected before the alignments go, because A->S is read for it. Trees and libraries
  // are not released here: a test that gets one frees it itself.
  ~Steps()
  {
    std::set<void *> seqs;
    for (Sequence_data_struc *d : D) {
      if (d->S) seqs.insert(d->S);
      if (d->A && d->A->S) seqs.insert(d->A->S);
    }
    for (Sequence_data_struc *d : D) free_aln(d->A);
    for (void *S : seqs) free_sequence(static_cast<Sequence *>(S), -1);
    for (Sequence_data_struc *d : D) free_sequence_data_struc(d);
    free_char(settings.symbol_list, -1);
  }
  // Runs one step as a command line would give it. Each call works on what the previous one left,
  // so tests can chain steps. A word that is too long is reported as a failure and cut by snprintf
  // instead of overrunning its slot.
  void step(const Strings &words)
  {
    char **w = declare_char(100, 100);
    for (size_t k = 0; k < words.size(); k++) {
      EXPECT_LT(words[k].size(), 100u) << "step words hold 99 characters";
      snprintf(w[k], 100, "%s", words[k].c_str());
    }
    modify_data(D[0], D[1], D[2], w, (int)words.size(), &settings);
    free_char(w, -1);
  }
  Alignment *A(int k = 0) { return D[k]->A; }
  Strings rows(int k = 0) { return rows_of(D[k]->A); }
  Strings names(int k = 0) { return names_of(D[k]->A); }
  // Gives an empty list when the data set has no sequence set, whereas rows() and names() need an
  // alignment to be there.
  Strings seqs(int k = 0)
  {
    Strings v;
    for (int i = 0; D[k]->S && i < D[k]->S->nseq; i++) v.emplace_back(D[k]->S->seq[i]);
    return v;
  }
};

// A file of the private folder, named relative to it (step words hold 99
// characters): the caller works in that folder (zvw::In_dir).
std::string write_file(const std::string &name, const std::string &text)
{
  std::ofstream(zvw::path(name)) << text;
  return name;
}

Strings names_of_set(Sequence *S)
{
  Strings v;
  for (int i = 0; S && i < S->nseq; i++) v.emplace_back(S->name[i]);
  return v;
}

// One column read from the first row to the last. Comparing such strings shows whether a step
// moved columns as a whole or mixed letters between them. The index has to be below the row
// length.
std::string column(Alignment *A, int c)
{
  std::string s;
  for (int i = 0; i < A->nseq; i++) s += A->seq_al[i][c];
  return s;
}

// Takes its argument by value, so the caller's text stays in order. Two texts that are equal after
// sorting hold the same letters, each equally often.
std::string sorted(std::string s)
{
  std::sort(s.begin(), s.end());
  return s;
}

struct Case {
  const char *what;
  Rows first;
  Strings words;
  Strings names, rows;
};

// Each case gets a new Steps object, so no case sees the edits of the one before it; the trace
// text tells which case failed.
void run_cases(const std::vector<Case> &cases)
{
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Steps r(c.first);
    r.step(c.words);
    EXPECT_EQ(r.names(), c.names);
    EXPECT_EQ(r.rows(), c.rows);
  }
}

// The five columns hold 0, 2, 3, 1 and 0 gaps, which gives the gap thresholds something to tell
// apart. The lower-case a is there for the steps that depend on case.
const Rows three = {{"r1", "AC-DE"}, {"r2", "A--DF"}, {"r3", "a---G"}};

// Steps that end the run: the exit status and a part of the message.
struct Ending {
  // One failing call: its words, a regular expression found in the message, and the exit status.
  // Steps that print a report and stop successfully set the status to 0.
  Strings words;
  const char *message;
  int status = 1;
};

// The data sets are built inside the tested statement, so both they and the step exist only in the
// child process. A step that returns instead of exiting fails the case.
void expect_endings(const Rows &rows, const std::vector<Ending> &cases)
{
  for (const Ending &c : cases) {
    SCOPED_TRACE(c.words[0]);
    EXPECT_EXIT(
        {
          Steps r(rows);
          r.step(c.words);
        },
        testing::ExitedWithCode(c.status), c.message);
  }
}

}  // namespace

// ------------------------------------------------------------- layout steps

TEST(LayoutSteps, RowsAndColumnsTable)
{
  // In the shared rows, rmgap 50 drops the second column, where 2 of 3 are gaps, and keeps the
  // fourth with 1 of 3. rmgap_col keeps the width: where the named row has a gap the other rows
  // get one too, so the C of r1 goes. Row 1 has its one gap in the all-gap column, so nothing
  // changes. In aln2short_aln the seven letters between the Cs give three x, as a group begun
  // counts as well. ungap refills shorter rows at the end: "A--DF" becomes "ADF-".
  run_cases({
      {"rmgap removes the all-gap columns", three, {"rmgap"}, {"r1", "r2", "r3"}, {"ACDE", "A-DF", "a--G"}},
      {"rmgap 50 also the half-gap ones", three, {"rmgap", "50"}, {"r1", "r2", "r3"}, {"ADE", "ADF", "a-G"}},
      {"rmgap 0 removes nothing", three, {"rm_gap", "0"}, {"r1", "r2", "r3"}, {"AC-DE", "A--DF", "a---G"}},
      {"reorder invert", three, {"reorder", "invert"}, {"r3", "r2", "r1"}, {"a---G", "A--DF", "AC-DE"}},
      {"invert reverses every row", three, {"invert"}, {"r1", "r2", "r3"}, {"ED-CA", "FD--A", "G---a"}},
      {"rotate with a prefix", {{"a", "AC"}, {"b", "GT"}}, {"rotate", "col"}, {"col_01", "col_02"}, {"AG", "CT"}},
      {"rotate without a prefix", {{"a", "AC"}, {"b", "GT"}}, {"rotate"}, {"1", "2"}, {"AG", "CT"}},
      {"rmgap_col by one row", three, {"rmgap_col", "r2"}, {"r1", "r2", "r3"}, {"A--DE", "A--DF", "a---G"}},
      {"rmgap_col by row number", three, {"rmgap_col", "#1"}, {"r1", "r2", "r3"}, {"AC-DE", "A--DF", "a---G"}},
      {"rmlower with the default symbol", three, {"rmlower"}, {"r1", "r2", "r3"}, {"AC-DE", "A--DF", "----G"}},
      {"rm_lower with a symbol", three, {"rm_lower", "x"}, {"r1", "r2", "r3"}, {"AC-DE", "A--DF", "x---G"}},
      {"ungap pads the ungapped rows", three, {"ungap"}, {"r1", "r2", "r3"}, {"ACDE", "ADF-", "aG--"}},
      {"rm_target_pdb cuts names at the underscore",
       {{"abc_1xyz_A", "A"}, {"_x", "C"}, {"plain", "D"}},
       {"rm_target_pdb"},
       {"abc", "_", "plain"},
       {"A", "C", "D"}},
      {"aln2short_aln keeps C and writes x per three others",
       {{"a", "CAAAAAAAC"}},
       {"aln2short_aln", "C", "x", "3"},
       {"a"},
       {"CxxxC"}},
      {"remove_aa cuts a window and drops its columns",
       {{"a", "ACDEFG"}, {"b", "ACDEFG"}},
       {"remove_aa", "3", "1", "1", "0"},
       {"a", "b"},
       {"ACFG", "ACFG"}},
  });
}

// The order and the choice of rows come from the second input, the residues from the first: r2 is
// not listed and goes, and r1 keeps ACDE although the second input has AC.
TEST(LayoutSteps, ReorderByTheSecondInputKeepsSharedRows)
{
  Steps r(three, {{"r3", "aG"}, {"r1", "AC"}});
  r.step({"reorder"});
  EXPECT_EQ(r.names(), (Strings{"r3", "r1"}));
  EXPECT_EQ(r.seqs(), (Strings{"aG", "ACDE"}));
}

TEST(LayoutSteps, SettingsOfNumbersAndLineLength)
{
  Steps r(three);
  r.step({"seqnos"});
  EXPECT_EQ(r.A()->output_res_num, 1);
  r.step({"original_seqnos"});
  EXPECT_EQ(r.A()->output_res_num, 2);
  // The line length is a global of the process, so it is saved here and put back at the end for
  // the tests that follow.
  const int saved = landscape_msa;
  r.step({"landscape", "60"});
  EXPECT_EQ(landscape_msa, 60);
  r.step({"landscape", "0"});
  EXPECT_EQ(landscape_msa, -1);
  // Set to another value first, so that the -1 expected next has to come from the step without a
  // word and not from the call before.
  landscape_msa = 5;
  r.step({"landscape"});
  EXPECT_EQ(landscape_msa, -1);
  landscape_msa = saved;
}

TEST(LayoutSteps, ScaleRowsNumberTheColumns)
{
  Steps r(Rows{{"a", "ACDEFGHIKLMN"}});
  r.step({"add_scale"});
  EXPECT_EQ(r.names(), (Strings{"a", "1", "10"}));
  // The scale is one extra row per decimal place, added below the data. Column 10 reads 0 in the
  // units row and 1 in the tens row, and column 12 reads 2 and 1.
  EXPECT_EQ(r.rows()[1], "123456789012");
  EXPECT_EQ(r.rows()[2], "000000000111");
}

TEST(LayoutSteps, RandomStepsKeepWhatTheyMustKeep)
{
  // Set for the whole test and removed at its end. The checks compare contents and not one
  // particular order, so they hold for whatever is drawn.
  setenv("DEBUG_SRAND", "1", 1);
  const Rows rows = {{"a", "ACDEF-GH"}, {"b", "AC-EFWGH"}, {"c", "KCDE--GH"}};
  {
    Steps r(rows);
    r.step({"aln2random_aln", "C"});
    EXPECT_EQ(r.names(), (Strings{"a", "b", "c"}));
    Alignment *in = make_aln(rows);
    // Mode C shuffles within a column: each column keeps its letters, and the loop after this one
    // requires that the gaps stay in place.
    for (int c = 0; c < 8; c++) EXPECT_EQ(sorted(column(r.A(), c)), sorted(column(in, c))) << c;
    for (int i = 0; i < 3; i++)
      for (int c = 0; c < 8; c++) EXPECT_EQ(r.A()->seq_al[i][c] == '-', in->seq_al[i][c] == '-');
    free_aln(in);
  }
  {
    Steps r(rows);
    r.step({"aln2random_aln", "R"});
    std::string all_in, all_out;
    for (auto &x : rows) all_in += x.second;
    for (auto &x : r.rows()) all_out += x;
    // Mode R promises less: just the letters of the whole alignment stay the same, so they are
    // pooled before they are compared.
    EXPECT_EQ(sorted(all_out), sorted(all_in));
  }
  {
    Steps r(rows);
    r.step({"aln2random_aln", "NO"});
    EXPECT_EQ(r.rows(), (Strings{"ACDEF-GH", "AC-EFWGH", "KCDE--GH"}));
  }
  for (const char *step : {"aln2sample", "reorder_column"}) {
    SCOPED_TRACE(step);
    Steps r(rows);
    // A count of 0 asks aln2sample for all the columns, so both steps amount to a new column order
    // and can share the same check.
    r.step({step, step == std::string("aln2sample") ? "0" : "random"});
    Alignment *in = make_aln(rows);
    std::multiset<std::string> a, b;
    for (int c = 0; c < 8; c++) a.insert(column(in, c)), b.insert(column(r.A(), c));
    // Multisets ignore the order but count repeats: no column may be lost, doubled or broken up
    // between its rows.
    EXPECT_EQ(a, b);
    EXPECT_EQ(r.names(), (Strings{"a", "b", "c"}));
    free_aln(in);
  }
  {
    Steps r(rows);
    r.step({"aln2sample", "3"});
    EXPECT_EQ(r.A()->len_aln, 3);
  }
  {
    Steps r(rows);
    // Sixteen columns drawn from eight have to repeat some, so the check is that each one exists
    // in the input, not how often it occurs.
    r.step({"aln2bootstrap", "16"});
    Alignment *in = make_aln(rows);
    std::set<std::string> cols;
    for (int c = 0; c < 8; c++) cols.insert(column(in, c));
    // Has to stop the test on failure, because the loop below reads 16 columns.
    ASSERT_EQ(r.A()->len_aln, 16);
    for (int c = 0; c < 16; c++) EXPECT_TRUE(cols.count(column(r.A(), c))) << c;
    free_aln(in);
  }
  {
    Steps r(rows);
    r.step({"reorder", "scramble"});
    const Strings got = r.rows();
    EXPECT_EQ(std::multiset<std::string>(got.begin(), got.end()),
              std::multiset<std::string>({"ACDEF-GH", "AC-EFWGH", "KCDE--GH"}));
  }
  {
    Steps r(rows);
    // The step replaces the input by three new sequences of 100 lower-case amino acids; the
    // sequence set has to follow, or it would still describe the old rows.
    r.step({"random", "3"});
    ASSERT_EQ(r.A()->nseq, 3);
    for (const std::string &row : r.rows()) {
      EXPECT_EQ(row.size(), 100u);
      EXPECT_EQ(row.find_first_not_of("acdefghiklmnpqrstvwy"), std::string::npos);
    }
    EXPECT_EQ(r.D[0]->S->nseq, 3);
  }
  unsetenv("DEBUG_SRAND");
}

// Columns 1 and 3 are the same, and so are 2 and 4: the tree of the columns
// puts each pair side by side and becomes the data set's tree.
TEST(LayoutSteps, ReorderColumnsAlongATreeOfTheColumns)
{
  Steps r(Rows{{"a", "AWAWC"}, {"b", "KLKLC"}, {"c", "MNMNC"}});
  r.step({"reorder_column", "tree", "nj"});
  EXPECT_EQ(r.names(), (Strings{"a", "b", "c"}));
  ASSERT_NE(r.D[0]->T, nullptr);
  const std::string row = r.rows()[0];
  EXPECT_EQ(sorted(row), "AACWW");
  EXPECT_NE(row.find("AA"), std::string::npos) << row;
  EXPECT_NE(row.find("WW"), std::string::npos) << row;
  // The rows have no gaps, so the renewed sequences have to equal them; a stale set would still
  // have the old column order.
  EXPECT_EQ(r.seqs()[1], r.rows()[1]);
  // The destructor of Steps does not free trees, so it is done here, and the pointer is cleared to
  // keep a freed address out of the data set.
  free_tree(r.D[0]->T);
  r.D[0]->T = nullptr;
}

TEST(LayoutSteps, CleanMalnWarnsAndKeepsTheAlignment)
{
  // The third group is the score set. Without it the step ends the run, as the table of bad
  // arguments shows.
  Steps r(three, {}, {{"r1", "12345"}, {"r2", "12345"}, {"r3", "12345"}});
  testing::internal::CaptureStderr();
  r.step({"clean_maln"});
  EXPECT_NE(testing::internal::GetCapturedStderr().find("not supported"), std::string::npos);
  EXPECT_EQ(r.rows(), (Strings{"AC-DE", "A--DF", "a---G"}));
}

TEST(LayoutStepsDeathTest, BadArgumentsEndTheRun)
{
  // The rows have five columns and there is no second or score input, so each call breaks exactly
  // one requirement. The value that was rejected is repeated in the message wherever a number is
  // at fault.
  expect_endings(three, {
      {{"aln2sample", "-2"}, "action aln2sample: the number of columns -2 is below 0"},
      {{"aln2bootstrap", "many"}, "the number of columns many is not an integer"},
      {{"random", "-3"}, "action random: the number of sequences -3"},
      {{"remove_aa", "9", "1", "1", "0"}, "action remove_aa: position 9 is outside the alignment"},
      {{"remove_aa", "2", "-1", "1", "0"}, "the length -1 is negative"},
      {{"reorder"}, "action reorder: needs a second input"},
      {{"reorder", "tree"}, "needs a tree in the second input"},
      {{"clean_maln"}, "You Need an evaluation File"},
  });
}

// ----------------------------------------------------------- assembly steps

TEST(AssemblySteps, BlocksAndConcatenationTable)
{
  // Thirty letters with K at position 10 and L at position 11, so the extracted text shows where
  // counting starts. The second row is nothing but gaps and has to be cut along with the first.
  const Rows twenty = {{"r1", "ABCDEFGHIKLMNPQRSTVWYACDEFGHIK"}, {"r2", "------------------------------"}};
  // The same numbers 10 and 20 mean different blocks. With a row name they give its residues 11 to
  // 20, L to W; with "cons" they give columns 10 to 19, K to V. extract_pos_list counts from 1 and
  // includes both ends, so 3 and 10-12 give C, K and L. In force_aln a sequence may be given by
  // name or by number from 1: residue 1 of row 2 is moved under residue 1 of a, and the rest of
  // that row stays where it was.
  run_cases({
      {"extract_block by residues of a row",
       twenty,
       {"extract_block", "r1", "10", "20"},
       {"r1", "r2"},
       {"LMNPQRSTVW", "----------"}},
      {"extract_block by columns", twenty, {"extract_block", "cons", "10", "20"}, {"r1", "r2"}, {"KLMNPQRSTV", "----------"}},
      {"extract_pos_list", twenty, {"extract_pos_list", "3", "10-12"}, {"r1", "r2"}, {"CKL", "---"}},
      {"force_aln aligns two residues",
       {{"a", "ACDEF--"}, {"b", "--ACDEF"}},
       {"force_aln", "a", "1", "2", "1"},
       {"a", "b"},
       {"ACDEF--", "A--CDEF"}},
      {"unalign_groups slides a lower-case residue to the next residue of its row",
       {{"a", "Ac---D"}, {"b", "A-G--D"}},
       {"unalign_groups"},
       {"a", "b"},
       {"A-cD", "AG-D"}},
      {"aln2unalign without digits only upper-cases and drops gap columns",
       {{"a", "ac-D"}, {"b", "AC-D"}},
       {"aln2unalign"},
       {"a", "b"},
       {"ACD", "ACD"}},
  });
}

// A name that only one input has is filled with gaps over the width of the other: a gets three at
// the end and c two at the start. The shared b is joined to DEFGH.
TEST(AssemblySteps, CatAlnJoinsTheInputsByName)
{
  Steps r(Rows{{"a", "AC"}, {"b", "DE"}}, {{"b", "FGH"}, {"c", "KLM"}});
  r.step({"cat_aln"});
  EXPECT_EQ(r.names(), (Strings{"a", "b", "c"}));
  EXPECT_EQ(r.rows(), (Strings{"AC---", "DEFGH", "--KLM"}));
}

TEST(AssemblySteps, CatAlnJoinsTheFilesNamedByTheRows)
{
  zvw::In_dir here(zvw::test_dir());
  const std::string f1 = write_file("cat1.fasta_aln", ">x\nAC-\n>y\nAGT\n");
  const std::string f2 = write_file("cat2.fasta_aln", ">x\nWW\n>y\nW-\n");
  // Without file words the row names are taken as file names, and the residues of these rows play
  // no part in the result.
  Steps r(Rows{{f1, "A"}, {f2, "C"}});
  r.step({"cat_aln"});
  EXPECT_EQ(r.names(), (Strings{"x", "y"}));
  EXPECT_EQ(r.rows(), (Strings{"AC-WW", "AGTW-"}));
  // The sequence set is rebuilt from the joined rows without their gaps, so that it agrees with
  // the new alignment.
  EXPECT_EQ(r.seqs(), (Strings{"ACWW", "AGTW"}));

  Steps files(Rows{{"a", "AC"}, {"b", "DE"}});
  // With file words the alignment at hand is the first block and the files follow, so x starts
  // with two gaps for the columns of a and b.
  files.step({"cat_aln", f1, f2});
  EXPECT_EQ(files.names(), (Strings{"a", "b", "x", "y"}));
  EXPECT_EQ(files.rows()[2], "--AC-WW");
}

TEST(AssemblySteps, ChainKeepsTheIntermediateRows)
{
  zvw::In_dir here(zvw::test_dir());  // the similarity cache file goes to the private folder
  // s1 and s2 have no letter in common, but m shares half its columns with each, so the path s2,
  // m, s1 has three members and a weakest link of 50 %. The row x resembles none of them and drops
  // out. The second input names just the two ends.
  Steps r(Rows{{"s1", "AAAAAAAAAA"}, {"x", "KKKKKKKKKK"}, {"m", "AAAAAWWWWW"}, {"s2", "WWWWWWWWWW"}},
          Rows{{"s2", "W"}, {"s1", "A"}});
  testing::internal::CaptureStderr();
  r.step({"chain"});
  const std::string report = testing::internal::GetCapturedStderr();
  EXPECT_NE(report.find("#s2 s1 N: 3 Lower: 50"), std::string::npos) << report;
  // The kept rows stay in the order of the alignment, not in that of the path.
  EXPECT_EQ(r.names(), (Strings{"s1", "m", "s2"}));
}

TEST(AssemblySteps, ForceAlnReadsPairsFromALibraryFile)
{
  zvw::In_dir here(zvw::test_dir());
  // The pair line ties residue 1 of a to residue 3 of b. To bring the A of the first under the D
  // of the second, the two rows change places around the third column.
  std::string f = write_file("pairs.lib", "! ZV_LIB_FORMAT_02\na x 1 b y 3\n");
  Steps r(Rows{{"a", "ACD--"}, {"b", "--ACD"}});
  testing::internal::CaptureStderr();
  r.step({"force_aln", f});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "\nFORCE: a 1 b 3\n");
  EXPECT_EQ(r.rows(), (Strings{"--ACD", "ACD--"}));
}

TEST(AssemblySteps, CollapseAndMergeAnnotation)
{
  {
    Steps r(Rows{{"a", "AC"}, {"b", "AC"}, {"c", "WW"}});
    r.step({"collapse_aln", "ab", "a", "b"});
    EXPECT_EQ(r.names(), (Strings{"ab", "c"}));
    // The data set and its alignment have to end up with the same sequence set; otherwise one of
    // them would still describe the rows before the collapse.
    EXPECT_EQ(r.D[0]->S, r.A()->S);
  }
  {
    Steps r(Rows{{"a", "AC-D"}, {"b", "ACED"}}, {}, {{"a", "3---"}, {"b", "7---"}});
    r.step({"merge_annotation", "a"});
    // In the first column the 7 of row b, not the 3 that a has itself, replaces the residue of a.
    // Columns without a digit keep their letter.
    EXPECT_EQ(r.rows()[0], "7C-D");
  }
}

// An illegal range keeps the alignment unchanged and a column outside it is
// skipped, each with a warning naming the word.
TEST(AssemblySteps, IllegalPositionListWordsAreWarnedAbout)
{
  // Hides the file-level Case inside this test, as a warning is expected here in place of the row
  // names.
  struct Case {
    Strings words;
    const char *warning;
    Strings rows;
  } cases[] = {
      {{"extract_pos_list", "12-10"}, "Illegal coordinates in extract_pos_list [12-10]", {"ACDEFGHIK", "ACDEFGHIK"}},
      {{"extract_pos_list", "5-30"}, "Illegal coordinates in extract_pos_list [5-30]", {"ACDEFGHIK", "ACDEFGHIK"}},
      {{"extract_pos_list", "3", "40"}, "Illegal coordinates in extract_pos_list [40]", {"D", "D"}},
  };
  for (const Case &c : cases) {
    Steps r(Rows{{"r1", "ACDEFGHIK"}, {"r2", "ACDEFGHIK"}});
    testing::internal::CaptureStderr();
    r.step(c.words);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(c.warning), std::string::npos) << err;
    EXPECT_EQ(r.rows(), c.rows) << c.warning;
  }
}

TEST(AssemblyStepsDeathTest, BadArgumentsAndStepsNotBuilt)
{
  const Rows rows = {{"r1", "ACDEFGHIK"}, {"r2", "ACDEFGHIK"}};
  // Both rows have nine residues, which fixes the limits in the messages. Block ends by residue
  // run from 0 to 9, while realign_block accepts a last column up to 10, one past the end.
  // Sequence numbers start at 1, so 0 is no row. cat_aln without words tries to open a file called
  // r1, and an empty file is refused by force_aln for lack of its format line.
  expect_endings(rows, {
      {{"extract_block", "nobody", "1", "3"}, "nobody is neither a row of the alignment nor \"cons\""},
      {{"extract_block", "r1", "2", "30"}, "the block end 30 is outside 0..9"},
      {{"extract_block", "r1", "-1", "3"}, "the block start -1 is outside"},
      {{"extract_block", "cons", "5", "3"}, "the block end 3 is not after its start 5"},
      {{"extract_pos_list", "3", "x40"}, "action extract_pos_list: x40 is neither a column number nor a range"},
      {{"cat_aln"}, "could not read the alignment file r1"},
      {{"merge_annotation", "nobody"}, "nobody is not a row"},
      {{"realign_block", "5", "2"}, "action realign_block: the last column 2 is not after the first 5"},
      {{"realign_block", "2", "40"}, "the last column 40 is outside 1..10"},
      {{"realign_block", "2", "5", "/nonexistent/aligner"}, "the aligner /nonexistent/aligner gave no alignment"},
      {{"seq2msa", "no_such_mt"}, "no_such_mt"},
      {{"force_aln", "0", "1", "r2", "2"}, "action force_aln: wrong sequence index: 0 is not a row"},
      {{"force_aln", "r1", "1", "nobody", "2"}, "wrong sequence index: nobody"},
      {{"force_aln", "r1", "99", "r2", "2"}, "residue 99 of r1 is outside 1..9"},
      {{"force_aln", "/dev/null"}, "force_aln requires files in ZV_LIB_FORMAT_02"},
      {{"chain", "x", "y"}, "action chain: needs a second input"},
  });
}

// ---------------------------------------------------------- selection steps

TEST(SelectionSteps, ExtractionAndRemovalTable)
{
  // The rows have unequal lengths on purpose: some steps fill s3 up to the full width and others
  // give it back as it is, and the expected rows record which.
  const Rows rows = {{"s1", "ACDEFGHIKLMNPQRSTVWYACDEF"}, {"s2", "----FGHIK----------------"}, {"s3", "WWWW"}};
  // Here both ends count from 1 and are included: 10 to 20 of s1 is L to Y, eleven residues, one
  // more than extract_block gives by residue. A "*" leaves an end open and so does an end of 0.
  // The new names carry the range that was really used, such as a_5_7 for 5 to 0. For unique the
  // first row of a name stays, so empty has to run before it: otherwise the gap-only row would
  // displace the one with residues.
  run_cases({
      {"extract_seq s1 10 20", rows, {"extract_seq", "s1", "10", "20"}, {"s1_10_20"}, {"LMNPQRSTVWY"}},
      {"extract_seq s1 * 20", rows, {"extract_seq", "s1", "*", "20"}, {"s1_1_20"}, {"ACDEFGHIKLMNPQRSTVWY"}},
      {"extract_seq of a row by number", rows, {"extract_seq", "3"}, {"s3_1_4"}, {"WWWW"}},
      {"extract_seq * 5 0 leaves out empty later rows",
       {{"a", "ACDEFGH"}, {"b", "ACD----"}, {"c", "----KLM"}},
       {"extract_seq", "*", "5", "0"},
       {"a_5_7", "c_5_7"},
       {"FGH", "KLM"}},
      {"ls_extract_seq keeps the set's order", rows, {"ls_extract_seq", "s3", "s1"}, {"s1", "s3"},
       {"ACDEFGHIKLMNPQRSTVWYACDEF", "WWWW---------------------"}},
      {"remove_seq by name", rows, {"remove_seq", "s2"}, {"s1", "s3"},
       {"ACDEFGHIKLMNPQRSTVWYACDEF", "WWWW---------------------"}},
      {"remove_seq unique", {{"a", "AC"}, {"b", "DE"}, {"a", "AC"}}, {"rm_seq", "unique"}, {"a", "b"}, {"AC", "DE"}},
      {"remove_seq empty before unique",
       {{"a", "--"}, {"a", "AC"}},
       {"remove_seq", "empty", "unique"},
       {"a"},
       {"AC"}},
      {"grep keeps the matching names", rows, {"grep", "NAME", "KEEP", "s[13]"}, {"s1", "s3"},
       {"ACDEFGHIKLMNPQRSTVWYACDEF", "WWWW"}},
  });
}

TEST(SelectionSteps, ExtractEveryRowWholeAndKeepName)
{
  {
    Steps r(Rows{{"a", "AC-D"}, {"b", "ACED"}});
    r.step({"extract_seq", "*", "*", "*"});
    EXPECT_EQ(r.names(), (Strings{"a_1_4", "b_1_4"}));
    // The rows come out without their gaps and are filled up at the end, so AC-D gives ACD-. The 4
    // in its name is the width of the row, not its three residues.
    EXPECT_EQ(r.rows(), (Strings{"ACD-", "ACED"}));
  }
  {
    Steps r(Rows{{"s1", "ACDEFGHIKLMNPQRSTVWY"}});
    // Changes a setting and no row; the setting stays in force for later steps of the same run, so
    // the range is not added to the name below.
    r.step({"keep_name"});
    EXPECT_EQ(r.settings.keep_name, 1);
    r.step({"extract_seq", "s1", "10", "20"});
    EXPECT_EQ(r.names(), (Strings{"s1"}));
  }
  {
    zvw::In_dir here(zvw::test_dir());
    // The rows are picked by name alone: b has other residues here than in the alignment. A name
    // that is not found brings a warning and the rest is still extracted.
    std::string f = write_file("names.fasta", ">b\nAAA\n>zz\nC\n");
    Steps r(Rows{{"a", "AC"}, {"b", "DE"}});
    testing::internal::CaptureStderr();
    r.step({"extract_seq_list", f});
    EXPECT_NE(testing::internal::GetCapturedStderr().find("WARNING: zz could not be extracted"), std::string::npos);
    EXPECT_EQ(r.names(), (Strings{"b"}));
  }
}

// The library of the first data set keeps the entries between the listed
// sequences, renumbered in the list's order; extract_seq_list does the same
// on a data set with a library.
TEST(SelectionSteps, LibraryRestrictedToAListOfSequences)
{
  zvw::In_dir here(zvw::test_dir());
  const std::string list = write_file("sub.fasta_seq", ">c\nACDGH\n>a\nACDE\n>zz\nAAA\n");
  for (const char *step : {"extract_lib_list", "extract_seq_list"}) {
    SCOPED_TRACE(step);
    Steps r(Rows{{"a", "acde"}, {"b", "acdf"}, {"c", "acdgh"}});
    Sequence *S = r.D[0]->S;
    Constraint_list *CL = declare_constraint_list(S, nullptr, nullptr, 0, nullptr, nullptr);
    // An entry starts with a sequence, its residue and the weight; the partner sequence and its
    // residue stand at indices 5 and 6. So {2, 5, 12, 1, 0, 0, 4, 0} ties residue 5 of c to
    // residue 4 of a with weight 12. Two of the four entries involve b, which is not on the list.
    for (const std::vector<int> &e : std::vector<std::vector<int>>{
             {1, 1, 53, 1, 0, 0, 1, 0}, {2, 2, 40, 1, 0, 0, 2, 0}, {2, 5, 12, 1, 0, 0, 4, 0}, {2, 3, 30, 1, 0, 1, 3, 0}}) {
      // A copy, because the list is constant here and add_entry2list takes a pointer to plain int.
      std::vector<int> entry = e;
      add_entry2list(entry.data(), CL);
    }
    r.D[0]->CL = CL;
    r.step({step, list});
    Constraint_list *sub = r.D[0]->CL;
    ASSERT_NE(sub, CL);
    // The sequences follow the order of the list, c before a, and zz is left out as the input has
    // no such sequence.
    EXPECT_EQ(names_of_set(sub->S), (Strings{"c", "a"}));
    char *dump = canonical_constraint_list(sub);
    // Of the four entries the two between c and a remain, each written from both sides, with
    // weights and residue numbers unchanged.
    EXPECT_STREQ(dump, "c 2 a 2 40 1 0\nc 5 a 4 12 1 0\na 2 c 2 40 1 0\na 4 c 5 12 1 0\n");
    vfree(dump);
    free_constraint_list_full(sub);
    // Cleared after the free, so that the data set does not reach the destructor with the address
    // of a released library.
    r.D[0]->CL = nullptr;
  }
}

TEST(SelectionSteps, GapTrimDropsTheGappiestRows)
{
  Steps r(Rows{{"a", "ACDEFGHIKL"}, {"b", "ACDEFGHIKL"}, {"c", "ACDEFGHIKL"}, {"gappy", "A---------"}});
  // Captured just to keep the step's report out of the test output; the text is dropped.
  testing::internal::CaptureStderr();
  r.step({"gap_trim", "50"});
  testing::internal::GetCapturedStderr();
  const Strings names = r.names();
  // The row with nine gaps in ten columns has to be gone. What becomes of the others is left open
  // by this test.
  EXPECT_EQ(std::count(names.begin(), names.end(), "gappy"), 0);
}

TEST(SelectionSteps, TrimmingAndFilteringBySimilarity)
{
  // Identities to follow the cases with: a and b share 9 of 10 columns, a and c 5, c and d 5, and
  // a and d none.
  const Rows rows = {{"a", "ACDEFGHIKL"}, {"b", "ACDEFGHIKV"}, {"c", "ACDEFWWWWW"}, {"d", "WWWWWWWWWW"}};
  // _I sets an upper limit against the reference: with 60, b at 90 % goes and c at 50 % stays. _i
  // sets a lower limit: with 40 around d, a and b at 0 % go. Without a name the first row is the
  // reference, and the reference itself always stays. At 60 % identity a and b form one group, so
  // trimZV2 returns three rows.
  run_cases({
      {"sim_filter keeps the reference and the rows up to 60 %", rows, {"sim_filter", "_I60"}, {"a", "c", "d"},
       {"ACDEFGHIKL", "ACDEFWWWWW", "WWWWWWWWWW"}},
      {"sim_filter around a named reference", rows, {"sim_filter", "_i40", "d"}, {"c", "d"},
       {"ACDEFWWWWW", "WWWWWWWWWW"}},
      {"master_trim around the first row", rows, {"master_trim", "aln_K_#1"}, {"a", "c", "d"},
       {"ACDEFGHIKL", "ACDEFWWWWW", "WWWWWWWWWW"}},
      {"trimZV with a count no smaller than the set keeps every row, ungapped", {{"a", "AC-D"}, {"b", "ACED"}},
       {"trimZV", "N2"}, {"a", "b"}, {"ACD-", "ACED"}},
      {"trimZV on a single row keeps it", {{"a", "AC-D"}}, {"trimZV", "S20"}, {"a"}, {"ACD"}},
      {"trimZV2 keeps one row per group at 60 % identity, in group order", rows, {"trimZV2", "MINID", "60"},
       {"d", "c", "a"}, {"WWWWWWWWWW", "ACDEFWWWWW", "ACDEFGHIKL"}},
  });
  {
    Steps r(rows);
    r.step({"trim", "%80"});  // one of the close pair goes
    const Strings names = r.names();
    EXPECT_EQ(names.size(), 3u);
    // Which row of the close pair is dropped is not fixed, so the test counts three rows and asks
    // for c and d by name.
    EXPECT_EQ(std::count(names.begin(), names.end(), "c") + std::count(names.begin(), names.end(), "d"), 2);
    EXPECT_EQ(r.seqs().size(), 3u);
  }
  {
    // the rows of the other data set are always kept
    Steps r(rows, Rows{{"a", "ACDEFGHIKL"}});
    r.step({"trim", "%80"});
    EXPECT_EQ(r.names(), (Strings{"a", "c", "d"}));
    EXPECT_EQ(r.seqs(), (Strings{"ACDEFGHIKL", "ACDEFWWWWW", "WWWWWWWWWW"}));
  }
  {
    Steps r(rows);
    r.step({"trim", "_F1_n3"});  // the end filter keeps every row here
    EXPECT_EQ(r.names().size(), 3u);
  }
  {
    Steps r(Rows{{"a", "ACDEFGHIKL"}, {"b", "ACDEFGHIKV"}, {"w", "WWWWWWWWWW"}, {"y", "YYYYYYYYYY"}});
    testing::internal::CaptureStderr();
    r.step({"seq2filter", "80", "101"});
    testing::internal::GetCapturedStderr();
    // a and b find each other at 90 %, inside the range 80 to 101. w and y resemble no other
    // sequence and are left out.
    EXPECT_EQ(r.seqs(), (Strings{"ACDEFGHIKL", "ACDEFGHIKV"}));
  }
}

TEST(SelectionStepsDeathTest, KmeansWritesOneFilePerCluster)
{
  zvw::In_dir here(zvw::test_dir());
  const Rows rows = {{"a1", "AAAAAAAAAACCCCCCCCCC"}, {"w1", "WWWWWWWWWWYYYYYYYYYY"}, {"a2", "AAAAAAAAAACCCCCCCCCA"}};
  // The step ends the program itself after writing its files, with status 0, so it needs a child
  // process although nothing fails. The size in the message may be 1 or 2, as the numbering of the
  // clusters is not fixed.
  EXPECT_EXIT(
      {
        Steps r(rows);
        r.step({"kmeans", "2", "diaa", "km"});
      },
      testing::ExitedWithCode(0), "Group 2: [12] seq ---> km.cluster_2.fasta");
  // The files written by the child remain in the private folder. They are joined before the search
  // because either cluster may hold either group.
  const std::string all = zvt::slurp(zvw::path("km.cluster_1.fasta")) + zvt::slurp(zvw::path("km.cluster_2.fasta"));
  EXPECT_NE(all.find(">w1\nWWWWWWWWWWYYYYYYYYYY\n"), std::string::npos);
  EXPECT_NE(all.find(">a2\n"), std::string::npos);
}

TEST(SelectionStepsDeathTest, BadArgumentsAndStepsNotBuilt)
{
  const Rows rows = {{"s1", "ACDEFGHIK"}, {"s2", "ACDEFGHIK"}};
  // A rejected number is named together with its limits, which come from the nine residues of the
  // rows. The two grep cases are correct calls that match no row to keep: that ends the run too,
  // instead of writing an empty result. Bars are escaped where they belong to the usage text,
  // since each message is a regular expression.
  expect_endings(rows, {
      {{"extract_seq", "nobody", "1", "3"}, "Could not find Sequence nobody"},
      {{"extract_seq", "s1", "1", "30"}, "the end 30 is outside 0..9"},
      {{"extract_seq", "s1", "-2", "3"}, "the start -2 is outside"},
      {{"extract_seq", "s1", "5", "3"}, "the end 3 is before the start 5"},
      {{"extract_seq", "s1", "5"}, "needs a name list, or triplets"},
      {{"gap_trim", "-5"}, "the percentage -5 is outside 0..100"},
      {{"extract"}, "needs a coordinate file given with -coor"},
      {{"trimZV", "X5"}, "Indicate the maximum number of sequences Nnseq"},
      {{"trimZV2"}, "TrimZV2 <NSEQ \\| MINID>"},
      {{"count_misc"}, "needs an activity alignment as the second input"},
      {{"trimZV2", "NSEQS", "2"}, "TrimZV2 <NSEQ \\| MINID>"},
      {{"kmeans"}, "-kmeans <nclusters> <mode:diaa|triaa> <outputname>"},
      {{"sim_filter", "_I50", "nobody"}, "nobody is not a valid sequence"},
      {{"extract_lib_list", "x"}, "action extract_lib_list: needs a library input"},
      {{"grep", "NAME", "REMOVE", "s"}, "grep NAME REMOVE s leaves no sequence: nothing to write"},
      {{"grep", "SEQ", "KEEP", "W"}, "grep SEQ KEEP W leaves no sequence"},
  });
}

TEST(SelectionStepsDeathTest, CountMiscFindsTheMotifOfEachCompound)
{
  // column 0 follows both compounds, column 1 neither
  const Rows seqs = {{"s1", "KAW"}, {"s2", "KCW"}, {"s3", "EAW"}, {"s4", "ECW"}};
  // The pattern is matched against stderr alone, so standard output is sent there first. This
  // happens in the child and leaves the output of the test program as it is. The group in the
  // middle of the pattern lets the match run over line ends.
  EXPECT_EXIT(
      {
        dup2(2, 1);
        Steps r(seqs, Rows{{"s1", "IO"}, {"s2", "IO"}, {"s3", "OI"}, {"s4", "OI"}});
        r.step({"count_misc"});
      },
      testing::ExitedWithCode(0),
      "MotifCompound 0 pred: 1.00 motif: \\[K\\]-SCORE: 1(.|\n)*MotifCompound 1 pred: 1.00 motif: \\[E\\]-SCORE: 1");
  EXPECT_EXIT(
      {
        Steps r(seqs, Rows{{"s1", "IO"}, {"s2", "IO"}});
        r.step({"count_misc"});
      },
      testing::ExitedWithCode(1), "the activity alignment has 2 rows for 4 sequences");
}

// ------------------------------------------------------------ residue steps

TEST(ResidueSteps, CaseFiltersTable)
{
  // The scores of r1 rise from 0 to 8, so a score picks out a single residue: 5 is the g, and
  // [3-5] is e, f and g. r2 has 5 throughout, also under its gap, which has to remain a gap. A
  // rule without a score, such as "ak", turns each a into k wherever it stands.
  const Rows rows = {{"r1", "acdefghik"}, {"r2", "ACDEF-GHI"}};
  const Rows scores = {{"r1", "012345678"}, {"r2", "555555555"}};
  struct {
    const char *what;
    Strings words;
    Strings rows;
  } cases[] = {
      {"upper every residue", {"upper"}, {"ACDEFGHIK", "ACDEF-GHI"}},
      {"upper the residues scored 5", {"upper", "5"}, {"acdefGhik", "ACDEF-GHI"}},
      {"upper the residues scored 3 to 5", {"upper", "[3-5]"}, {"acdEFGhik", "ACDEF-GHI"}},
      {"lower the residues scored 5", {"lower", "5"}, {"acdefghik", "acdef-ghi"}},
      {"keep 5 to 9", {"keep", "[5-9]"}, {"-----ghik", "ACDEF-GHI"}},
      {"convert 0 to 3 into x", {"convert", "[0-3]", "#x"}, {"xxxxfghik", "ACDEF-GHI"}},
      {"convert with a letter rule", {"convert", "ak"}, {"kcdefghik", "ACDEF-GHI"}},
      {"switchcase", {"switchcase", "5"}, {"acdefGhik", "acdef-ghi"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    Steps r(rows, {}, scores);
    r.step(c.words);
    EXPECT_EQ(r.rows(), c.rows);
    // The case of the letters is the result of these steps, so the alignment has to be marked with
    // the value that a read with keep_case gives.
    EXPECT_EQ(r.A()->residue_case, 2);
  }
}

TEST(ResidueSteps, LowerGapMarksResiduesAloneInTheirColumn)
{
  Steps r(Rows{{"a", "AC-D"}, {"b", "A-ED"}});
  r.step({"lower", "gap"});
  // C and E each face a gap and turn lower-case; the columns A and D are filled in both rows and
  // stay as they are.
  EXPECT_EQ(r.rows(), (Strings{"Ac-D", "A-eD"}));
}

// The colour of a triplet given as words is one below the same triplet read
// from a file.
TEST(ResidueSteps, ColourAndEditResidues)
{
  zvw::In_dir here(zvw::test_dir());
  const std::string file = write_file("colours.txt", "r1 3 5\nnobody 1 1\n");
  struct {
    Strings words;
    const char *digits, *warning;
  } colours[] = {{{"color_residue", "r1", "3", "5"}, "AC4EF", ""},
                 {{"color_residue", file}, "AC5EF", "WARNING: Could not find Sequence nobody"}};
  for (const auto &c : colours) {
    SCOPED_TRACE(c.words.size());
    Steps r(Rows{{"r1", "AC-DEF"}, {"r2", "ACGDEF"}});
    testing::internal::CaptureStderr();
    r.step(c.words);
    // The expected warning is empty for the triplet given as words, and an empty text is found
    // anywhere, so this line tests the file case only.
    EXPECT_NE(testing::internal::GetCapturedStderr().find(c.warning), std::string::npos);
    // The colours go into the score data set, at the residue number without gaps: the third
    // residue of AC-DEF is D.
    EXPECT_EQ(r.seqs(2)[0], c.digits);
  }
  Steps r(Rows{{"r1", "ac-def"}, {"r2", "ACGDEF"}});
  // Name, residue and action come in groups of three and are applied in turn. Residues are counted
  // without gaps, so 3 in r1 is the d behind the gap, and any other letter as action replaces the
  // residue.
  r.step({"edit_residue", "r1", "3", "upper", "r2", "1", "lower", "r2", "6", "W"});
  EXPECT_EQ(r.rows(), (Strings{"ac-Def", "aCGDEW"}));
}

TEST(ResidueSteps, CaseCodesYearsAndSwitches)
{
  {
    Steps r(Rows{{"a", "AcD-"}});
    r.step({"aln2case"});
    EXPECT_EQ(r.rows(), (Strings{"ulu-"}));
    r.step({"aln2case", "x", "y"});
    // The step reads the codes left by the first call, which are all lower-case letters, so each
    // becomes the second symbol, y. The gap is no residue and stays.
    EXPECT_EQ(r.rows(), (Strings{"yyy-"}));
  }
  {
    Steps r(Rows{{"a", "ACDEFGHIKLMN"}});
    // The step takes its year from the comment of the sequence, so it has to be put there first.
    set_text_row(r.D[0]->S->seq_comment, 0, "x _FIRSTYEAR1990_ y");
    r.step({"seq2year", "10"});
    EXPECT_EQ(r.names(), (Strings{"a_agechannel10"}));
    EXPECT_EQ(r.rows()[0][0], 'j');
    EXPECT_EQ(r.rows()[0][10], 'a');
    r.step({"seq2year", "5"});
    // A second run replaces the ending of the name instead of adding another one.
    EXPECT_EQ(r.names(), (Strings{"a_agechannel5"}));
  }
  {
    Steps r(Rows{{"a", "A"}});
    r.step({"use_cons"});
    EXPECT_EQ(r.settings.use_consensus, 1);
    r.step({"use_consensus"});
    // The two words are names of one switch, and each use flips it: the first call gave 1, so this
    // one gives 0.
    EXPECT_EQ(r.settings.use_consensus, 0);
    // Nothing is compared after this step: the test requires no more than that it runs and
    // returns.
    r.step({"clean_flag"});
  }
}

TEST(ResidueStepsDeathTest, ReportsEndTheRunAndBadArgumentsFail)
{
  const Rows rows = {{"r1", "A-bC"}, {"r2", "AAbC"}};
  // r1 has three residues beside its gap, hence the limit 1..3. The last two steps are reports
  // that stop the program with status 0; their empty pattern leaves the printed text open.
  expect_endings(rows, {
      {{"upper", "[3-12]"}, "the value \\[3-12\\] is not within 0..9"},
      {{"upper", "[5-"}, "is not written \\[low-high\\]"},
      {{"color_residue", "r1", "9", "1"}, "residue 9 of r1 is outside 1..3"},
      {{"edit_residue", "r1", "0", "x"}, "residue 0 of r1 is outside"},
      {{"conserved_positions", "nobody", "100", "0"}, "nobody is not a row"},
      {{"seq2year", "0"}, "the modulo 0 is below 1"},
      {{"find", "lower"}, "", 0},
      {{"count_pairs"}, "", 0},
  });
}

// ----------------------------------------------------------------- DNA steps

TEST(DnaSteps, CodonAndStrandTable)
{
  // code_dna_aln lets a gap use up a codon position: in "atg-cc" the gap stands for 0, so the two
  // c get 1 and 2. complement also reverses the row, gap included: A-TT becomes AA-T. In translate
  // a stop codon gives X and three gaps give one gap; mode 1 skips the first letter, so CATGGCCAAA
  // is read from ATG.
  run_cases({
      {"remove_nuc 3 gaps every third column", {{"a", "ATGATG"}}, {"remove_nuc", "3"}, {"a"}, {"AT-AT-"}},
      {"remove_nuc 1", {{"a", "ATGATG"}}, {"remove_nuc", "1"}, {"a"}, {"-TG-TG"}},
      {"code_dna_aln counts gaps into the codon position", {{"a", "atg-cc"}}, {"code_dna_aln"}, {"a"}, {"012-12"}},
      {"complement", {{"a", "AACG"}, {"b", "A-TT"}}, {"complement"}, {"a", "b"}, {"CGTT", "AA-T"}},
      {"translate in frame 0", {{"a", "ATGGCCAAATAA"}, {"b", "ATGGCC---TAA"}}, {"translate"}, {"a", "b"},
       {"MAKX", "MA-X"}},
      {"translate in frame 1", {{"a", "CATGGCCAAA"}}, {"translate", "1"}, {"a"}, {"MAK"}},
  });
}

TEST(DnaSteps, ExtendAndUnextendGoBackAndForth)
{
  Steps r(Rows{{"a", "ACGT"}, {"b", "AC-T"}});
  r.step({"extend"});
  // The letters that extend writes are left open. What counts is that they differ, that the gap
  // keeps its column, that the sequence set follows, and that unextend restores the rows.
  EXPECT_NE(r.rows()[0], "ACGT");
  EXPECT_EQ(r.rows()[1][2], '-');
  EXPECT_EQ(r.seqs()[0], r.rows()[0]);
  r.step({"unextend"});
  EXPECT_EQ(r.rows(), (Strings{"ACGT", "AC-T"}));
}

TEST(DnaSteps, ThreadingMutationAndCleaning)
{
  {
    // protein letters that are no nucleotide codes; DNA long enough to be
    // typed by its own letters
    Steps r(Rows{{"d1", "ML-EF"}, {"d2", "MLFW-"}}, Rows{{"d1", "ATGCTGGAATTT"}, {"d2", "ATGCTGTTTTGG"}});
    r.step({"thread_dna_on_prot_aln"});
    // Each residue takes the next three letters of the DNA with the same name and each gap becomes
    // three gaps: the row ML-EF gives ATG CTG --- GAA TTT.
    EXPECT_EQ(r.rows(), (Strings{"ATGCTG---GAATTT", "ATGCTGTTTTGG---"}));
    EXPECT_EQ(r.seqs()[0], "ATGCTGGAATTT");
  }
  {
    Steps r(Rows{{"a", "AC-D"}, {"b", "ACED"}});
    r.step({"mutate", "0"});
    // At rate 0 no residue is exchanged, but the rows come back in lower case, which is the one
    // visible effect here.
    EXPECT_EQ(r.rows(), (Strings{"ac-d", "aced"}));
  }
  {
    Steps r(Rows{{"a", "MA"}});
    r.step({"back_translate"});
    // Most amino acids have several codons, so only the length of two codons is fixed; translating
    // back shows that the chosen ones were right.
    ASSERT_EQ(r.rows()[0].size(), 6u);
    r.step({"translate"});
    EXPECT_EQ(r.rows()[0], "ma");
  }
  {
    // the longest open frame of GATGAAATGGCC starts at its second letter
    Steps r(Rows{{"a", "GATGAAATGGCC"}});
    r.step({"clean_cdna"});
    // From the second letter the frame reads ATG AAA TGG. The two letters left over at the end are
    // kept although they form no codon.
    EXPECT_EQ(r.rows()[0], "ATGAAATGGCC");
  }
}

TEST(DnaStepsDeathTest, BadArgumentsEndTheRun)
{
  // There is one row and no second input. The limits are tested from just outside or from an
  // absent word, and the last two steps fail because the DNA or the references would come from the
  // second input.
  expect_endings(Rows{{"a", "ATGATG"}}, {
      {{"remove_nuc", "4"}, "Remove_nuc: indicate a number between 1 and 3"},
      {{"remove_nuc"}, "Remove_nuc: indicate a number between 1 and 3"},
      {{"translate", "7"}, "action translate: the mode 7 is outside 0..4"},
      {{"mutate", "2"}, "action mutate: the mutation rate 2 is not a number within 0..1"},
      {{"thread_dna_on_prot_aln"}, "requires -in=<prot_aln> -in2=<dna sequence>"},
      {{"genepred2acc"}, "needs the predictions \\(-in\\) and the references \\(-in2\\)"},
  });
}

// ----------------------------------------------------- structure and template

TEST(StructureSteps, TagsAndThreadedStructures)
{
  {
    Steps r(Rows{{"a_P_1abc", "AC"}, {"b", "DE"}});
    r.step({"rm_tag"});
    // The tag is cut from the name in the alignment and in the sequence set, since rows and
    // sequences are matched by name. A name without a tag stays as it is.
    EXPECT_EQ(r.names(), (Strings{"a", "b"}));
    EXPECT_EQ(std::string(r.D[0]->S->name[0]), "a");
  }
  {
    // The first input holds the structure strings and the second the aligned sequences. The
    // strings are laid over the residues of the row with the same name, so HHE on AC-D gives HH-E.
    Steps r(Rows{{"a", "HHE"}, {"b", "EEC"}}, Rows{{"a", "AC-D"}, {"b", "A-CD"}});
    r.step({"thread_struc_on_aln"});
    EXPECT_EQ(r.rows(), (Strings{"HH-E", "E-EC"}));
  }
}

TEST(StructureStepsDeathTest, StepsWithoutTheirMachineryOrArguments)
{
  // The template form of rm_tag is the one case here that ends with status 0. Neither trimRNA call
  // has a second input, so the message for 101 shows that the percentage is checked before the
  // reference folds.
  expect_endings(three, {
      {{"rm_tag", "template"}, "", 0},
      {{"struc2nb", "x"}, "action struc2nb: the distance x is not a positive number"},
      {{"thread_profile_on_msa"}, "needs a profile list file"},
      {{"pdb2contacts", "all"}, "pdb2contact requires a template"},
      {{"RNAfold_cmp"}, "action RNAfold_cmp: needs a second input with an alignment"},
      {{"trimRNA", "101"}, "action trimRNA: the percentage 101 is outside 0..100"},
      {{"trimRNA", "50"}, "action trimRNA: needs the reference folds as a second input"},
  });
}
