// Settings and worker threads: the environment and the variable store are
// written before the threads run and read into what the items get; a write
// while items run, or a read inside an item, ends the run with an internal
// error (debug and sanitizer builds).
#include "base/settings_guard.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "base/debug_env.h"
#include "system/environment.h"
#include "system/threads.h"
#include "system/var_store.h"
#include "base/tests/files_test_dirs.h"

namespace {

// Runs action inside the item of a worker thread (not the calling thread)
// while the calling thread's own item still runs; the calling thread's item
// waits for the action's end (the process ends there when the check fires).
[[maybe_unused]] void in_worker_item(const std::function<void()> &action) {  // checks of debug builds
  std::atomic<int> started{0};
  std::atomic<bool> done{false};
  run_threads(2, 2, [&](size_t, int worker) {
    started++;
    while (started.load() < 2) usleep(1000);
    if (worker != 0) {
      action();
      done = true;
      return;
    }
    for (int k = 0; k < 30000 && !done.load(); k++) usleep(1000);
  });
}

}  // namespace

// Settings written through the program's writers before the threaded phase
// reach the items through what the caller read for them; writing again after
// the phase is allowed.
TEST(SettingsGuard, WritersBeforeAndAfterTheThreads) {
  cputenv("ZV_GUARD_SETTING=7");
  set_int_variable("zv_guard_int", 3);
  set_string_variable("zv_guard_string", "word");
  struct Settings {
    int from_env, from_store;
    std::string word;
  } settings{atoigetenv("ZV_GUARD_SETTING"), get_int_variable("zv_guard_int"), get_string_variable("zv_guard_string")};
  std::vector<int> sums(64, 0);
  run_threads(4, sums.size(), [&](size_t item, int) {
    sums[item] = (int)item * settings.from_env + settings.from_store + (int)settings.word.size();
  });
  for (size_t k = 0; k < sums.size(); k++) EXPECT_EQ(sums[k], (int)k * 7 + 3 + 4) << k;
  cputenv("ZV_GUARD_SETTING=8");
  set_int_variable("zv_guard_int", 4);
  unset_string_variable("zv_guard_string");
  EXPECT_EQ(atoigetenv("ZV_GUARD_SETTING"), 8);
  EXPECT_EQ(get_int_variable("zv_guard_int"), 4);
  unsetenv("ZV_GUARD_SETTING");
}

#ifndef NDEBUG
// Each write or read from inside a worker's item ends the run with status 1
// and the internal-error message naming the setting.
TEST(SettingsGuardDeathTest, UseInsideAWorkerEndsTheRun) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  set_int_variable("zv_guard_int", 1);
  set_string_variable("zv_guard_string", "x");
  const std::string folder = new_test_dir("on_path");  // a private folder: it may go on PATH
  struct Case {
    const char *what;
    std::function<void()> action;
  } cases[] = {
      {"ZV_GUARD_PUT written", [] { cputenv("ZV_GUARD_PUT=1"); }},
      {"PATH written", [&] { cputenv4path(folder.c_str()); }},
      {"EMAIL_4_ZORVAK written", [] { set_email("someone@example.org"); }},
      {"zv_guard_int written", [] { set_int_variable("zv_guard_int", 2); }},
      {"zv_guard_string written", [] { unset_string_variable("zv_guard_string"); }},
      {"OMP_NUM_THREADS written", [] { string_putenv("-setenv OMP_NUM_THREADS 1"); }},
      {"ZV_GUARD_READ read", [] { (void)atoigetenv("ZV_GUARD_READ"); }},
      {"zv_guard_int read", [] { (void)get_int_variable("zv_guard_int"); }},
      {"zv_guard_string read", [] { (void)get_string_variable("zv_guard_string"); }},
      {"DEBUG_TREE read", [] { (void)getenv4debug("DEBUG_TREE"); }},
  };
  for (const Case &c : cases)
    EXPECT_EXIT(in_worker_item(c.action), testing::ExitedWithCode(1),
                std::string("INTERNAL ERROR: setting ") + c.what)
        << c.what;
}

// A write from the calling thread while a worker runs is refused too.
TEST(SettingsGuardDeathTest, WriteBesideARunningWorkerEndsTheRun) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::atomic<int> started{0};
        run_threads(2, 2, [&](size_t, int worker) {
          started++;
          while (started.load() < 2) usleep(1000);
          if (worker == 0) cputenv("ZV_GUARD_PUT=1");
          else usleep(30000000);
        });
      },
      testing::ExitedWithCode(1), "INTERNAL ERROR: setting ZV_GUARD_PUT written while worker threads run");
}
#endif
