/*
 * Checks the seeded additive random generator against a separate rewrite of its recurrence,
 * against fixed numbers and across a process boundary. The generator keeps its state between
 * calls, so draws() reseeds before each series.
 */
#include "pairwise/add_random.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

namespace {

// The recurrence written out as a plain sequence: x0 = seed,
// x[n] = 31 x[n-1] + 1 mod m up to x54, then x[n] = x[n-32] + x[n-1] mod m;
// each draw scales x[n] down to 0 .. r - 1.
std::vector<uint64_t> by_hand(uint64_t seed, uint64_t r, int n) {
  const uint64_t m = 100000000;
  std::vector<uint64_t> x(1, seed);
  for (int i = 1; i < 55; i++) x.push_back((31 * x[i - 1] % m + 1) % m);
  std::vector<uint64_t> out;
  for (int k = 0; k < n; k++) {
    size_t i = x.size();
    x.push_back((x[i - 32] + x[i - 1]) % m);
    // Only the upper four of eight digits count: 12345678 with r = 1000 gives 1234 * 1000 / 10000
    // = 123.
    out.push_back(x[i] / 10000 * r / 10000);
  }
  return out;
}

std::vector<uint64_t> draws(uint64_t seed, uint64_t r, int n) {
  addrandinit(seed);
  std::vector<uint64_t> out;
  for (int k = 0; k < n; k++) out.push_back(addrand(r));
  return out;
}

}  // namespace

TEST(AddRandom, FollowsTheRecurrenceComputedByHand) {
  EXPECT_EQ(draws(500, 1000, 10), (std::vector<uint64_t>{866, 510, 453, 687, 954, 215, 307, 179, 199, 832}));
  // 123456789 lies above the modulus; it enters only through x[1], since the first sum takes x[23]
  // and x[54].
  for (uint64_t seed : {0ull, 1ull, 500ull, 123456789ull, 99999999ull})
    for (uint64_t r : {1ull, 7ull, 100ull, 1000000ull}) EXPECT_EQ(draws(seed, r, 500), by_hand(seed, r, 500)) << seed << " " << r;
}

TEST(AddRandom, SeedRestartsAndRangeHolds) {
  std::vector<uint64_t> first = draws(42, 100, 2000);
  EXPECT_EQ(draws(42, 100, 2000), first);
  std::vector<int> seen(100, 0);
  for (uint64_t v : first) {
    ASSERT_LT(v, 100u);
    seen[v]++;
  }
  // 2000 draws over 100 values average 20 each, so a value that never appears points to a poor
  // spread.
  for (int c : seen) EXPECT_GT(c, 0);
  for (uint64_t v : draws(42, 1, 200)) EXPECT_EQ(v, 0u);
}

TEST(AddRandom, SameSequenceInAnotherProcess) {
  int fd[2];
  ASSERT_EQ(pipe(fd), 0);
  addrandinit(7);  // state of the parent that the child must not depend on
  addrand(1000);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    std::vector<uint64_t> v = draws(2024, 1000000, 300);
    ssize_t w = write(fd[1], v.data(), v.size() * sizeof(uint64_t));
    // _exit keeps the child from running the test program's exit handlers and flushing its copied
    // output buffers.
    _exit(w == (ssize_t)(v.size() * sizeof(uint64_t)) ? 0 : 1);
  }
  // Without this the parent would hold a write end itself, and read would never see the end of the
  // data if the child wrote too little.
  close(fd[1]);
  std::vector<uint64_t> child(300);
  size_t got = 0;
  char *p = reinterpret_cast<char *>(child.data());
  while (got < child.size() * sizeof(uint64_t)) {
    ssize_t n = read(fd[0], p + got, child.size() * sizeof(uint64_t) - got);
    if (n <= 0) break;
    got += (size_t)n;
  }
  close(fd[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_EQ(got, child.size() * sizeof(uint64_t));
  EXPECT_EQ(child, draws(2024, 1000000, 300));
}
