/*
 * Reads debug switches and real numbers from the environment and seeds the random generator,
 * checking set, unset and unreadable variables. A child must arrange its environment before its
 * first getenv4debug call, since later changes go unnoticed.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "base/debug_env.h"
#include "files_test_dirs.h"

// The debug decision is made once per process: each case runs in a child.

TEST(DebugEnv, SpecificSettingKeepsTmpFilesOnly) {
  // Setting one DEBUG_ variable also makes DEBUG_TMP_FILE read as "1", yet leaves unrelated ones
  // null. The variable itself keeps its own value, "3".
  IN_CHILD("", {
    setenv("DEBUG_LIBRARY", "3", 1);
    unsetenv("DEBUG_ZORVAK");
    EXPECT_STREQ(getenv4debug("DEBUG_TMP_FILE"), "1");
    EXPECT_EQ(getenv4debug("DEBUG_TREE"), nullptr);
    EXPECT_STREQ(getenv4debug("DEBUG_LIBRARY"), "3");
  });
}

TEST(DebugEnv, GeneralSettingSwitchesEverythingOn) {
  IN_CHILD("", {
    setenv("DEBUG_ZORVAK", "1", 1);
    EXPECT_STREQ(getenv4debug("DEBUG_ANYTHING"), "1");
    EXPECT_STREQ(getenv4debug("DEBUG_TMP_FILE"), "1");
  });
}

TEST(DebugEnv, NoSettingGivesNull) {
  IN_CHILD("", {
    unsetenv("DEBUG_ZORVAK");
    EXPECT_EQ(getenv4debug("DEBUG_TMP_FILE"), nullptr);
    setenv("DEBUG_ZORVAK", "1", 1);  // decided once per process
    EXPECT_EQ(getenv4debug("DEBUG_TREE"), nullptr);
  });
}

TEST(DebugEnv, VsrandSeedsOnce) {
  IN_CHILD("", {
    unsetenv("DEBUG_SRAND");
    EXPECT_EQ(vsrand(0), 1);
    EXPECT_EQ(vsrand(5), 0);
  });
}

TEST(DebugEnv, DebugSrandMakesDrawsReproducible) {
  // With DEBUG_SRAND set the seed passed in is ignored: 1234 gives the same first draw as
  // srand(10).
  IN_CHILD("", {
    setenv("DEBUG_SRAND", "yes", 1);
    vsrand(1234);
    int first = rand();
    srand(10);
    EXPECT_EQ(rand(), first);
  });
}

TEST(DebugEnv, AtofGetenv) {
  setenv("ZV_TEST_REAL", "2.5", 1);
  EXPECT_FLOAT_EQ(atofgetenv("ZV_TEST_REAL"), 2.5f);
  // A variable that is set but holds no number reads as 1, while an unset one reads as 0.
  setenv("ZV_TEST_REAL", "abc", 1);
  EXPECT_FLOAT_EQ(atofgetenv("ZV_TEST_REAL"), 1.0f);
  unsetenv("ZV_TEST_REAL");
  EXPECT_FLOAT_EQ(atofgetenv("ZV_TEST_REAL"), 0.0f);
  EXPECT_FLOAT_EQ(atofgetenv(nullptr), 0.0f);
}
