// Times format identification of the files named on the command line.
// Prints one line per file: seconds, format name, file name.
#include <chrono>
#include <cstdio>

#include "formats/format_identify.h"
#include "base/memory.h"

int main(int argc, char **argv)
{
  for (int i = 1; i < argc; i++) {
    auto start = std::chrono::steady_clock::now();
    char *format = identify_seq_format(argv[i]);
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    printf("%.3f %s %s\n", took.count(), format[0] ? format : "(none)", argv[i]);
    vfree(format);
  }
  return 0;
}
