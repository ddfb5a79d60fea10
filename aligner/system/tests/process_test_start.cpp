/*
 * Makes the home, tmp and work folders of a scenario, points the environment at the first two,
 * enters work and runs the program's start-up with a one-word command line.
 */
#include "process_test_start.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "base/arrays.h"
#include "system/environment.h"

void start_in(const std::string &dir) {
  // The names are joined straight on, so dir must end in a slash.
  for (const char *sub : {"home", "tmp", "work"}) std::filesystem::create_directories(dir + sub);
  setenv("HOME_4_ZORVAK", (dir + "home").c_str(), 1);
  setenv("TMP_4_ZORVAK", (dir + "tmp").c_str(), 1);
  if (chdir((dir + "work").c_str()) != 0) abort();
  static char *argv[] = {const_cast<char *>("zorvak"), nullptr};
  int argc = 1;
  char **words = standard_initialisation(argv, &argc);
  free_char(words, -1);
}
