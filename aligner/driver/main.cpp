// Entry of zorvak. Until the main driver lands it only starts up, prints the
// program information lines and ends through the exit routines.
#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/errors.h"
#include "runtime/program_info.h"

int main(int argc, char **argv) {
  set_exit_and_signal_handlers();
  std::string cl;
  for (int i = 0; i < argc; i++) {
    cl += argv[i];
    cl += ' ';
  }
  set_command_line(cl.c_str());
  bool version = false;
  for (int i = 1; i < argc; i++)
    if (strcmp(argv[i], "-version") == 0) version = true;
  if (version) fprintf(stdout, "PROGRAM: %s %s (%s)\n", PROGRAM, VERSION, BUILD_INFO);
  print_program_information(stdout, nullptr);
  print_command_line(stdout);
  return myexit(0);
}
