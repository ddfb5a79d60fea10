// Every file the aligner makes during these tests (temporary files of the
// token searches, the name-code table) goes to one private folder, which the
// test process removes at the end; death-test children inherit the folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

class Private_dir : public testing::Environment {
 public:
  void SetUp() override
  {
    if (getenv("ZV_TEST_PRIVATE_DIR")) return;  // a death-test child
    std::string pattern = testing::TempDir() + "zv_tests.XXXXXX";
    if (!mkdtemp(&pattern[0])) return;
    dir_ = pattern;
    setenv("ZV_TEST_PRIVATE_DIR", dir_.c_str(), 1);
    setenv("UNIQUE_DIR_4_ZORVAK", dir_.c_str(), 1);
  }
  void TearDown() override
  {
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }

 private:
  std::string dir_;
};

testing::Environment *const private_dir = testing::AddGlobalTestEnvironment(new Private_dir);

}  // namespace
