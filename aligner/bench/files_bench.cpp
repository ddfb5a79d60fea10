// File reading benchmarks: vfgets over long lines and token_is_in_file over
// large files. Prints the seconds each operation took.
//   zv_bench_files vfgets <file>          reads every line with vfgets
//   zv_bench_files token <file> <token>   searches the token once
#include <chrono>
#include <cstdio>
#include <cstring>

#include "system/file_scan.h"
#include "system/file_utils.h"
#include "base/memory.h"

int main(int argc, char **argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: zv_bench_files vfgets <file> | token <file> <token>\n");
    return 1;
  }
  const auto start = std::chrono::steady_clock::now();
  long result = 0;
  if (strcmp(argv[1], "vfgets") == 0) {
    FILE *fp = fopen(argv[2], "r");
    if (!fp) return 1;
    char *buf = nullptr;
    while (char *line = vfgets(buf, fp)) {
      buf = line;
      result += static_cast<long>(strlen(line));
    }
    vfree(buf);
    fclose(fp);
  } else if (strcmp(argv[1], "token") == 0 && argc > 3) {
    result = token_is_in_file(argv[2], argv[3]);
  } else {
    return 1;
  }
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  printf("%.3f %ld\n", s, result);
  return 0;
}
