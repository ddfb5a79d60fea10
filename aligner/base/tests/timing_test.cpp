#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "base/timing.h"
#include "stream_text.h"

namespace {
std::string run_loop(int total, int ignored_steps_from = -1) {
  return stream_text([&](FILE *f) {
    for (int i = 0; i < total; i++)
      if (ignored_steps_from < 0 || i < ignored_steps_from) output_completion(f, i, total, 0, "Loop");
  });
}
}  // namespace

TEST(Timing, OneStepLoopOpensWithHundredPercent) {
  EXPECT_EQ(run_loop(1), "\n!\t\t[Loop][TOT=    1][100 %][ ELAPSED  TIME:    0 sec.]");
}

TEST(Timing, ProgressLines) {
  std::string s = run_loop(4);
  EXPECT_EQ(s,
            "\n!\t\t[Loop][TOT=    4][  0 %][ ELAPSED  TIME:    0 sec.]"
            "\r!\t\t[Loop][TOT=    4][ 50 %][REMAINING TIME:    0 sec.]"
            "\r!\t\t[Loop][TOT=    4][ 75 %][REMAINING TIME:    0 sec.]"
            "\r!\t\t[Loop][TOT=    4][100 %][ ELAPSED  TIME:    0 sec.]\n");
}

TEST(Timing, StepsThatDoNotRaiseThePercentagePrintNothing) {
  std::string open = "\n!\t\t[Loop][TOT=  300][  0 %][ ELAPSED  TIME:    0 sec.]";
  EXPECT_EQ(run_loop(300, 2), open);  // step 1 gives 0 %: nothing more
  EXPECT_EQ(run_loop(300, 3), open + "\r!\t\t[Loop][TOT=  300][  1 %][REMAINING TIME:    0 sec.]");
}

// A loop that waits (its work done by other processes or threads) shows the
// wall-clock time, and the time left at the pace of the steps done so far:
// 5 of 300 steps in about a second leave about 59 seconds (not 99, from the
// 1 % shown).
TEST(Timing, ElapsedAndRemainingAreWallClockSeconds) {
  const std::string s = stream_text([](FILE *f) {
    output_completion(f, 0, 300, 0, "Loop");
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    output_completion(f, 4, 300, 0, "Loop");
    output_completion(f, 299, 300, 0, "Loop");
  });
  const std::string open = "\n!\t\t[Loop][TOT=  300][  0 %][ ELAPSED  TIME:    0 sec.]";
  const std::string left = "\r!\t\t[Loop][TOT=  300][  1 %][REMAINING TIME:   ";
  ASSERT_EQ(s.compare(0, open.size() + left.size(), open + left), 0) << s;
  const int remaining = atoi(s.c_str() + open.size() + left.size());
  EXPECT_GE(remaining, 59) << s;
  EXPECT_LT(remaining, 99) << s;  // a busy machine may stretch the second
  const std::string last = "\r!\t\t[Loop][TOT=  300][100 %][ ELAPSED  TIME: ";
  const size_t at = s.find(last);
  ASSERT_NE(at, std::string::npos) << s;
  EXPECT_GE(atoi(s.c_str() + at + last.size()), 1) << s;
}

TEST(Timing, HalfMatrix) {
  std::string text = stream_text([](FILE *f) {
    output_completion4halfmat(f, 0, 3, 0, nullptr);  // 3 pairs: row 0 is step 0
    output_completion4halfmat(f, 1, 3, 0, nullptr);  // 1 pair left: step 2, the last
  });
  EXPECT_EQ(text,
            "\n!\t\t[][TOT=    3][  0 %][ ELAPSED  TIME:    0 sec.]\r!\t\t[][TOT=    3][100 %][ ELAPSED  TIME:    0 sec.]\n");
}

TEST(Timing, ClockAndPlot) {
  reset_time();
  EXPECT_LT(get_time(), 1000);
  increase_ref_time(5000);
  EXPECT_GE(get_time(), 5000);
  EXPECT_EQ(stream_text([](FILE *f) { print_cpu_usage(f, "T"); }).rfind("# T CPU Usage: ", 0), 0u);
  EXPECT_STREQ(num2plot(0, 10, -1), "|");
  EXPECT_STREQ(num2plot(5, 10, 4), "**");
  EXPECT_EQ(std::string(num2plot(10, 10, -1)).size(), 30u);
  EXPECT_EQ(get_ctime(), 0);
}
