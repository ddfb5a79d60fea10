#pragma once
// A fixture whose tests start and end with an empty same-group cache, so the
// first grouping name of a test decides its grouping whatever ran before.
#include <gtest/gtest.h>

#include "alnutil/residue_groups.h"

class Clean_group_cache : public testing::Test {
 protected:
  void SetUp() override { is_in_same_group_aa('a', 'a', 0, nullptr, "clean"); }
  void TearDown() override { is_in_same_group_aa('a', 'a', 0, nullptr, "clean"); }
};
