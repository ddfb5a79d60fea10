// Entry of zorvak: one run with the process's own arguments, or one run per
// non-empty line of a "-batch" file, each line a whole command line with its
// program word first. The process ends through myexit with the status of the
// last run.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "driver/batch_main.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "system/environment.h"
#include "system/file_access.h"
#include "base/program_info.h"
#include "base/strings.h"

int main(int argc, char **argv) {
  make_standard_descriptors_safe();
  if (argc < 3 || strcmp(argv[1], "-batch") != 0) return myexit(batch_main(argc, argv));

  char **lines = file2lines(argv[2]);
  if (!lines) {
    printf_exit(1, stderr, "\nERROR: batch file %s cannot be read or holds no command line [FATAL:%s]\n", argv[2],
                PROGRAM);
    return 1;
  }
  int status = 0;
  const int n_lines = atoi(lines[0]);
  for (int l = 1; l < n_lines; l++) {
    char **words = string2list2(lines[l], "\n\r \t,;");  // CRLF line ends too
    if (!words) continue;  // a line of separators only
    status = batch_main(atoi(words[0]) - 1, words + 1);
    free_char(words, -1);
  }
  free_char(lines, -1);
  return myexit(status);
}
