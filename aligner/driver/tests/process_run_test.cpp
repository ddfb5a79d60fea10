// Runs of the built zorvak and the processes it forks: a run ended by
// SIGTERM ends its children with it and leaves nothing in a lock directory
// of the user's, nor any of its outputs; the number of workers is capped at
// the usable cores.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "driver_test_support.h"

namespace {

const std::string DATA = ZV_DRIVER_TEST_DATA;

// n random protein sequences of length len.
std::string random_proteins(int n, int len, unsigned seed) {
  const std::string aa = "ACDEFGHIKLMNPQRSTVWY";
  std::mt19937 rng(seed);
  std::string text;
  for (int s = 0; s < n; s++) {
    text += ">p" + std::to_string(s) + "\n";
    for (int i = 0; i < len; i++) text += aa[rng() % aa.size()];
    text += "\n";
  }
  return text;
}

std::vector<std::string> entries(const std::string &dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto &e : std::filesystem::directory_iterator(dir, ec)) names.push_back(e.path().filename().string());
  return names;
}

// Processes whose environment holds the given line.
int processes_with(const std::string &line) {
  int n = 0;
  std::error_code ec;
  for (const auto &e : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string pid = e.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string env = read_file("/proc/" + pid + "/environ");
    for (size_t at = 0; at < env.size(); at = env.find('\0', at) + 1) {
      if (env.compare(at, line.size() + 1, line + '\0') == 0) n++;
      if (env.find('\0', at) == std::string::npos) break;
    }
  }
  return n;
}

template <typename Test>
bool within(double seconds, Test done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

TEST(ProcessRun, TermEndsTheChildrenAndLeavesTheLockDirectoryEmpty) {
  Sandbox box;
  const std::string locks = box.path("locks");
  std::filesystem::create_directories(locks);
  const std::string seqs = box.write("forty.fa", random_proteins(40, 150, 4));
  const std::string lock_line = "LOCKDIR_4_ZORVAK=" + locks;
  // slow_pair's jobs run in forked children (proba_pair's in threads)
  const int pid = box.start({seqs, "-method", "slow_pair", "-quiet", "-outfile", box.path("forty.aln")},
                            {lock_line, "NUMBER_OF_PROCESSORS_4_ZORVAK=4"});
  ASSERT_GT(pid, 0);
  // children at work: lock files beside the root's
  const bool forked = within(120, [&] {
    int n = 0;
    for (const std::string &name : entries(locks))
      if (name.find(".lock4zorvak") != std::string::npos) n++;
    return n >= 2;
  });
  kill(pid, SIGTERM);
  const Zorvak_run run = box.finish(pid);
  ASSERT_TRUE(forked) << run.err;
  EXPECT_EQ(run.status, 128 + SIGTERM) << run.err;
  EXPECT_TRUE(within(10, [&] { return processes_with(lock_line) == 0; })) << "children outlive the run";
  // what ends with the root is gone; nothing written after
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(entries(locks), std::vector<std::string>());
  EXPECT_EQ(run.err.find("COREDUMP"), std::string::npos) << run.err;
}

// A run stopped after it wrote its guide tree leaves neither the tree nor
// any other output (nor a partial file).
TEST(ProcessRun, AStoppedRunLeavesNoOutput) {
  Sandbox box;
  box.write("tw.fa", random_proteins(24, 120, 7));
  const int pid = box.start({"tw.fa", "-n_core", "1", "-quiet"});
  ASSERT_GT(pid, 0);
  const std::string tree = box.path("tw.dnd");
  const bool written = within(120, [&] { return path_exists(tree); });
  kill(pid, SIGTERM);
  const Zorvak_run run = box.finish(pid);
  ASSERT_TRUE(written) << run.err;
  if (run.status == 0) GTEST_SKIP() << "the run ended before the stop reached it";
  EXPECT_EQ(run.status, 128 + SIGTERM) << run.err;
  std::vector<std::string> left;
  for (const std::string &name : entries(box.dir()))
    if (name != "tw.fa" && name != "home" && name != "tmp" && name != ".out" && name != ".err") left.push_back(name);
  EXPECT_EQ(left, std::vector<std::string>()) << run.err;
}

// A processor count above the cores the run may use is cut to those cores,
// with a warning: no more workers than cores.
TEST(ProcessRun, WorkerCountIsCappedAtTheUsableCores) {
  cpu_set_t set;
  CPU_ZERO(&set);
  ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
  const int cores = CPU_COUNT(&set);
  Sandbox box;
  const Zorvak_run run = box.run({DATA + "/three.fa", "-outfile", box.path("three.aln")},
                                 {"NUMBER_OF_PROCESSORS_4_ZORVAK=1000"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("NUMBER_OF_PROCESSORS_4_ZORVAK asks for 1000 processors; this process may use " +
                         std::to_string(cores)),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("Multi Core Mode: " + std::to_string(cores) + " processors"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("Multi Core Mode: 1000"), std::string::npos) << run.err;
}

// The processor setting is reported as given: a count past the int range is
// not wrapped, and a value that is no count says so.
TEST(ProcessRun, ProcessorSettingAsGiven) {
  cpu_set_t set;
  CPU_ZERO(&set);
  ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
  const std::string cores = std::to_string(CPU_COUNT(&set));
  struct Case {
    std::string value, message, used;
  };
  const std::vector<Case> cases = {
      {"99999999999", "NUMBER_OF_PROCESSORS_4_ZORVAK asks for 99999999999 processors; this process may use " + cores,
       cores},
      {"abc", "NUMBER_OF_PROCESSORS_4_ZORVAK=abc is not a number of processors: 1 is used", "1"},
      {"-3", "NUMBER_OF_PROCESSORS_4_ZORVAK=-3 is not a number of processors: 1 is used", "1"},
  };
  Sandbox box;
  for (const Case &c : cases) {
    const Zorvak_run run = box.run({DATA + "/three.fa", "-outfile", box.path("three.aln"), "-newtree", "t.dnd"},
                                   {"NUMBER_OF_PROCESSORS_4_ZORVAK=" + c.value});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Multi Core Mode: " + c.used + " processors"), std::string::npos) << run.err;
  }
}

}  // namespace
