// Compiled only to make the precompiled header that the test programs share
// (cmake/ZvHelpers.cmake); gtest_main gives it its main().
