// The taxonomy tree is one per process: a test program that calls
// startEachTestWithoutTaxonomy() (once, before its tests run) starts every
// test without a loaded tree, so that no test sees the tree an earlier test
// loaded (tests run in any order).
#pragma once

namespace zq_test {

// Adds the listener that drops the tree at each test's start; returns true.
bool startEachTestWithoutTaxonomy();

}  // namespace zq_test
