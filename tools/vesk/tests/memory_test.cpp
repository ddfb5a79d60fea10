// vesk and vesk_mates when memory runs out in the middle of a run: the
// program's own operator new of this test program fails every allocation
// after a chosen number of them, in a child process that runs the program.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <regex>

#include "helpers.h"
#include "mates.h"
#include "pipeline.h"

namespace {

// Allocations through operator new still allowed; below 0 there is no limit.
std::atomic<long> allowed{-1};
std::atomic<long> made{0};

void *allocate(std::size_t n) {
  ++made;
  long left = allowed.load();
  while (left >= 0 && !allowed.compare_exchange_weak(left, left > 0 ? left - 1 : 0)) {
  }
  if (left == 0) return nullptr;
  return std::malloc(n ? n : 1);
}

}  // namespace

void *operator new(std::size_t n) {
  if (void *p = allocate(n)) return p;
  throw std::bad_alloc();
}
void *operator new[](std::size_t n) { return operator new(n); }
void *operator new(std::size_t n, const std::nothrow_t &) noexcept { return allocate(n); }
void *operator new[](std::size_t n, const std::nothrow_t &) noexcept { return allocate(n); }
// Kept out of line: inlined into a caller, free() would meet the pointer that
// operator new[] returned and draw a mismatched-allocation warning.
[[gnu::noinline]] void operator delete(void *p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void *p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void *p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void *p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace vesk_test;

struct Outcome {
  bool exited = false;  // rather than killed by a signal
  int status = -1;
  long allocations = 0;  // made by the program (when it ran to its end)
  std::string err;
};

// Runs main(args) in a child in `dir`, its operator new failing after
// `limit` allocations (none when below 0).
Outcome run_child(int (*main_fn)(int, char **), std::vector<std::string> args, const std::string &dir, long limit) {
  const std::string err_path = dir + "/.stderr", count_path = dir + "/.count";
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int out = open("/dev/null", O_WRONLY), err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0 || chdir(dir.c_str()) != 0) _exit(127);
    dup2(out, 1);
    dup2(err, 2);
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    made = 0;
    allowed = limit;
    const int status = main_fn(int(args.size()), argv.data());
    allowed = -1;
    write_file(count_path, std::to_string(made.load()));
    std::fflush(nullptr);
    _exit(status);
  }
  int st = 0;
  Outcome o;
  if (pid > 0 && waitpid(pid, &st, 0) == pid && WIFEXITED(st)) {
    o.exited = true;
    o.status = WEXITSTATUS(st);
  }
  o.err = read_file(err_path);
  const std::string count = read_file(count_path);
  o.allocations = count.empty() ? 0 : std::atol(count.c_str());
  std::remove(err_path.c_str());
  std::remove(count_path.c_str());
  return o;
}

class OutOfMemory : public ::testing::Test {
 protected:
  void SetUp() override { dir = make_tmpdir(); }
  void TearDown() override { remove_tree(dir); }
  std::string dir;
};

// At every stage of a run, a failed allocation ends it with the memory
// message and status 1, no abort; only the information file stays, as for
// every fatal error.
TEST_F(OutOfMemory, VeskReportsAndEnds) {
  write_file(dir + "/ten.fa", read_file(std::string(VESK_DATA) + "/filter/ten.fa"));
  const Outcome full = run_child(vesk::vesk_main, {"vesk", "ten.fa"}, dir, -1);
  ASSERT_TRUE(full.exited);
  ASSERT_EQ(full.status, 0) << full.err;
  ASSERT_GT(full.allocations, 100);
  remove_tree(dir);
  dir = make_tmpdir();
  write_file(dir + "/ten.fa", read_file(std::string(VESK_DATA) + "/filter/ten.fa"));
  const std::regex message("Ran out of memory: [0-9]+ bytes requested\\.\n");
  std::vector<long> limits;
  for (double at : {0.0, 0.001, 0.01, 0.1, 0.3, 0.5, 0.7, 0.9, 0.99}) limits.push_back(long(at * double(full.allocations)));
  // the last allocation of all, as the results are about to take their
  // names (the record's release after them allocates nothing)
  limits.push_back(full.allocations - 1);
  for (const long limit : limits) {
    SCOPED_TRACE("failing after " + std::to_string(limit) + " of " + std::to_string(full.allocations));
    const Outcome o = run_child(vesk::vesk_main, {"vesk", "ten.fa"}, dir, limit);
    EXPECT_TRUE(o.exited);
    EXPECT_EQ(o.status, 1);
    // then the lines the information file had, which end with the memory line
    const size_t first = o.err.find('\n');
    const std::string info = first == std::string::npos ? "" : o.err.substr(first + 1);
    EXPECT_TRUE(std::regex_match(o.err.substr(0, o.err.size() - info.size()), message)) << o.err;
    if (!info.empty()) {
      EXPECT_EQ(info.rfind("Lines of ten.fa.vesk.info, which the failed run does not keep:\n", 0), 0u) << info;
      EXPECT_TRUE(std::regex_search(info, std::regex("The amount of space requested : [0-9]+\n$"))) << info;
    }
    std::vector<std::string> left = dir_entries(dir);
    left.erase(std::remove(left.begin(), left.end(), "ten.fa.vesk.info"), left.end());
    EXPECT_EQ(left, std::vector<std::string>{"ten.fa"});
  }
}

TEST_F(OutOfMemory, VeskMatesReportsAndEnds) {
  write_file(dir + "/m.fa", ">a1.f\nACGT\n>a1.r\nACGT\n>a2.f\nACGT\n>a2.r\nACGT\n");
  const Outcome full = run_child(vesk_mates::mates_main, {"vesk_mates", "m.fa", "100", "2000"}, dir, -1);
  ASSERT_TRUE(full.exited);
  ASSERT_EQ(full.status, 0) << full.err;
  ASSERT_GT(full.allocations, 2);
  std::remove((dir + "/m.fa.con").c_str());
  for (long limit = 0; limit < full.allocations; ++limit) {
    SCOPED_TRACE("failing after " + std::to_string(limit));
    const Outcome o = run_child(vesk_mates::mates_main, {"vesk_mates", "m.fa", "100", "2000"}, dir, limit);
    EXPECT_TRUE(o.exited);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "Ran out of memory.\n");
    EXPECT_EQ(dir_entries(dir), std::vector<std::string>{"m.fa"});
  }
}

}  // namespace
