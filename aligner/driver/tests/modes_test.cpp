#include <gtest/gtest.h>
#include "driver/modes.h"
TEST(Modes, Placeholder) { EXPECT_TRUE(is_special_mode("accurate")); }
