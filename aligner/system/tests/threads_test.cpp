#include "system/threads.h"

#include <gtest/gtest.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// Every item runs once, on a worker below the count asked for, whatever the
// count; progress runs on the calling thread with growing counts.
TEST(Threads, EveryItemOnceOnItsOwnWorker) {
  for (int workers : {0, 1, 3, 8}) {
    for (size_t n : {(size_t)0, (size_t)1, (size_t)5, (size_t)1000}) {
      std::vector<int> runs(n, 0), by(n, -1);
      std::vector<size_t> seen;
      const std::thread::id caller = std::this_thread::get_id();
      bool progress_elsewhere = false;
      run_threads(workers, n, [&](size_t item, int worker) {
        runs[item]++;
        by[item] = worker;
      }, [&](size_t done) {
        progress_elsewhere = progress_elsewhere || std::this_thread::get_id() != caller;
        seen.push_back(done);
      });
      for (size_t k = 0; k < n; k++) {
        EXPECT_EQ(runs[k], 1) << workers << " " << n;
        EXPECT_GE(by[k], 0);
        EXPECT_LT(by[k], std::max(workers, 1));
      }
      EXPECT_FALSE(progress_elsewhere);
      for (size_t k = 1; k < seen.size(); k++) EXPECT_LT(seen[k - 1], seen[k]);
      if (!seen.empty()) {
        EXPECT_LE(seen.back(), n);
      }
      if (workers <= 1) {
        EXPECT_EQ(seen.size(), n);
      }
    }
  }
}

// The progress report writes what output_completion writes for items done
// one after the other: the opening line, then 100 % once.
TEST(Threads, ReportedProgressEndsOnce) {
  for (int workers : {1, 4}) {
    char *text = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&text, &size);
    std::atomic<int> sum{0};
    run_threads_reporting(workers, 50, [&](size_t item, int) { sum += (int)item; }, out, "Work");
    fclose(out);
    const std::string s(text, size);
    free(text);
    EXPECT_EQ(sum.load(), 49 * 50 / 2);
    EXPECT_NE(s.find("[Work][TOT=   50][  0 %]"), std::string::npos) << s;
    const size_t end = s.find("[100 %]");
    ASSERT_NE(end, std::string::npos) << s;
    EXPECT_EQ(s.find("[100 %]", end + 1), std::string::npos) << s;
    EXPECT_EQ(s.back(), '\n');
  }
  run_threads_reporting(2, 3, [](size_t, int) {}, nullptr, "Work");
}

// Every item of n runs once on a worker below workers.
static bool each_once(int workers, size_t n) {
  std::vector<std::atomic<int>> runs(n);
  std::atomic<bool> bad{false};
  run_threads(workers, n, [&](size_t item, int worker) {
    runs[item]++;
    if (worker < 0 || worker >= std::max(workers, 1)) bad = true;
  });
  for (auto &r : runs) bad = bad || r != 1;
  return !bad;
}

// The threads kept between calls: calls made from inside items (on the
// calling thread and on the others), many short calls of changing sizes, and
// calls from two outside threads at once each run every item once.
TEST(Threads, KeptThreadsNestedShortAndConcurrentCalls) {
  std::atomic<int> inner{0};
  run_threads(4, 16, [&](size_t, int) {
    run_threads(4, 10, [&](size_t, int worker) {
      if (worker >= 0 && worker < 4) inner++;
    });
  });
  EXPECT_EQ(inner.load(), 160);
  for (int round = 0; round < 500; round++)
    for (auto [workers, n] : {std::pair<int, size_t>{2, 1}, {8, 2}, {3, 7}, {8, 40}, {5, 3}})
      ASSERT_TRUE(each_once(workers, n)) << round << " " << workers << " " << n;
  std::atomic<bool> ok[2] = {{true}, {true}};
  std::thread other([&] {
    for (int k = 0; k < 100; k++) ok[1] = ok[1] && each_once(3, 50);
  });
  for (int k = 0; k < 100; k++) ok[0] = ok[0] && each_once(4, 50);
  other.join();
  EXPECT_TRUE(ok[0] && ok[1]);
}

// A child forked after the threads have started has none of them: its calls
// run every item and it exits normally and quietly (a copied thread that does
// not run in the child made the leak check report it).
TEST(Threads, ForkedChildRunsAndExits) {
  ASSERT_TRUE(each_once(4, 100));
  int err[2];
  ASSERT_EQ(pipe(err), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(err[1], 2);
    close(err[0]);
    close(err[1]);
    std::exit(each_once(4, 100) && each_once(8, 3) ? 0 : 1);
  }
  close(err[1]);
  std::string said;
  char buffer[512];
  for (ssize_t got; (got = read(err[0], buffer, sizeof buffer)) > 0;) said.append(buffer, (size_t)got);
  close(err[0]);
  EXPECT_EQ(said, "");
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(each_once(4, 100));
}

// Threads the system refuses to start (a limit on the user's processes,
// ulimit -u): the work goes on with those that started, the calling thread
// at least, and says so once on standard error; no abort. Both ways of
// starting threads: the kept threads of the process and the threads of one
// call (in a child of the process that keeps them).
TEST(Threads, RefusedThreadsLeaveTheWorkToThoseThatStarted) {
  auto limit_processes = [](rlim_t soft) {
    struct rlimit limit;
    getrlimit(RLIMIT_NPROC, &limit);
    limit.rlim_cur = soft;
    return setrlimit(RLIMIT_NPROC, &limit) == 0;
  };
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        // root is not held to the process limit: the work runs as user 4242
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setresgid(4242, 4242, 4242) != 0 ||
                               setresuid(4242, 4242, 4242) != 0))
          exit(3);
        bool ok = each_once(4, 100);  // the kept threads start
        // a child of the process that keeps the threads starts its own
        fflush(nullptr);
        const pid_t child = fork();
        if (child == 0) {
          const bool done = limit_processes(1) && each_once(4, 100) && each_once(8, 10);
          fflush(nullptr);
          _exit(done ? 0 : 1);
        }
        int status = -1;
        ok = ok && child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
             WEXITSTATUS(status) == 0;
        // the fork ended the kept threads: they start again, and cannot
        ok = ok && limit_processes(1) && each_once(4, 100) && each_once(3, 7);
        // (no leak check at this end: it needs a process of its own, and a
        // changed user may not trace itself)
        fflush(nullptr);
        _exit(ok ? 0 : 2);
      },
      testing::ExitedWithCode(0),
      "^(\npid [0-9]+ -- only 1 of 4 threads could be started \\([^;\n]+; a limit on processes, ulimit -u, or on "
      "address space, ulimit -v\\): the work goes on with 1\n){2}$");
  GTEST_FLAG_SET(death_test_style, style);
}
