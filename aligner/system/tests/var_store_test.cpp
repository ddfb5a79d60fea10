/*
 * Checks the store of named int and string variables through set, get, isset and unset. A get on
 * an unset name gives 0 or null, so only isset tells a stored 0 or null from no value. The store
 * outlives a single test, so the tests use different names.
 */
#include <gtest/gtest.h>

#include <string>

#include "system/var_store.h"

TEST(VarStore, IntSetGetUnset) {
  EXPECT_EQ(get_int_variable("vs_a"), 0);
  EXPECT_EQ(int_variable_isset("vs_a"), 0);
  set_int_variable("vs_a", 1);
  set_int_variable("vs_a", 2);
  EXPECT_EQ(get_int_variable("vs_a"), 2);
  EXPECT_EQ(int_variable_isset("vs_a"), 1);
  unset_int_variable("vs_a");
  EXPECT_EQ(get_int_variable("vs_a"), 0);
  EXPECT_EQ(int_variable_isset("vs_a"), 0);
  // A name that was unset can be set again and reads as new.
  set_int_variable("vs_a", 7);
  EXPECT_EQ(get_int_variable("vs_a"), 7);
  set_int_variable("vs_zero", 0);
  EXPECT_EQ(int_variable_isset("vs_zero"), 1);
  // With mode '2' the call returns the stored 7, not the 0 passed in.
  EXPECT_EQ(store_int_variable("vs_a", 0, '2'), 7);
}

TEST(VarStore, StringSetGetUnset) {
  EXPECT_EQ(get_string_variable("vs_s"), nullptr);
  EXPECT_STREQ(set_string_variable("vs_s", "one"), "one");
  set_string_variable("vs_s", "two");
  EXPECT_STREQ(get_string_variable("vs_s"), "two");
  // Null is a value like others here: the name stays set until it is unset.
  set_string_variable("vs_s", nullptr);
  EXPECT_EQ(get_string_variable("vs_s"), nullptr);
  EXPECT_EQ(string_variable_isset("vs_s"), 1);
  unset_string_variable("vs_s");
  EXPECT_EQ(string_variable_isset("vs_s"), 0);
  set_string_variable("vs_s", "back");
  EXPECT_STREQ(get_string_variable("vs_s"), "back");
  // names are compared whole and case-sensitively
  EXPECT_EQ(get_string_variable("vs_S"), nullptr);
  EXPECT_EQ(get_string_variable("vs_"), nullptr);
}

TEST(VarStore, UnsetOfUnknownNameWarnsAndChangesNothing) {
  // Both streams are captured before the calls, so that the test can tell which one carries the
  // warnings.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  unset_int_variable("vs_never");
  unset_string_variable("vs_never_s");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");  // warnings go to standard error
  std::string out = testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("Could not UNSET the value of vs_never. You must SET the value before it is used"),
            std::string::npos);
  EXPECT_NE(out.find("Could not UNSET the value of vs_never_s."), std::string::npos);
  // A failed unset must not create the name.
  EXPECT_EQ(int_variable_isset("vs_never"), 0);
}
