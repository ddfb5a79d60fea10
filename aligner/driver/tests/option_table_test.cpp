// The option table: its shape, and every option run once through the built
// program with a valid value and, where it has a range, with a value out of
// it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "driver/option_table.h"
#include "driver_test_support.h"

namespace {

TEST(OptionTable, DeclarationsAndWords) {
  EXPECT_EQ(option_table_size, 174);
  std::set<std::string> words;
  const std::set<std::string> types = {"S", "R_F", "W_F", "D", "FL"};
  for (int i = 0; i < option_table_size; i++) {
    const Option_row &r = option_table[i];
    words.insert(r.name);
    EXPECT_EQ(r.name[0], '-') << r.name;
    EXPECT_TRUE(types.count(r.type)) << r.name;
    EXPECT_TRUE(r.usage && r.usage[0]) << r.name;
    if (strcmp(r.min, "any")) {
      EXPECT_STREQ(r.type, "D") << r.name;
    }
  }
  EXPECT_EQ(words.size(), 171u);
  for (const char *twice : {"-clean", "-len", "-split"}) EXPECT_GE(option_index(twice, 1), 0) << twice;
  EXPECT_LT(option_index("-version"), option_index("-quiet"));
  EXPECT_EQ(option_index("-full_log"), option_index("-update") + 1);
  EXPECT_EQ(option_index("-display"), option_table_size - 1);
}

// A value that the option accepts.
std::string valid_value(const Option_row &r, const Sandbox &box) {
  static const std::map<std::string, std::string> words = {
      {"-mode", "default"},     {"-special_mode", "regular"}, {"-type", "PROTEIN"}, {"-clean", "no"},
      {"-ulimit", "4000"},      {"-email", "someone@example.org"}, {"-blast", "EBI"}, {"-dump", "no"},
      {"-setenv", "ZV_T 1"},    {"-display", "100"},       {"-case", "lower"}, {"-outorder", "aligned"},
      {"-seq_weight", "zorvak"}, {"-template_file", "no_template"}, {"-template_mode", "SELF_S_"}};
  auto w = words.find(r.name);
  if (w != words.end()) return w->second;
  if (!strcmp(r.type, "R_F")) return box.write("input.txt", "\n");
  if (!strcmp(r.type, "W_F") || !strcmp(r.name, "-full_log") || !strcmp(r.name, "-plugins"))
    return box.path(std::string("out") + r.name);
  if (!strcmp(r.type, "D")) return strcmp(r.min, "any") ? r.min : "1";
  if (!strcmp(r.type, "FL")) return "";
  return "x";
}

// The table is run in parts of this many rows, each a test of its own, so that
// the parts spread over the cores.
constexpr int rows_per_part = 20;

class OptionTableParts : public testing::TestWithParam<int> {};

TEST_P(OptionTableParts, EveryOptionWithAValidValue) {
  Sandbox box;
  const int first = GetParam();
  for (int i = first; i < option_table_size && i < first + rows_per_part; i++) {
    const Option_row &r = option_table[i];
    if (option_index(r.name) != i) continue;  // the same word again
    std::vector<std::string> args = {r.name};
    const std::string v = valid_value(r, box);
    if (!v.empty()) {
      size_t from = 0, blank;
      while ((blank = v.find(' ', from)) != std::string::npos) {
        args.push_back(v.substr(from, blank - from));
        from = blank + 1;
      }
      args.push_back(v.substr(from));
    }
    const Zorvak_run run = box.run(args);
    const std::string all = run.out + run.err;
    if (!strcmp(r.name, "-version")) {
      EXPECT_EQ(run.status, 0);
      EXPECT_NE(run.out.find("PROGRAM: ZORVAK"), std::string::npos);
    } else if (!strcmp(r.name, "-check_configuration")) {
      EXPECT_EQ(run.status, 0) << all;
    } else if (!strcmp(r.name, "-update")) {
      EXPECT_EQ(run.status, 1);
      EXPECT_NE(all.find("cannot check for a new version"), std::string::npos) << all;
    } else {
      // every declaration was read and the run went on to its inputs
      EXPECT_EQ(run.status, 1) << r.name << "\n" << all;
      EXPECT_TRUE(all.find("\n-display       \tD") != std::string::npos ||
                  all.find("You have not provided any sequence") != std::string::npos)
          << r.name << " " << v << "\n" << all;
      EXPECT_EQ(all.find("IS NOT A PARAMETER"), std::string::npos) << r.name << " " << v << "\n" << all;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, OptionTableParts, testing::Range(0, option_table_size, rows_per_part),
                         [](const testing::TestParamInfo<int> &info) {
                           return "from_row_" + std::to_string(info.param);
                         });

TEST(OptionTableRun, RangedOptionsRejectValuesOutside) {
  Sandbox box;
  int ranged = 0;
  for (int i = 0; i < option_table_size; i++) {
    const Option_row &r = option_table[i];
    if (!strcmp(r.min, "any")) continue;
    ranged++;
    const std::string outside =
        strcmp(r.max, "any") ? std::to_string(atoi(r.max) + 1) : std::to_string(atoi(r.min) - 1);
    const Zorvak_run run = box.run({r.name, outside});
    EXPECT_EQ(run.status, 1) << r.name;
    EXPECT_NE(run.err.find(std::string(r.name) + " out of range [" + std::to_string(atoi(r.min)) + " "),
              std::string::npos)
        << r.name << "\n" << run.err;
  }
  EXPECT_EQ(ranged, 16);
}

// Every number option refuses a word that is not a whole number, naming
// the option, instead of reading it as 0.
class NumberOptions : public testing::TestWithParam<int> {};

TEST_P(NumberOptions, RefuseAWordThatIsNoNumber) {
  const Option_row &r = option_table[GetParam()];
  Sandbox box;
  const Zorvak_run run = box.run({r.name, "abc"});
  EXPECT_EQ(run.status, 1) << r.name;
  EXPECT_NE(run.err.find(std::string("PARAM ") + r.name + ": abc is not a whole number"), std::string::npos)
      << r.name << "\n" << run.err;
}

std::vector<int> number_rows() {
  std::vector<int> rows;
  for (int i = 0; i < option_table_size; i++)
    if (!strcmp(option_table[i].type, "D") && option_index(option_table[i].name) == i) rows.push_back(i);
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Table, NumberOptions, testing::ValuesIn(number_rows()),
                         [](const testing::TestParamInfo<int> &info) {
                           std::string name = option_table[info.param].name + 1;
                           for (char &c : name)
                             if (!isalnum((unsigned char)c)) c = '_';
                           return name;
                         });

// The forms of a number: a sign is part of it; a fraction or trailing
// letters are not; a value past the int range is out of range (with the
// range); a limit of the "-1 for none" kind refuses other negative values.
TEST(OptionTableRun, NumberForms) {
  Sandbox box;
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"-gapopen", "1.5"}, "PARAM -gapopen: 1.5 is not a whole number"},
      {{"-ktuple", "3x"}, "PARAM -ktuple: 3x is not a whole number"},
      {{"-maxlen", "99999999999"}, "PARAM -maxlen: 99999999999 is out of range [-1 2147483647]"},
      {{"-ulimit", "99999999999999999999"}, "PARAM -ulimit: 99999999999999999999 is out of range [-1 2147483647]"},
      {{"-ulimit", "-5"}, "-ulimit out of range [-1 any]"},
      {{"-maxnseq", "-2"}, "-maxnseq out of range [-1 any]"},
  };
  for (const Case &c : cases) {
    const Zorvak_run run = box.run(c.args);
    EXPECT_EQ(run.status, 1) << c.args[0];
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.args[0] << "\n" << run.err;
  }
  // a negative penalty is a number: the run goes on to its (missing) inputs
  const Zorvak_run negative = box.run({"-gapopen", "-5", "-gapext", "+1", "-ulimit", "-1"});
  EXPECT_NE(negative.err.find("You have not provided any sequence"), std::string::npos) << negative.err;
}

TEST(OptionTableRun, HelpListsEveryDeclarationInOrder) {
  Sandbox box;
  const Zorvak_run run = box.run({"-help"});
  EXPECT_EQ(run.status, 0);
  size_t at = 0;
  for (int i = 0; i < option_table_size; i++) {
    const std::string block = std::string("PARAMETER   : ") + option_table[i].name + "\n";
    const size_t found = run.err.find(block, at);
    ASSERT_NE(found, std::string::npos) << option_table[i].name;
    at = found + block.size();
  }
  // a list option says that its values are split; a file-name option does not
  EXPECT_NE(run.err.find("PARAMETER   : -output\nUSAGE       : output formats; a list: values split at blanks, "
                         "newlines, \",\", \";\" and \"=\"\n"),
            std::string::npos);
  EXPECT_NE(run.err.find("PARAMETER   : -outfile\nUSAGE       : output file names; screen copy rule\n"),
            std::string::npos);
  const Zorvak_run one = box.run({"-help", "-gapopen"});
  EXPECT_EQ(one.status, 0);
  EXPECT_NE(one.err.find("PARAMETER   : -gapopen\n"), std::string::npos);
  EXPECT_EQ(one.err.find("PARAMETER   : -gapext\n"), std::string::npos);
  EXPECT_EQ(one.err.find("Dump"), std::string::npos);  // nothing is read, so no effect runs
}

}  // namespace
