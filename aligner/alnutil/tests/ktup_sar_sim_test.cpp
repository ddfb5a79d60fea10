#include "alnutil/ktup_sar_sim.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(KtupSarSim, KtupleSimilarity) {
  EXPECT_EQ(ktup_comparison("ACDEFGHIKL", "ACDEFGHIKL", 2), 100);
  EXPECT_EQ(ktup_comparison("AAAAAAAA", "CCCCCCCC", 2), 0);
  // Words of the second string: AC CD DX (its last word is not looked up).
  EXPECT_EQ(ktup_comparison("ACDE", "ACDXY", 2),
            (int)(100 * (std::log(0.1 + 2.0 / 3) - std::log(0.1)) / (std::log(1.1) - std::log(0.1))));
  // The same first string with another word length is not read from the kept words.
  EXPECT_EQ(ktup_comparison("ACDE", "ACDXY", 3), (int)(100 * (std::log(0.1 + 1.0 / 2) - std::log(0.1)) /
                                                       (std::log(1.1) - std::log(0.1))));
  EXPECT_EQ(ktup_comparison("ACDE", "AC", 2), 0);  // second string not longer than k
  EXPECT_EQ(ktup_comparison("ACDE", "ACDE", 0), 0);
}

TEST(KtupSarSim, ActivitySimilarities) {
  EXPECT_NEAR(get_sar_sim("IIOO", "IOIO"), 100.0 / 3, 1e-4);
  EXPECT_EQ(get_sar_sim("IOOO", "OIOO"), 0);
  EXPECT_EQ(get_sar_sim2("IIOO", "OOII"), 0);
  EXPECT_NEAR(get_sar_sim2("IIOO", "IIOO"), std::log(6.0), 1e-2);
  EXPECT_NEAR(evaluate_sar_score1(4, 2, 2, 2), std::log(6.0), 1e-2);
  EXPECT_EQ(evaluate_sar_score1(4, 0, 2, 2), 0);
  EXPECT_NEAR(get_sar_sim("IIII", "II"), 50, 1e-4);  // b inactive beyond its end
}
