// Test folders for the file and start-up tests: every test process gets a
// private base folder (home, run temporary base) that is removed at the end,
// so no test writes outside it.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>

// The process's test base folder (created on first use, ends with "/").
const std::string &test_base();
// A new empty folder inside the base, named after the running test, name and
// the number of the call within the test: a test re-run in a fresh process
// (IN_FRESH_PROCESS) gets the same folders; a forked child gets its own.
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

// The body runs in a child process whose standard error must match pattern
// (a POSIX extended regex) and which must end with status 0 (its expectations
// are checked there; a failed one makes the status 1). The child is a fresh
// process: the test program started again for this test alone (a
// "threadsafe" death test), so no answer that the runtime keeps for the
// process (directories, root record, temporary names, start-up) comes from
// the tests that ran before. The code of the test before the call runs again
// in that process, and it makes the same folders (new_test_dir).
#define IN_CHILD(pattern, ...) IN_FRESH_PROCESS(pattern, __VA_ARGS__)

#define IN_FRESH_PROCESS(pattern, ...)                                            \
  do {                                                                            \
    const std::string style_ = GTEST_FLAG_GET(death_test_style);                  \
    GTEST_FLAG_SET(death_test_style, "threadsafe");                               \
    EXPECT_EXIT(                                                                  \
        {                                                                         \
          auto body_ = ([&] { __VA_ARGS__; });                                    \
          body_();                                                                \
          fflush(stdout);                                                         \
          exit(testing::Test::HasFailure() ? 1 : 0);                              \
        },                                                                        \
        testing::ExitedWithCode(0), pattern);                                     \
    GTEST_FLAG_SET(death_test_style, style_);                                     \
  } while (0)
