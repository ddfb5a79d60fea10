// Preparation of the argument list: splitting and merging, the first
// argument rule, the defaults and parameters files, the named modes, the
// extra parameters and the order of precedence between them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "driver/batch_main.h"
#include "driver/modes.h"
#include "driver/option_table.h"
#include "driver_test_support.h"
#include "base/arrays.h"
#include "system/cl_param.h"
#include "system/environment.h"
#include "base/memory.h"

namespace {

// Gives each test a known start for the process-wide state that prepare reads, namely three
// environment variables and NO_METHODS_IN_CL, and puts the variables back afterwards.
class ArgumentsTest : public testing::Test {
 protected:
  void SetUp() override {
    // A variable that is set is kept as "NAME=value" and one that is unset as the bare "NAME";
    // TearDown tells the two apart by the "=".
    for (const char *v : {"HOME", "ZORVAK_DEFAULTS", "ZORVAK_EXTRA_PARAM"})
      saved_.push_back(getenv(v) ? std::string(v) + "=" + getenv(v) : std::string(v));
    // The test's own home folder keeps a real .zorvak_defaults of the user from reaching the
    // lists.
    setenv("HOME", box_.path("home").c_str(), 1);
    unsetenv("ZORVAK_DEFAULTS");
    unsetenv("ZORVAK_EXTRA_PARAM");
    NO_METHODS_IN_CL = 0;
  }
  void TearDown() override {
    for (const std::string &s : saved_) {
      // The first "=" ends the name, so a value with further "=" signs comes back whole, and
      // "HOME=" is restored as set but empty rather than unset.
      const size_t eq = s.find('=');
      if (eq == std::string::npos) unsetenv(s.c_str());
      else setenv(s.substr(0, eq).c_str(), s.substr(eq + 1).c_str(), 1);
    }
    NO_METHODS_IN_CL = 0;
  }

  // Prepares the list the way a run does; the final list as one text, and
  // the values of the given options as the declarations read them.
  std::string prepare(const std::vector<std::string> &words, const std::vector<std::string> &options = {}) {
    std::vector<std::string> all = {"zorvak"};
    all.insert(all.end(), words.begin(), words.end());
    std::vector<char *> argv;
    // These pointers lead into the strings of all, so all must not grow or change from here on.
    for (std::string &w : all) argv.push_back(&w[0]);
    int argc = (int)argv.size();
    char **split = break_list_keeping_values(argv.data(), &argc, "=;, \n", whole_value_options());
    Run_options *o = declare_run_options();
    // The row range includes its last row, as the one-row call further down shows, so this
    // declares the options from the top of the table through -type before the list is prepared.
    declare_options(argc, split, o, 0, option_index("-type"));
    char **list = prepare_argument_list(split, &argc, o);
    std::string text;
    for (int i = 0; i < argc; i++) text += (i ? " " : "") + std::string(list[i]);
    values_.clear();
    for (const std::string &name : options) {
      const int row = option_index(name.c_str());
      // The option is read again from the finished list, so the value shows what won after all
      // sources were merged. values_ follows the order of options.
      declare_options(argc, list, o, row, row);
      Option_value *v = run_option(o, name.c_str());
      std::string value;
      // An option without a text array is numeric and printed with std::to_string; a null text
      // entry counts as an empty word.
      for (int k = 0; k < v->n; k++)
        value += (k ? " " : "") + (v->text ? std::string(v->text[k] ? v->text[k] : "") : std::to_string(v->num[k]));
      values_.push_back(value);
    }
    char *pg[] = {all[0].data()};
    get_cl_param(1, pg, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr);  // empties the declared names
    // text and values_ hold copies by now, so both lists can be freed before the return.
    free_char(list, -1);
    free_char(split, -1);
    free_run_options(o);
    return text;
  }

  Sandbox box_;
  std::vector<std::string> saved_;
  // Emptied by each prepare, so it describes the latest call only.
  std::vector<std::string> values_;
};

// Leading words without a dash are gathered under -seq; a first word with a dash, even a number
// such as "-5", stays as it is.
TEST_F(ArgumentsTest, LeadingFileNameBecomesSeqValue) {
  EXPECT_EQ(prepare({"a.fa", "b.fa", "-gapopen", "3"}), "zorvak -seq a.fa b.fa -gapopen 3");
  EXPECT_EQ(prepare({"-5", "-gapopen", "3"}), "zorvak -5 -gapopen 3");
}

TEST_F(ArgumentsTest, MergeKeepsFirstAppearanceOrderAndAllValues) {
  // Both -gapopen values stay in the merged list as "3 4", but the single-value option reads the
  // last one, 4, while the list option -in reads both.
  EXPECT_EQ(prepare({"-in", "Sa", "-gapopen", "3", "-in", "Sb", "-gapopen=4"}, {"-gapopen", "-in"}),
            "zorvak -in Sa Sb -gapopen 3 4");
  EXPECT_EQ(values_, (std::vector<std::string>{"4", "Sa Sb"}));
}

// A file-name option takes its value whole (blanks, commas, semicolons and
// "=" included), given as a word, after "=", or in a parameters file; list
// options still split theirs, and their help says so.
TEST_F(ArgumentsTest, FileNameValuesStayWhole) {
  const std::string tree = box_.write("my,tree.dnd", "(a:1,b:1);\n");
  const std::string params = box_.write("params.txt", "-usetree " + tree + "\n-output msf;html\n");
  const std::string order = box_.write("o,rder", ">b\n>a\n");
  prepare({"a.fa", "-outfile", "results,victim.txt", "-newtree=t;u=v.dnd", "-out_lib", "lib lib", "-parameters",
           params, "-output", "fasta_aln,clustalw", "-outorder", order},
          {"-outfile", "-newtree", "-out_lib", "-usetree", "-output", "-outorder", "-seq"});
  // The -output values show that the split still happens in both places, at ";" in the parameters
  // file and at "," on the command line, with the file's values first.
  EXPECT_EQ(values_, (std::vector<std::string>{"results,victim.txt", "t;u=v.dnd", "lib lib", tree,
                                               "msf html fasta_aln clustalw", order, "a.fa"}));
}

TEST_F(ArgumentsTest, ExtraParametersOverrideTheCommandLine) {
  setenv("ZORVAK_EXTRA_PARAM", "-gapopen 5", 1);
  prepare({"s.fa", "-gapopen", "3"}, {"-gapopen"});
  EXPECT_EQ(values_[0], "5");
}

// Values are merged from the weakest source to the strongest, and a single-value option takes the
// last. For -nomatch that is 2 from the parameters file, 1 from the defaults file and 3 from the
// command line, so 3 wins. The list option -in keeps all of them, and so shows the whole order,
// from the mode to the extra parameters.
TEST_F(ArgumentsTest, SourcesInOrderOfPrecedence) {
  box_.write("home/.zorvak_defaults", "-gapopen 7 -nomatch 1\n-in Adef\n");
  const std::string params = box_.write("params.txt", "-gapopen 9 -gapext 2 -nomatch 2 -in Apar");
  setenv("ZORVAK_EXTRA_PARAM", "-in Aextra", 1);
  prepare({"-zorvak_defaults", "-parameters", params, "-mode", "quickaln", "-type", "PROTEIN", "-in", "Acmd",
           "-nomatch", "3"},
          {"-gapopen", "-gapext", "-nomatch", "-in"});
  EXPECT_EQ(values_[0], "7");  // defaults file over parameters file over mode
  EXPECT_EQ(values_[1], "2");  // parameters file over mode
  EXPECT_EQ(values_[2], "3");  // command line over defaults file
  EXPECT_EQ(values_[3], "Xblosum62mt Apar Adef Acmd Aextra");
}

// The home file exists throughout, so 11 and 12 show that a file named after the option, or in
// ZORVAK_DEFAULTS, is taken in its place and not merged with it.
TEST_F(ArgumentsTest, DefaultsFileChoice) {
  const std::string named = box_.write("named_defaults", "-gapopen 11");
  const std::string env_file = box_.write("env_defaults", "-gapopen 12");
  box_.write("home/.zorvak_defaults", "-gapopen 13");
  prepare({"-gapopen", "1"}, {"-gapopen"});
  EXPECT_EQ(values_[0], "1");  // not asked for
  prepare({"-zorvak_defaults", named}, {"-gapopen"});
  EXPECT_EQ(values_[0], "11");
  setenv("ZORVAK_DEFAULTS", env_file.c_str(), 1);
  prepare({"-zorvak_defaults"}, {"-gapopen"});
  EXPECT_EQ(values_[0], "12");
  unsetenv("ZORVAK_DEFAULTS");
  prepare({"-zorvak_defaults"}, {"-gapopen"});
  EXPECT_EQ(values_[0], "13");
}

TEST_F(ArgumentsTest, MissingDefaultsFileAddsNothing) {
  // The sandbox's home has no defaults file here; the option itself stays in the list without a
  // value.
  EXPECT_EQ(prepare({"-zorvak_defaults", "-gapopen", "2"}), "zorvak -zorvak_defaults -gapopen 2");
}

TEST_F(ArgumentsTest, ModeOrderAndRepeats) {
  prepare({"-mode", "quickaln", "dali"}, {"-distance_matrix_mode", "-cosmetic_penalty", "-gapopen"});
  EXPECT_EQ(values_, (std::vector<std::string>{"ktup", "-50", "-25"}));
  // A mode named twice is applied twice, which leaves its value in the list two times.
  EXPECT_NE(prepare({"-mode=dali,dali"}).find("-cosmetic_penalty -50 -50"), std::string::npos);
}

// The type is compared as typed: "protein" leaves the list unchanged, while "PROTEIN" makes the
// mode add its methods and output formats.
TEST_F(ArgumentsTest, ModeReadsTheRawTypeAndTheMethodFlag) {
  EXPECT_EQ(prepare({"-mode", "accurate", "-type", "protein"}), "zorvak -mode accurate -type protein");
  EXPECT_NE(prepare({"-mode", "accurate", "-type", "PROTEIN"}, {"-in", "-output"}).find("-in Mbest_pair4prot"),
            std::string::npos);
  EXPECT_EQ(values_[1], "aln expanded_fasta_aln");
}

// A list without -method sets the flag to 1, and a later list with -method leaves it there. The
// same words then give another result, as the mode now adds its own methods to -in, so the order
// of these calls matters.
TEST_F(ArgumentsTest, NoMethodsFlagIsNeverCleared) {
  prepare({"-method", "slow_pair", "-mode", "mzorvak"});
  EXPECT_EQ(NO_METHODS_IN_CL, 0);
  prepare({"-gapopen", "1"});
  EXPECT_EQ(NO_METHODS_IN_CL, 1);
  const std::string list = prepare({"-method", "slow_pair", "-mode", "mzorvak"}, {"-in"});
  EXPECT_EQ(NO_METHODS_IN_CL, 1);
  EXPECT_NE(values_[0].find("Mclustalw2_msa"), std::string::npos) << list;
}

TEST_F(ArgumentsTest, TypeOnlySkipsTheModes) {
  // With -type_only in the list, dali adds none of its parameters.
  EXPECT_EQ(prepare({"-mode", "dali", "-type_only"}), "zorvak -mode dali -type_only");
}

using ArgumentsDeathTest = ArgumentsTest;

// Each prepare runs in a child process, as it ends the program. Mode names are case-sensitive, and
// -mode without a value is looked up as HARD_CODED.
TEST_F(ArgumentsDeathTest, UnknownModeIsFatal) {
  EXPECT_EXIT(prepare({"-mode", "Accurate"}), testing::ExitedWithCode(1), "special_mode Accurate is unknown");
  EXPECT_EXIT(prepare({"-mode"}), testing::ExitedWithCode(1), "special_mode HARD_CODED is unknown");
}

}  // namespace
