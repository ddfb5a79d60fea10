// Running the built programs in a temporary folder.
#pragma once

#include <sys/wait.h>

#include <string>
#include <vector>

#include "helpers.h"

namespace vesk_test {

inline std::string quote(const std::string &s) {
  std::string r = "'";
  for (char c : s) {
    if (c == '\'') r += "'\\''";
    else r += c;
  }
  return r + "'";
}

struct RunResult {
  int status;
  std::string out, err;
};

// Runs a program with arguments inside dir; stdout and stderr are captured.
inline RunResult run_in(const std::string &dir, const std::vector<std::string> &args) {
  std::string cmd = "cd " + quote(dir) + " &&";
  for (const auto &a : args) cmd += " " + quote(a);
  cmd += " >" + quote(dir + "/run.out") + " 2>" + quote(dir + "/run.err");
  int rc = std::system(cmd.c_str());
  RunResult r;
  r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  r.out = read_file(dir + "/run.out");
  r.err = read_file(dir + "/run.err");
  return r;
}

inline std::string bin(const std::string &prog) { return std::string(VESK_BIN_DIR) + "/" + prog; }

inline bool have_program(const std::string &name) {
  return std::system(("command -v " + quote(name) + " >/dev/null 2>&1").c_str()) == 0;
}

class E2eTest : public ::testing::Test {
 protected:
  void SetUp() override { dir = make_tmpdir(); }
  void TearDown() override { remove_tree(dir); }
  std::string path(const std::string &name) const { return dir + "/" + name; }
  void copy_data(const std::string &from, const std::string &to) {
    write_file(path(to), read_file(std::string(VESK_DATA) + "/" + from));
  }
  std::string dir;
};

}  // namespace vesk_test
