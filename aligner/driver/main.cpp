// Entry of zorvak. Until the main driver lands it only starts up, prints the
// program information lines and ends through the exit routines.
#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/environment.h"
#include "runtime/arrays.h"
#include "runtime/errors.h"
#include "runtime/processes.h"
#include "runtime/program_info.h"
#include "runtime/scripts.h"

// "-other_pg WORD ...": the script unpacker, or WORD run as an outside
// program or embedded script with the remaining arguments.
static int other_pg(int argc, char **argv) {
  char **words = standard_initialisation(argv, &argc);
  const char *pg = argc > 2 ? words[2] : "";
  int result;
  if (const char *u = strstr(pg, "unpack_")) {
    unpack_all_perl_script(u + strlen("unpack_"));
    result = 0;
  } else {
    result = my_system_cl(argc - 2, words + 2);
  }
  free_char(words, -1);
  return myexit(result);
}

int main(int argc, char **argv) {
  if (argc > 2 && strcmp(argv[1], "-other_pg") == 0) return other_pg(argc, argv);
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
