#include <gtest/gtest.h>

#include <cstdlib>

#include "pairhmm/pair_buffers.h"
#include "base/errors.h"
#include "base/memory.h"

// Releasing buffers that no engine holds changes nothing, between runs and at
// the end of the process.
TEST(PairBuffers, ReleaseWithoutBuffersChangesNothing) {
  free_pair_wise();  // whatever an engine test left behind
  double before = get_alloc_mem();
  free_pair_wise();
  free_pair_wise();
  EXPECT_EQ(get_alloc_mem(), before);
}

TEST(PairBuffersDeathTest, ExitStepEndsTheProcessNormally) {
  EXPECT_EXIT(
      {
        connect_pair_wise_exit_step();
        connect_pair_wise_exit_step();
        set_exit_and_signal_handlers();
        exit(0);
      },
      testing::ExitedWithCode(0), "");
}
