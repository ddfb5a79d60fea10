// Shared loops of a team of threads: every index once, loops in sequence, and
// a failure that reaches the caller instead of stopping the other members.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

#include "team.h"

namespace quorix {
namespace {

TEST(Team, EveryIndexOnceLoopAfterLoop) {
  for (int threads : {1, 3, 8}) {
    std::vector<std::atomic<int>> hits(1000);
    std::vector<int> order;
    int members = 0;
    Team::run(threads, [&](Team &team) {
      for (int loop = 0; loop < 5; ++loop) {
        team.for_each(hits.size(), [&](size_t i) {
          // A loop starts only when the one before has ended.
          EXPECT_EQ(hits[i].fetch_add(1), loop);
        });
        team.single([&] {
          order.push_back(loop);
          members = team.size();
        });
      }
    });
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_GE(members, 1);
    EXPECT_LE(members, threads);
    for (auto &h : hits) EXPECT_EQ(h.load(), 5);
  }
}

TEST(Team, FailureReachesTheCaller) {
  for (int threads : {1, 4}) {
    std::atomic<int> after{0};
    auto body = [&](Team &team) {
      team.for_each(100, [&](size_t i) {
        if (i == 7) throw std::runtime_error("piece 7");
      });
      team.single([&] { ++after; });  // skipped once a loop failed
      team.for_each(100, [&](size_t) { ++after; });
    };
    try {
      Team::run(threads, body);
      ADD_FAILURE() << "no exception with " << threads << " threads";
    } catch (const std::runtime_error &e) {
      EXPECT_STREQ(e.what(), "piece 7");
    }
    EXPECT_EQ(after.load(), 0);
  }
}

}  // namespace
}  // namespace quorix
