// Every test starts from the process state of a new run, whatever the tests
// before it typed, stored or wrote (tests run in any order, --gtest_shuffle):
// no remembered sequence type, no stored type or mode, the default block
// layout and PHYLIP names, and ALN_LINE_LENGTH as the program found it (the
// first PHYLIP write sets it).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "formats/aln_writers.h"
#include "alphabet/seq_type.h"

namespace {

class Fresh_state : public testing::EmptyTestEventListener {
 public:
  Fresh_state()
  {
    const char *v = getenv("ALN_LINE_LENGTH");
    had_line_length_ = v != nullptr;
    if (v) line_length_ = v;
  }

 private:
  void OnTestStart(const testing::TestInfo &) override
  {
    forget_remembered_type();
    unset_seq_type();
    unset_mode();
    landscape_msa = 0;
    mnl = 0;
    if (had_line_length_) setenv("ALN_LINE_LENGTH", line_length_.c_str(), 1);
    else unsetenv("ALN_LINE_LENGTH");
  }

  bool had_line_length_ = false;
  std::string line_length_;
};

const bool registered = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new Fresh_state);
  return true;
}();

}  // namespace
