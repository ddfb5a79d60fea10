// RNA fold library on random RNA of 1,000, 2,000 and 5,000 bases (or the
// lengths given): time to fold and write the library, the number of pairs
// and the peak resident size, each length in a child process of its own.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "structure/rna_fold.h"
#include "base/bench/bench_support.h"

namespace {

void run_case(int n, int fd) {
  std::mt19937 rng(2024u + (unsigned)n);
  const char bases[] = "ACGU";
  std::string s;
  for (int i = 0; i < n; i++) s += bases[rng() % 4];
  char file[] = "/tmp/zv_rna_bench.XXXXXX";
  const int tmp = mkstemp(file);
  if (tmp < 0) _exit(1);
  close(tmp);
  const auto t0 = std::chrono::steady_clock::now();
  rna_struc2rna_lib("bench", s.c_str(), file);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  std::ifstream in(file);
  std::string line;
  int pairs = 0;
  while (std::getline(in, line))
    if (line.size() > 4 && line.compare(line.size() - 4, 4, " 100") == 0) pairs++;
  unlink(file);
  dprintf(fd, "%.1f %d\n", ms, pairs);
}

}  // namespace

int main(int argc, char **argv) {
  const std::vector<int> lengths = bench_sizes(argc, argv, {1000, 2000, 5000});
  printf("RNA fold library (Nussinov, minimum loop 2)\n%8s %12s %8s %12s\n", "bases", "time (ms)", "pairs",
         "peak RSS MB");
  for (int n : lengths) {
    int p[2];
    if (pipe(p) != 0) return 1;
    const pid_t pid = fork();
    if (pid == 0) {
      close(p[0]);
      run_case(n, p[1]);
      _exit(0);
    }
    close(p[1]);
    char buf[200] = "";
    const ssize_t got = read(p[0], buf, sizeof buf - 1);
    close(p[0]);
    int status = 0;
    struct rusage ru {};
    wait4(pid, &status, 0, &ru);
    double ms = 0;
    int pairs = 0;
    if (got <= 0 || sscanf(buf, "%lf %d", &ms, &pairs) != 2) {
      printf("%8d failed\n", n);
      continue;
    }
    printf("%8d %12.1f %8d %12.1f\n", n, ms, pairs, ru.ru_maxrss / 1024.0);
  }
  return 0;
}
