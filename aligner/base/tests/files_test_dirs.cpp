#include "files_test_dirs.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

namespace {

std::string base;
pid_t base_owner = 0;
// The process that runs the tests: the one that made the base, or a test
// program started again for one test (it takes the base from the variable).
pid_t test_pid = 0;

class Test_dirs : public testing::Environment {
 public:
  void SetUp() override { test_base(); }
  void TearDown() override {
    if (!base.empty() && base_owner == getpid()) {
      std::error_code ec;
      std::filesystem::remove_all(base, ec);
    }
  }
};

testing::Environment *const registered = testing::AddGlobalTestEnvironment(new Test_dirs);

}  // namespace

const std::string &test_base() {
  if (base.empty() && getenv("ZV_FILES_TEST_BASE")) {
    base = getenv("ZV_FILES_TEST_BASE");  // a re-started death-test child: the parent's folder
    test_pid = getpid();
    return base;
  }
  if (base.empty()) {
    const char *t = getenv("TMPDIR");
    std::string pattern = std::string(t && *t ? t : "/tmp") + "/zv_files_test.XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) abort();
    base = std::string(buf.data()) + "/";
    base_owner = test_pid = getpid();
    setenv("ZV_FILES_TEST_BASE", base.c_str(), 1);
    std::filesystem::create_directories(base + "home");
    std::filesystem::create_directories(base + "tmp");
    // every directory the runtime makes lies in the test folder
    setenv("HOME_4_ZORVAK", (base + "home").c_str(), 1);
    setenv("TMP_4_ZORVAK", (base + "tmp").c_str(), 1);
    for (const char *v : {"UNIQUE_DIR_4_ZORVAK", "DIR_4_ZORVAK", "CACHE_4_ZORVAK",
                          "METHODS_4_ZORVAK", "MZORVAK_4_ZORVAK", "PLUGINS_4_ZORVAK",
                          "LOCKDIR_4_ZORVAK", "UPDATED_ENV_4_ZORVAK", "ENV_4_ZORVAK",
                          "DEBUG_TMP_FILE", "DEBUG_ZORVAK", "DEBUG_SRAND", "NO_RMDIR_4_ZORVAK"})
      unsetenv(v);
  }
  return base;
}

std::string new_test_dir(const std::string &name) {
  // calls per test, counted in the process that runs the test
  static std::map<std::string, int> calls;
  const testing::TestInfo *t = testing::UnitTest::GetInstance()->current_test_info();
  std::string test = t ? std::string(t->test_suite_name()) + "." + t->name() : "none";
  // the folders of the test process itself carry no pid; a forked child's do
  std::string who = getpid() == test_pid ? "" : "." + std::to_string(getpid());
  std::string d = test_base() + test + "." + name + who + "." + std::to_string(calls[test]++) + "/";
  std::filesystem::create_directories(d);
  return d;
}

void write_text(const std::string &path, const std::string &text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string read_text(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool path_exists(const std::string &path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

Child_result run_in_child(const std::function<void()> &fn) {
  static int n = 0;
  const std::string err = test_base() + "child_err." + std::to_string(getpid()) + "." + std::to_string(n++);
  fflush(stdout);
  fflush(stderr);
  pid_t pid = fork();
  if (pid == 0) {
    if (!freopen(err.c_str(), "w", stderr)) _exit(99);
    fn();
    exit(testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  Child_result r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_text(err)};
  std::error_code ec;
  std::filesystem::remove(err, ec);
  return r;
}
