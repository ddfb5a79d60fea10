// Process benchmarks: forks collected per second, shell commands per second.
// Prints the seconds taken and the count.
//   zv_bench_process fork <n>     n x (vvfork, child exits, vwait)
//   zv_bench_process system <n>   n x safe_system("true")
//   zv_bench_process sh <n>       n x (fork, exec /bin/sh -c true, waitpid)
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/arrays.h"
#include "system/environment.h"
#include "system/processes.h"

int main(int argc, char **argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: zv_bench_process fork|system|sh <n>\n");
    return 1;
  }
  int n = atoi(argv[2]);
  char *start_argv[] = {argv[0], nullptr};
  int start_argc = 1;
  free_char(standard_initialisation(start_argv, &start_argc), -1);
  const auto start = std::chrono::steady_clock::now();
  if (strcmp(argv[1], "fork") == 0) {
    for (int i = 0; i < n; i++) {
      if (vvfork(nullptr) == 0) exit(0);
      vwait(nullptr);
    }
  } else if (strcmp(argv[1], "system") == 0) {
    for (int i = 0; i < n; i++) safe_system("true");
  } else if (strcmp(argv[1], "sh") == 0) {
    for (int i = 0; i < n; i++) {
      pid_t pid = fork();
      if (pid == 0) {
        execl("/bin/sh", "sh", "-c", "true", (char *)nullptr);
        _exit(127);
      }
      int status;
      waitpid(pid, &status, 0);
    }
  } else {
    return 1;
  }
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  printf("%.3f %d\n", s, n);
  return 0;
}
