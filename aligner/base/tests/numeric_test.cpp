/*
 * Checks the numeric helpers against libm, hand-computed values and each other: sums of
 * logarithms, accuracy and correlation figures, combinatorics, and selection from variable
 * argument lists. Approximate log-space functions are compared within tolerances, while cut-offs,
 * log zero and other special cases must match exactly. Arguments out of range must end the process
 * with status 1 and a message, so those calls run as death tests.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "base/accuracy_stats.h"
#include "base/log_space.h"
#include "base/memory.h"
#include "base/variadic_select.h"
#include "stream_text.h"

// Plain reference of LOG_ADD with the same cut-off and log zero.
static double log_add_reference(double x, double y)
{
  // Factoring out the smaller term gives s + log(1 + e^(h - s)): for -1 and 0 that is -1 + log(1 +
  // e), about 0.3133. From a difference of 7.5 on, the larger term alone is the answer.
  double h = std::max(x, y), s = std::min(x, y);
  if (s == LOG_ZERO || h - s >= 7.5) return h;
  return s + std::log1p(std::exp(h - s));
}

TEST(LogSpace, FixedValues)
{
  // The expected value is the approximation's own, slightly above log 2 (0.6931472), so libm's
  // result would not do here.
  EXPECT_FLOAT_EQ(LOG_ADD(0, 0), 0.6932031f);
  EXPECT_FLOAT_EQ(LOOKUP(0), 0.6932031f);
  EXPECT_DOUBLE_EQ(EXP(0), 0.999999255085016);
  EXPECT_EQ(EXP(-16), 0);
  EXPECT_EQ(EXP(-100), 0);
  EXPECT_DOUBLE_EQ(EXP(0.5), std::exp(0.5));
  // A difference of 8 is past the cut-off and returns the larger term unchanged; the 7.4 on the
  // next line still goes through LOOKUP.
  EXPECT_EQ(LOG_ADD(10, 2), 10);
  EXPECT_FLOAT_EQ(LOG_ADD(2, 9.4f), 2 + LOOKUP(9.4f - 2));
  EXPECT_EQ(LOG_ADD(3.25f, LOG_ZERO), 3.25f);
  EXPECT_EQ(LOG_ADD(LOG_ZERO, -3.25f), -3.25f);
  EXPECT_EQ(LOG_ADD(LOG_ZERO, LOG_ZERO), LOG_ZERO);
}

TEST(LogSpace, PlusEqualsMatchesLogAdd)
{
  const float xs[] = {LOG_ZERO, -20, -3.5f, 0, 0.25f, 2, 7.4f, 9};
  for (float a : xs)
    for (float b : xs) {
      float x = a;
      LOG_PLUS_EQUALS(&x, b);
      EXPECT_EQ(x, LOG_ADD(a, b)) << a << " " << b;
    }
}

TEST(LogSpace, ApproximationsStayCloseToLibm)
{
  for (double d = 0; d < 7.5; d += 0.01) {
    float x = (float)(-d), y = 0;
    EXPECT_NEAR(LOG_ADD(x, y), log_add_reference(x, y), 5e-4) << d;
  }
  // The range starts just above -16, because EXP returns exactly 0 there.
  for (double x = -15.99; x <= 0; x += 0.01) EXPECT_NEAR(EXP(x), std::exp(x), 2e-3) << x;
}

TEST(LogSpace, WiderSums)
{
  EXPECT_FLOAT_EQ(LOG_ADD3(1, 2, 3), LOG_ADD(1, LOG_ADD(2, 3)));
  // The nesting matters: approximate sums depend on the order of the additions. LOG_ZERO fills the
  // fourth place without changing the sum.
  EXPECT_FLOAT_EQ(LOG_ADD7(1, 2, 3, 4, 5, 6, 7), LOG_ADD(1, LOG_ADD(2, LOG_ADD3(3, 4, LOG_ADD4(5, 6, 7, LOG_ZERO)))));
  EXPECT_NEAR(log_add2(0, 0), std::log(2.0), 1e-12);
  EXPECT_EQ(log_add2(10, 2), 10);
  EXPECT_EQ(log_add2(LOG_ZERO_D, -4), -4);
  EXPECT_NEAR(log_add3(0, 0, 0), std::log(3.0), 1e-12);
  EXPECT_NEAR(log_add6(0, 0, 0, 0, 0, 0), std::log(6.0), 1e-12);
  double v[] = {0, 0, 0, 0};
  // An empty sum gives 0, not log zero, so a caller cannot tell it from a single term of 0.
  EXPECT_EQ(log_addN(0, v), 0);
  double one = -2.5;
  EXPECT_EQ(log_addN(1, &one), -2.5);
  EXPECT_NEAR(log_addN(4, v), std::log(4.0), 1e-12);
  EXPECT_FLOAT_EQ(my_int_log(1000), (float)std::log(1000.0));
  EXPECT_FLOAT_EQ(my_int_log(1000), (float)std::log(1000.0));
  EXPECT_FLOAT_EQ(my_int_log(123456), (float)std::log(123456.0));
  EXPECT_EQ(my_int_log(1), 0);
}

TEST(Accuracy, Rates)
{
  float sp, sn, sen2, best;
  // With no counts at all the rates are 1 rather than the result of a division by zero.
  EXPECT_EQ(rates2sensitivity(0, 0, 0, 0, &sp, &sn, &sen2, &best), 1);
  EXPECT_EQ(sp, 1);
  EXPECT_EQ(sn, 1);
  EXPECT_EQ(sen2, 1);
  EXPECT_EQ(best, 1);
  // Null is accepted for the four outputs; the return value is still computed, here 1 / (1 + 3).
  EXPECT_FLOAT_EQ(rates2sensitivity(1, 3, 1, 3, nullptr, nullptr, nullptr, nullptr), 0.25f);

  float c1[] = {5, 5, 0, 0};
  float *r = counts2accuracy(c1);
  for (int i = 0; i < 4; i++) EXPECT_EQ(r[i], 1);
  vfree(r);
  float c2[] = {5, 0, 3, 0};
  r = counts2accuracy(c2);
  EXPECT_EQ(r[0], 0);
  EXPECT_EQ(r[3], -1);
  vfree(r);

  EXPECT_FLOAT_EQ(profile2sensitivity("IIOO", "IOIO", &sp, &sn, &sen2, &best), 0.5f);
  EXPECT_FLOAT_EQ(sp, 0.5f);
}

TEST(Accuracy, DisplayAccuracy)
{
  float c[] = {5, 5, 0, 0};
  EXPECT_EQ(stream_text([&](FILE *f) { display_accuracy(c, f); }), "Sp: 1.000 Sn: 1.000 Sen2: 1.000 AC: 1.000\n");
}

TEST(Accuracy, Correlation)
{
  double rows[3][2] = {{1, 2}, {2, 4}, {3, 6}};
  double *p[3] = {rows[0], rows[1], rows[2]};
  // The second column is twice the first, hence a correlation of 1; r[2] holds the number of rows.
  double *r = return_r(p, 3);
  EXPECT_NEAR(r[0], 1, 1e-12);
  EXPECT_NEAR(r[1], 1, 1e-12);
  EXPECT_EQ(r[2], 3);
  vfree(r);
  EXPECT_EQ(return_z_score(5, 10, 50, 0), 0);
  EXPECT_EQ(return_z_score(5, 10, 50, 2), 0);  // no deviation
  // The arguments fit a value, a sum, a sum of squares and a count: mean 4/2 = 2, variance 10/2 -
  // 4 = 1, score (3 - 2) / 1 = 1. The line before has variance 50/2 - 25 = 0, which gives 0.
  EXPECT_NEAR(return_z_score(3, 4, 10, 2), 1, 1e-12);
  double a[] = {0, 0}, b[] = {3, 4};
  EXPECT_EQ(sq_dist(a, b, 2), 25);
  EXPECT_EQ(sq_dist(a, b, 0), 0);
  float m0[] = {0, 0}, m1[] = {3, 4};
  float *m[] = {m0, m1};
  EXPECT_FLOAT_EQ(get_geometric_distance(m, 2, 0, 1, "euclidian"), 5);
  EXPECT_EQ(get_geometric_distance(m, 2, 0, 1, nullptr), 0);
  EXPECT_EQ(get_geometric_distance(m, 2, 0, 1, "manhattan"), 0);
  EXPECT_FLOAT_EQ(return_mean_diff_float(m, 2, 1, 1), 2);
}

TEST(Accuracy, Combinatorics)
{
  EXPECT_EQ(factorial(1, 5), 120);
  EXPECT_EQ(factorial(1, 5), 120);  // cached
  // A second argument of 0 gives 1 even though the first is larger; other reversed ranges, such as
  // (5, 3), end the run.
  EXPECT_EQ(factorial(3, 0), 1);
  EXPECT_EQ(factorial(4, 4), 4);
  EXPECT_EQ(factorial(100, 102), 100.0 * 101 * 102);
  EXPECT_EQ(M_chooses_N(2, 4), 6);
  EXPECT_EQ(M_chooses_N(4, 4), 1);
  EXPECT_EQ(M_chooses_N(0, 7), 1);
  EXPECT_NEAR(M_chooses_Nlog(2, 4), std::log(6.0), 1e-5);
  EXPECT_EQ(M_chooses_Nlog(4, 4), 0);
  EXPECT_EQ(factorial_log(5, 0), 0);
  EXPECT_NEAR(factorial_log(1, 5), std::log(120.0), 1e-5);
  EXPECT_NEAR(profile2evalue("IIOO", "IOIO"), -std::log(4.0 / 6.0), 1e-5);
  EXPECT_EQ(profile2evalue("IIOO", "OOII"), 0);
}

TEST(AccuracyDeathTest, BadArguments)
{
  EXPECT_EXIT(factorial(5, 3), testing::ExitedWithCode(1), "Negative Factorial \\[FATAL:ZORVAK\\]");
  EXPECT_EXIT(factorial(-1, 3), testing::ExitedWithCode(1), "Negative Factorial");
  EXPECT_EXIT(M_chooses_N(5, 3), testing::ExitedWithCode(1), "M chosses N out of bounds \\( M>N\\)");
  // An N of exactly 50 is already refused.
  EXPECT_EXIT(M_chooses_N(3, 50), testing::ExitedWithCode(1), "N>50\\). Use log space");
  EXPECT_EXIT(factorial_log(5, 3), testing::ExitedWithCode(1), "factorial log out of bounds \\(5 3\\)");
  EXPECT_EXIT(M_chooses_Nlog(5, 3), testing::ExitedWithCode(1), "M chosses N out of bounds");
}

TEST(Variadic, BestAndMax)
{
  int k = -5;
  // The arguments are the count, the mode (1 for largest, 0 for smallest), the index output and
  // the values. UNDEFINED values are passed over, and of equal values the first wins, so k is 1
  // here.
  EXPECT_EQ(best_int(3, 1, &k, 4, 9, 9), 9);
  EXPECT_EQ(k, 1);
  EXPECT_EQ(best_int(3, 0, &k, UNDEFINED, 5, 2), 2);
  EXPECT_EQ(k, 2);
  EXPECT_EQ(best_int(2, 1, &k, 7, UNDEFINED), 7);
  EXPECT_EQ(k, 0);
  // With nothing defined the result is UNDEFINED and k ends on the last index.
  EXPECT_EQ(best_int(3, 1, &k, UNDEFINED, UNDEFINED, UNDEFINED), UNDEFINED);
  EXPECT_EQ(k, 2);
  EXPECT_EQ(best_int(2, 7, &k, 1, 9), 1);  // unknown mode changes nothing
  EXPECT_EQ(k, 0);
  EXPECT_EQ(best_double(3, 1, &k, 1.5, 2.5, -1.0), 2.5);
  EXPECT_EQ(k, 1);
  EXPECT_EQ(best_double(3, 0, &k, UNDEFINED_DOUBLE, 2.5, -1.0), -1.0);
  EXPECT_EQ(k, 2);
  k = 77;
  // The list is made of label and value pairs, and k receives the label of the first largest
  // value. Only a -1 in a label's place ends the list, so in the next call the -1 after 8 is a
  // value.
  EXPECT_EQ(max_int(&k, 3, 10, 5, 10, -1), 10);
  EXPECT_EQ(k, 3);
  EXPECT_EQ(max_int(&k, 4, -2, 8, -1, -1), -1);
  EXPECT_EQ(k, 8);
  k = 77;
  // An empty list returns 0 and leaves k as it was.
  EXPECT_EQ(max_int(&k, -1), 0);
  EXPECT_EQ(k, 77);
  EXPECT_TRUE(is_defined_int(2, 1, 2));
  EXPECT_FALSE(is_defined_int(3, 1, UNDEFINED, 2));
  EXPECT_TRUE(is_defined_double(1, 0.5));
  EXPECT_FALSE(is_defined_double(2, 0.5, UNDEFINED_DOUBLE));
  EXPECT_EQ(btoi(3, 1, 0, 1), 5);
  EXPECT_EQ(btoi(0), 0);
}
