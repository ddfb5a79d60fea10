// The sparse-engine tests fork children: the aligner is started once (lock,
// temporary and home folders inside one private folder, removed at the end);
// death-test children inherit the started process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "system/tests/process_test_start.h"

namespace {

class Started_aligner : public testing::Environment {
 public:
  void SetUp() override {
    std::string pattern = testing::TempDir() + "zv_sparse_tests.XXXXXX";
    if (!mkdtemp(&pattern[0])) abort();
    dir_ = pattern + "/";
    setenv("ZV_TEST_PRIVATE_DIR", pattern.c_str(), 1);
    setenv("UNIQUE_DIR_4_ZORVAK", (dir_ + "tmp").c_str(), 1);
    start_in(dir_);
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
