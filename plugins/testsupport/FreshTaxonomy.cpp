/*
 * Adds a GoogleTest event listener that resets the shared taxonomy tree whenever a test starts.
 */
#include "FreshTaxonomy.h"

#include <gtest/gtest.h>

#include "TaxonomyTree.h"

namespace zq_test {

namespace {

class FreshTaxonomy : public ::testing::EmptyTestEventListener {
    // GoogleTest calls this before it constructs the test object, so fixture constructors see no
    // old tree either.
    void OnTestStart(const ::testing::TestInfo &) override { Zq::LocalWorkflow::TaxonomyTree::resetInstance(); }
};

}  // namespace

// GoogleTest owns the appended listener and deletes it. The return value lets a static initializer
// make the call before main().
bool startEachTestWithoutTaxonomy() {
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshTaxonomy());
    return true;
}

}  // namespace zq_test
