// The file-bound utility tests start the aligner once (lock, temporary and
// cache folders inside one private folder, removed at the end); death-test
// children inherit the started process.
#include "files_env.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "system/file_access.h"
#include "system/tests/process_test_start.h"

namespace {

std::string g_dir;

class Started_aligner : public testing::Environment {
 public:
  void SetUp() override {
    std::string pattern = testing::TempDir() + "zv_alnutil_files.XXXXXX";
    if (!mkdtemp(&pattern[0])) abort();
    g_dir = pattern + "/";
    start_in(g_dir);
    std::filesystem::create_directories(g_dir + "cache");
    prepare_cache((g_dir + "cache").c_str());
  }
  void TearDown() override {
    std::error_code ec;
    if (!g_dir.empty()) std::filesystem::remove_all(g_dir, ec);
  }
};

testing::Environment *const started = testing::AddGlobalTestEnvironment(new Started_aligner);

}  // namespace

std::string cache_folder() { return g_dir + "cache/"; }

std::string weights_fixture_dir() { return std::string(ZV_ALNUTIL_TEST_DATA) + "/weights"; }

std::string templates_fixture(const std::string &name) {
  return std::string(ZV_ALNUTIL_TEST_DATA) + "/templates/" + name;
}

std::string run_folder() { return g_dir; }
