// The taxonomy tree is one per process: every test starts without one, so
// that no test sees the tree an earlier test loaded (tests run in any order).
#include <gtest/gtest.h>

#include "TaxonomyTree.h"

namespace {

class FreshTaxonomy : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override { Zq::LocalWorkflow::TaxonomyTree::resetInstance(); }
};

const bool registered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshTaxonomy());
    return true;
}();

}  // namespace
