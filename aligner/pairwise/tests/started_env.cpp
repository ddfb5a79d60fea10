// The sparse-engine tests fork children: the aligner is started once (lock,
// temporary and home folders inside one private folder, removed at the end);
// death-test children inherit the started process.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/arrays.h"
#include "system/environment.h"

namespace {

class Started_aligner : public testing::Environment {
 public:
  void SetUp() override {
    std::string pattern = testing::TempDir() + "zv_sparse_tests.XXXXXX";
    if (!mkdtemp(&pattern[0])) abort();
    dir_ = pattern + "/";
    for (const char *sub : {"home", "tmp", "work"}) std::filesystem::create_directories(dir_ + sub);
    setenv("HOME_4_ZORVAK", (dir_ + "home").c_str(), 1);
    setenv("TMP_4_ZORVAK", (dir_ + "tmp").c_str(), 1);
    setenv("UNIQUE_DIR_4_ZORVAK", (dir_ + "tmp").c_str(), 1);
    if (chdir((dir_ + "work").c_str()) != 0) abort();
    static char *argv[] = {const_cast<char *>("zorvak"), nullptr};
    int argc = 1;
    free_char(standard_initialisation(argv, &argc), -1);
  }
  void TearDown() override {
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }

 private:
  std::string dir_;
};

testing::Environment *const started = testing::AddGlobalTestEnvironment(new Started_aligner);

}  // namespace
