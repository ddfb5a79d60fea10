// The reader tests start the aligner once (lock, temporary and cache folders
// inside one private folder, removed at the end); death-test children inherit
// the started process, but start a removal list of their own, so that their
// exit never removes the temporary files of the test process (such as the
// converter scripts it unpacked and keeps using).
#include "readers_env.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "records/tests/test_util.h"
#include "base/arrays.h"
#include "system/environment.h"
#include "system/tmp_files.h"

namespace {

std::string g_dir;

class Started_aligner : public testing::Environment {
 public:
  void SetUp() override {
    std::string pattern = testing::TempDir() + "zv_readers_tests.XXXXXX";
    if (!mkdtemp(&pattern[0])) abort();
    g_dir = pattern + "/";
    for (const char *sub : {"home", "tmp", "work"}) std::filesystem::create_directories(g_dir + sub);
    setenv("HOME_4_ZORVAK", (g_dir + "home").c_str(), 1);
    setenv("TMP_4_ZORVAK", (g_dir + "tmp").c_str(), 1);
    setenv("UNIQUE_DIR_4_ZORVAK", (g_dir + "tmp").c_str(), 1);
    if (chdir((g_dir + "work").c_str()) != 0) abort();
    static char *argv[] = {const_cast<char *>("zorvak"), nullptr};
    int argc = 1;
    free_char(standard_initialisation(argv, &argc), -1);
    pthread_atfork(nullptr, nullptr, [] { initiate_vtmpnam(nullptr); });
  }
  void TearDown() override {
    std::error_code ec;
    if (!g_dir.empty()) std::filesystem::remove_all(g_dir, ec);
  }
};

testing::Environment *const started = testing::AddGlobalTestEnvironment(new Started_aligner);

}  // namespace

std::string fixture(const std::string &name) { return std::string(ZV_READERS_TEST_DATA) + "/" + name; }

std::string work_file(const std::string &name, const std::string &text) {
  std::string path = g_dir + "work/" + name;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

std::string read_text(const std::string &path) { return zvt::slurp(path); }
