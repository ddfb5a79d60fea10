// A name in the test program's private folder (made at its start and
// removed at its end by private_dir_env.cpp, which the program links):
// tests keep every file they make there, never under a fixed name of the
// shared temporary folder.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

inline std::string private_test_path(const std::string &name) {
  const char *dir = getenv("ZV_TEST_PRIVATE_DIR");
  if (!dir || !*dir) {
    fprintf(stderr, "no private test folder: the program must link base/tests/private_dir_env.cpp\n");
    abort();
  }
  return std::string(dir) + "/" + name;
}
