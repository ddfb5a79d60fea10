// Test folders for the file and start-up tests: every test process gets a
// private base folder (home, run temporary base) that is removed at the end,
// so no test writes outside it.
#pragma once

#include <regex>
#include <string>

// The process's test base folder (created on first use, ends with "/").
const std::string &test_base();
// A new empty folder inside the base.
std::string new_test_dir(const std::string &name);
// Writes text into a file (replacing it).
void write_text(const std::string &path, const std::string &text);
std::string read_text(const std::string &path);
bool path_exists(const std::string &path);
#ifdef ZV_RUNTIME_TEST_DATA
// Path of a fixture under tests/data.
inline std::string data_file(const std::string &name) { return std::string(ZV_RUNTIME_TEST_DATA) + "/" + name; }
#endif

#include <functional>

// Runs fn in a forked child that then ends through exit() (so the exit
// handler runs there); the child's standard error is kept in err.
struct Child_result {
  int status;  // exit status, or -1 when the child did not exit
  std::string err;
};
Child_result run_in_child(const std::function<void()> &fn);

// fn must succeed (its expectations are checked in the child, which reports
// failures on its standard output) and its standard error match pattern.
#define IN_CHILD(pattern, ...)                                                    \
  do {                                                                            \
    Child_result child_result_ = run_in_child([&] { __VA_ARGS__; });              \
    EXPECT_EQ(child_result_.status, 0) << child_result_.err;                      \
    EXPECT_TRUE(std::regex_search(child_result_.err, std::regex(pattern)))        \
        << child_result_.err;                                                     \
  } while (0)
