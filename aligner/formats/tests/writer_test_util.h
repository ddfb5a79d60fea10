#pragma once
// Helpers of the writer tests: files in the private test folder, whole-file
// reads and a scoped change of the working folder.
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "records/tests/test_util.h"

namespace zvw {

inline std::string test_dir()
{
  const char *d = getenv("ZV_TEST_PRIVATE_DIR");
  return d ? d : "/tmp";
}

inline std::string path(const std::string &name) { return test_dir() + "/" + name; }

using zvt::slurp;

// A row in normal form: gap symbols as "-", residues upper case.
inline std::string normal(const std::string &row)
{
  std::string s;
  for (char c : row) s += strchr("-.#*~", c) ? '-' : (char)toupper((unsigned char)c);
  return s;
}

// A row of n copies of c.
inline std::string row_of(char c, int n) { return std::string((size_t)n, c); }

inline std::vector<std::string> lines_of(const std::string &text)
{
  std::vector<std::string> out;
  std::stringstream ss(text);
  std::string l;
  while (std::getline(ss, l)) out.push_back(l);
  return out;
}

class In_dir {
 public:
  explicit In_dir(const std::string &dir)
  {
    if (getcwd(old_, sizeof old_) && chdir(dir.c_str()) == 0) ok_ = true;
  }
  ~In_dir()
  {
    if (ok_ && chdir(old_) != 0) abort();
  }
  In_dir(const In_dir &) = delete;
  In_dir &operator=(const In_dir &) = delete;

 private:
  char old_[4096] = "";
  bool ok_ = false;
};

class Env {
 public:
  Env(const char *name, const char *value) : name_(name)
  {
    const char *v = getenv(name);
    if (v) {
      had_ = true;
      old_ = v;
    }
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~Env()
  {
    if (had_) setenv(name_.c_str(), old_.c_str(), 1);
    else unsetenv(name_.c_str());
  }
  Env(const Env &) = delete;
  Env &operator=(const Env &) = delete;

 private:
  std::string name_, old_;
  bool had_ = false;
};

}  // namespace zvw
