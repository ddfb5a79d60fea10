#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/arrays.h"
#include "system/cl_param.h"
#include "base/memory.h"

// An argument vector built from one string of blank-separated words.
struct Argv {
  std::vector<std::string> words;
  std::vector<char *> ptrs;
  explicit Argv(const std::string &line)
  {
    size_t i = 0;
    while (i < line.size()) {
      size_t j = line.find(' ', i);
      if (j == std::string::npos) j = line.size();
      if (j > i) words.push_back(line.substr(i, j - i));
      i = j + 1;
    }
    for (auto &w : words) ptrs.push_back(&w[0]);
    ptrs.push_back(nullptr);
  }
  int argc() const { return (int)words.size(); }
  char **argv() { return ptrs.data(); }
};

static void close_call(Argv &a)
{
  get_cl_param(a.argc(), a.argv(), nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr);
}

// Reads one string option and returns its slots joined by '|', with the count.
static std::string read_strings(const std::string &line, int max, const char *def, const char *def_set,
                                int *count, int *set = nullptr, std::string *log = nullptr)
{
  Argv a(line);
  char **slots = declare_char(max > 0 ? max : 1, 2);
  strcpy(slots[0], "o");
  int flag = -1;
  char buf[512] = {0};
  FILE *f = fmemopen(buf, sizeof buf, "w");
  *count = get_cl_param(a.argc(), a.argv(), &f, "-x", &flag, "S", 1, max, "usage", slots, def, def_set, "any", "any");
  fclose(f);
  if (log) *log = buf;
  if (set) *set = flag;
  std::string r;
  for (int i = 0; i < (max > 0 ? max : 1); i++) {
    if (i) r += "|";
    r += slots[i] ? slots[i] : "(null)";
  }
  free_char(slots, -1);
  return r;
}

TEST(ClParam, StringValues)
{
  struct Case { const char *line; int max; const char *def, *def_set; int count; const char *slots; int set; };
  const Case cases[] = {
      {"pg -x 4 -5 y -z", 3, "NULL", "NULL", 3, "4|-5|y", 1},
      {"pg -x a b c", 1, "NULL", "NULL", 1, "c", 1},
      {"pg -x NULL", 1, "NULL", "NULL", 1, "o", 1},
      {"pg -x 1 -x 2 3", 2, "NULL", "NULL", 2, "2|3", 1},  // the last occurrence counts
      {"pg", 1, "NULL", "NULL", 0, "(null)", 0},
      {"pg", 2, "d1 d2", "NULL", 0, "d1|d2", 0},
      {"pg", 1, "", "NULL", 0, "o", 0},
      {"pg -x", 2, "NULL", "s1,s2", 2, "s1|s2", 1},
      {"pg -x", 1, "NULL", "NULL", 0, "(null)", 1},
      {"pg -x -.5", 1, "NULL", "w", 1, "w", 1},  // -.5 is an option word, not a value
      {"pg -x a-very-long-value-that-does-not-fit-two-bytes", 1, "NULL", "NULL", 1,
       "a-very-long-value-that-does-not-fit-two-bytes", 1},
  };
  for (const Case &c : cases) {
    int count = -1, set = -1;
    EXPECT_EQ(read_strings(c.line, c.max, c.def, c.def_set, &count, &set), c.slots) << c.line;
    EXPECT_EQ(count, c.count) << c.line;
    EXPECT_EQ(set, c.set) << c.line;
  }
}

TEST(ClParam, LogLines)
{
  int count;
  std::string log;
  read_strings("pg", 1, "NULL", "NULL", &count, nullptr, &log);
  EXPECT_EQ(log, "-x             \tS\t[0] \n");
  read_strings("pg -x a b", 2, "NULL", "NULL", &count, nullptr, &log);
  EXPECT_EQ(log, "-x             \tS\t[1] \ta\tb\n");
}

TEST(ClParam, NumbersAndSwitches)
{
  Argv a("pg -n 4 -5 7 -r 0.5 -sw extra words -al 2");
  int set, n[3] = {0, 0, 0}, sw = 9, al = 0;
  float r[1] = {0};
  char buf[512] = {0};
  FILE *f = fmemopen(buf, sizeof buf, "w");
  EXPECT_EQ(get_cl_param(a.argc(), a.argv(), &f, "-n -num", &set, "D", 1, 3, "u", n, "0", "NULL", "any", "any"), 3);
  EXPECT_EQ(n[0], 4);
  EXPECT_EQ(n[1], -5);
  EXPECT_EQ(n[2], 7);
  EXPECT_EQ(get_cl_param(a.argc(), a.argv(), &f, "-r", &set, "F", 1, 1, "u", r, "1", "NULL", "0", "1"), 1);
  EXPECT_EQ(r[0], 0.5f);
  EXPECT_EQ(get_cl_param(a.argc(), a.argv(), &f, "-sw", &sw, "FL", 1, 0, "u", &sw, "0", "0", "any", "any"), 0);
  EXPECT_EQ(sw, 1);
  EXPECT_EQ(get_cl_param(a.argc(), a.argv(), &f, "-al", &set, "D", 1, 1, "u", &al, "1", "NULL", "1 2 3", "any"), 1);
  EXPECT_EQ(al, 2);
  int absent = 7;
  EXPECT_EQ(get_cl_param(a.argc(), a.argv(), &f, "-absent", &absent, "FL", 1, 0, "u", &absent, "0", "0", "any", "any"), 0);
  EXPECT_EQ(absent, 0);
  int d = 5;
  EXPECT_EQ(get_cl_param(a.argc(), a.argv(), &f, "-dflt", &set, "D", 1, 1, "u", &d, "NULL", "NULL", "any", "any"), 0);
  EXPECT_EQ(d, 0);
  fclose(f);
  EXPECT_STREQ(buf,
               "-n -num        \tD\t[1] \t4 \t-5 \t7 \n"
               "-r             \tF\t[1] \t0.500000 \n"
               "-sw            \tFL\t[1] \t1\n"
               "-al            \tD\t[1] \t2 \n"
               "-absent        \tFL\t[0] \t0\n"
               "-dflt          \tD\t[0] \n");
  close_call(a);
}

TEST(ClParam, FloatOutsideAllowedListOnlyWarns)
{
  Argv a("pg -r 1.5");
  int set;
  float r[1] = {0};
  testing::internal::CaptureStderr();
  EXPECT_EQ(get_cl_param(a.argc(), a.argv(), nullptr, "-r", &set, "F", 1, 1, "u", r, "1", "NULL", "1.0 2.0", "any"), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "\n-r out of range [1.500000: 1.0 2.0 \n");
  close_call(a);
}

TEST(ClParam, ReadFileMustExist)
{
  char path[] = "/tmp/zv_clparam_XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  std::string line = std::string("pg -in ") + path + " S" + path;
  Argv a(line);
  char **slots = declare_char(2, 10);
  int set;
  EXPECT_EQ(get_cl_param(a.argc(), a.argv(), nullptr, "-in", &set, "R_F", 1, 2, "u", slots, "NULL", "NULL", "any", "any"), 2);
  EXPECT_STREQ(slots[1], (std::string("S") + path).c_str());
  free_char(slots, -1);
  close_call(a);
  remove(path);
}

static void declare_x(Argv &a, const char *type, const char *min, const char *max, int optional = 1)
{
  int set, n[2] = {0, 0};
  char **slots = declare_char(2, 8);
  void *dest = (!strcmp(type, "D") || !strcmp(type, "FL")) ? (void *)n : (void *)slots;
  get_cl_param(a.argc(), a.argv(), nullptr, "-x", &set, type, optional, 2, "usage of x", dest, "1", "", min, max);
  free_char(slots, -1);
}

TEST(ClParamDeathTest, Failures)
{
  {
    Argv a("pg -x 3");
    EXPECT_EXIT(declare_x(a, "D", "0", "2"), testing::ExitedWithCode(1), "out of range \\[0 2\\] \\[FATAL/pg\\]");
  }
  {
    Argv a("pg -x 3");
    EXPECT_EXIT(declare_x(a, "D", "0 1 2", "any"), testing::ExitedWithCode(1), "-x out of range \\[3: 0 1 2 \n");
  }
  {
    Argv a("pg -x");
    EXPECT_EXIT(declare_x(a, "S", "any", "any"), testing::ExitedWithCode(1), "Param -x needs a value \\[FATAL/pg\\]");
  }
  {
    Argv a("pg");
    EXPECT_EXIT(declare_x(a, "S", "any", "any", 0), testing::ExitedWithCode(1), "Parameter -x is not optional");
  }
  {
    Argv a("pg -x /no/such/file/here");
    EXPECT_EXIT(declare_x(a, "R_F", "any", "any"), testing::ExitedWithCode(1),
                "PARAM -x: File /no/such/file/here does not exist \\[FATAL/pg\\]");
  }
  {
    Argv a("pg -x /dev/zero");  // there, but no file to read
    EXPECT_EXIT(declare_x(a, "R_F", "any", "any"), testing::ExitedWithCode(1),
                "PARAM -x: /dev/zero is a character device, not a file \\[FATAL/pg\\]");
  }
  {
    Argv a("pg -x 1");
    EXPECT_EXIT(declare_x(a, "Q", "any", "any"), testing::ExitedWithCode(1), "");
  }
  {
    Argv a("pg");
    int set, n = 0;
    EXPECT_EXIT(get_cl_param(a.argc(), a.argv(), nullptr, "x", &set, "D", 1, 1, "u", &n, "0", "0", "any", "any"),
                testing::ExitedWithCode(1), "WRONG PARAMETER DEFINITION x Must Start with a dash");
  }
}

// A number option given a word that is no number of its kind ends the run
// naming the option and the word (not read as 0, as the standard conversion
// would); an open range shows "any" as its end.
static void declare_number(const char *type, const std::string &value, const char *min = "any")
{
  Argv a("pg -x " + value);
  int set;
  double room[2] = {0, 0};  // an int or a float slot
  get_cl_param(a.argc(), a.argv(), nullptr, "-x", &set, type, 1, 1, "usage of x", room, "0", "", min, "any");
  exit(0);
}

TEST(ClParamDeathTest, ValuesThatAreNoNumbers)
{
  struct Case {
    const char *type;
    std::string value, message;
  };
  const std::vector<Case> cases = {
      {"D", "abc", "PARAM -x: abc is not a whole number \\[FATAL/pg\\]"},
      {"D", "1.5", "PARAM -x: 1.5 is not a whole number"},
      {"D", "12abc", "PARAM -x: 12abc is not a whole number"},
      {"F", "x0.5", "PARAM -x: x0.5 is not a number \\[FATAL/pg\\]"},
      {"F", "inf", "PARAM -x: inf is not a number"},
      // whole numbers past what the option holds are out of range, with
      // the range
      {"D", "99999999999", "PARAM -x: 99999999999 is out of range \\[-2147483648 2147483647\\] \\[FATAL/pg\\]"},
      {"D", "-2147483649", "PARAM -x: -2147483649 is out of range \\[-2147483648 2147483647\\]"},
      {"D", "99999999999999999999", "PARAM -x: 99999999999999999999 is out of range \\[-2147483648 2147483647\\]"},
      {"F", "1e999", "PARAM -x: 1e999 is out of range \\[-3.40282e\\+38 3.40282e\\+38\\]"},
      {"F", "-1e39", "PARAM -x: -1e39 is out of range \\[-3.40282e\\+38 3.40282e\\+38\\]"},
  };
  for (const Case &c : cases)
    EXPECT_EXIT(declare_number(c.type, c.value), testing::ExitedWithCode(1), c.message) << c.value;
  // numbers of the kind pass
  for (const char *v : {"-5", "+3", "2147483647", "0"}) EXPECT_EXIT(declare_number("D", v), testing::ExitedWithCode(0), "");
  for (const char *v : {"-0.5", "1e2", "3"}) EXPECT_EXIT(declare_number("F", v), testing::ExitedWithCode(0), "");
  EXPECT_EXIT(declare_number("D", "-5", "-1"), testing::ExitedWithCode(1), "-x out of range \\[-1 any\\]");
  // the option's own bounds within what its type holds
  EXPECT_EXIT(declare_number("D", "99999999999999999999", "-1"), testing::ExitedWithCode(1),
              "PARAM -x: 99999999999999999999 is out of range \\[-1 2147483647\\]");
  for (const char *v : {"1e-999", "3.4e38"}) EXPECT_EXIT(declare_number("F", v), testing::ExitedWithCode(0), "");
}

static void declare_y(Argv &a)
{
  int set, n = 0;
  get_cl_param(a.argc(), a.argv(), nullptr, "-y", &set, "D", 0, 1, "usage of y", &n, "0", "1", "0", "9");
}

TEST(ClParamDeathTest, ClosingCall)
{
  {
    Argv a("pg -x 1 -5 -foo");
    EXPECT_EXIT(
        {
          declare_x(a, "D", "any", "any");
          close_call(a);
        },
        testing::ExitedWithCode(1), "-foo IS NOT A PARAMETER  OF pg \\[FATAL/pg Version_7.31.a2f40d9\\]");
  }
  {
    Argv a("pg -x 1 -help");
    EXPECT_EXIT(
        {
          declare_x(a, "D", "any", "any");
          close_call(a);
        },
        testing::ExitedWithCode(0), "");
  }
  {
    Argv a("pg -foo -help");
    EXPECT_EXIT(close_call(a), testing::ExitedWithCode(1), "-foo IS NOT A PARAMETER");
  }
  {
    // Every usage block, then the closing call ends the run with status 0.
    Argv a("pg -help");
    EXPECT_EXIT(
        {
          declare_x(a, "D", "0", "any");
          declare_y(a);
          close_call(a);
          exit(3);
        },
        testing::ExitedWithCode(0),
        "PARAMETER   : -x\nUSAGE       : usage of x\nMAX_N_VALUES: 2\nDEFAULT     : 1 OR  \\(when flag set\\)\n"
        "RANGE       : \\[0\\]...\\[\\]\nTYPE        : D\n\nPARAMETER   : -y\n.*RANGE       : \\[0\\]...\\[9\\]");
  }
}

TEST(ClParam, HelpForOneOptionReadsNothing)
{
  Argv a("pg -help -x 5");
  int set = 9, n = 1;
  testing::internal::CaptureStderr();
  EXPECT_EQ(get_cl_param(a.argc(), a.argv(), nullptr, "-x", &set, "D", 1, 1, "ux", &n, "0", "0", "any", "any"), 0);
  EXPECT_EQ(get_cl_param(a.argc(), a.argv(), nullptr, "-y", &set, "D", 1, 1, "uy", &n, "0", "0", "any", "any"), 0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("PARAMETER   : -x"), std::string::npos);
  EXPECT_EQ(err.find("PARAMETER   : -y"), std::string::npos);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(set, 0);
}

TEST(ClParam, RegistryIsEmptiedByTheClosingCall)
{
  Argv first("pg -x 1");
  declare_x(first, "D", "any", "any");
  close_call(first);
  Argv second("pg -x 1");
  EXPECT_EXIT(close_call(second), testing::ExitedWithCode(1), "-x IS NOT A PARAMETER");
}
