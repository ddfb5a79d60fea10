#include "alnutil/residue_filters.h"

#include <gtest/gtest.h>

#include "runtime/memory.h"

namespace {

TEST(ComplementString, ReverseComplementKeepsCaseAndOtherCodes) {
  const struct {
    const char *in, *out;
  } cases[] = {
      {"AcGu", "uCgT"}, {"acgt", "acgt"}, {"AACG", "CGTT"}, {"a-N.t", "a.N-t"}, {"", ""}, {"rYg", "cYr"},
  };
  for (const auto &c : cases) {
    char in[16];
    snprintf(in, sizeof in, "%s", c.in);
    char *r = complement_string(in);
    EXPECT_STREQ(r, c.out) << c.in;
    EXPECT_STREQ(in, c.in) << "the argument is left as it was";
    vfree(r);
  }
  EXPECT_EQ(complement_string(nullptr), nullptr);
}

}  // namespace
