// Gotoh and Myers-Miller on pairs of related random proteins of 300, 1,000
// and 5,000 residues (or the lengths given): BLOSUM 62 through the default
// column cost, gap opening -10 and extension -1 (x 10). Each engine runs in
// a child process of its own; printed: time, DP cells per second, peak
// accounted memory and peak resident size, and the time of Debian's EMBOSS
// needle on the same pair (EBLOSUM62, gap open 11, extend 1, free end gaps:
// the same model) with our time over needle's.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "alphabet/matrices.h"
#include "library/column_costs.h"
#include "library/constraint_list.h"
#include "pairwise/gotoh_pair.h"
#include "pairwise/myers_miller.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/memory.h"
#include "records/sequence.h"
#include "base/bench/bench_support.h"
#include "library/bench/pair_setup.h"

namespace {

double ms_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

struct Figures {
  double ms = 0, accounted = 0, rss = 0;
  int score = 0;
};

// Child: one engine on one pair; prints "ms accounted_mb score" to fd.
void run_case(const std::string &a, const std::string &b, int engine, int fd) {
  Bench_pair P = declare_bench_pair(a, b, get_dp_cost);
  Alignment *A = bench_pair_aln(P);
  int *ns = P.ns, **ls = P.ls;
  Constraint_list *CL = P.CL;
  const auto t0 = std::chrono::steady_clock::now();
  const int score = engine == 0 ? gotoh_pair_wise(A, ns, ls, CL) : myers_miller_pair_wise(A, ns, ls, CL);
  const double ms = ms_since(t0);
  dprintf(fd, "%.1f %.1f %d\n", ms, get_tot_mem() / 1048576.0, score);
}

Figures measure(const std::string &a, const std::string &b, int engine) {
  const Bench_child c = bench_in_child([&](int fd) { run_case(a, b, engine, fd); });
  Figures f;
  sscanf(c.text.c_str(), "%lf %lf %d", &f.ms, &f.accounted, &f.score);
  f.rss = c.rss_mb;
  return f;
}

// needle on the pair (files in dir); wall time in ms, peak RSS; -1 when it
// cannot run.
Figures run_needle(const std::string &a, const std::string &b, const std::string &dir) {
  Figures f;
  const std::string fa = dir + "/a.fa", fb = dir + "/b.fa", out = dir + "/needle.out";
  FILE *p = fopen(fa.c_str(), "w");
  FILE *q = fopen(fb.c_str(), "w");
  if (!p || !q) exit(1);
  fprintf(p, ">a\n%s\n", a.c_str());
  fprintf(q, ">b\n%s\n", b.c_str());
  fclose(p);
  fclose(q);
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int devnull = open("/dev/null", O_WRONLY);
    if (devnull >= 0) dup2(devnull, 2);
    execlp("needle", "needle", "-asequence", fa.c_str(), "-bsequence", fb.c_str(), "-gapopen", "11",
           "-gapextend", "1", "-datafile", "EBLOSUM62", "-outfile", out.c_str(), "-auto", (char *)nullptr);
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  f.ms = WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms_since(t0) : -1;
  f.rss = usage.ru_maxrss / 1024.0;
  if (FILE *in = fopen(out.c_str(), "r")) {
    char line[512];
    double score = 0;
    while (fgets(line, sizeof line, in))
      if (sscanf(line, "# Score: %lf", &score) == 1) f.score = (int)(score * 10 + (score >= 0 ? 0.5 : -0.5));
    fclose(in);
  }
  return f;
}

}  // namespace

int main(int argc, char **argv) {
  const std::vector<int> sizes = bench_sizes(argc, argv, {300, 1000, 5000});
  std::string dir = "/tmp/zv_bench_pairwise.XXXXXX";
  if (!mkdtemp(&dir[0])) return 1;
  printf("%6s %6s  %-12s %10s %14s %13s %12s %12s %8s\n", "len1", "len2", "engine", "time", "cells/s",
         "accounted_MB", "peak_RSS_MB", "time/needle", "score");
  for (int n : sizes) {
    const auto [a, b] = bench_related_pair(n);
    const double cells = (double)a.size() * (double)b.size();
    const Figures needle = run_needle(a, b, dir);
    for (int engine : {0, 1}) {
      const Figures f = measure(a, b, engine);
      char ratio[32] = "n/a";
      if (needle.ms > 0) snprintf(ratio, sizeof ratio, "%.2f", f.ms / needle.ms);
      printf("%6zu %6zu  %-12s %7.0f ms %14.3g %13.1f %12.1f %12s %8.1f\n", a.size(), b.size(),
             engine == 0 ? "gotoh" : "myers_miller", f.ms, f.ms > 0 ? cells / (f.ms / 1000) : 0, f.accounted, f.rss,
             ratio, f.score / 10.0);
      fflush(stdout);
    }
    if (needle.ms > 0)
      printf("%6zu %6zu  %-12s %7.0f ms %14.3g %13s %12.1f %12s %8.1f\n", a.size(), b.size(), "needle", needle.ms,
             cells / (needle.ms / 1000), "-", needle.rss, "1.00", needle.score / 10.0);
    else
      printf("%6zu %6zu  needle could not run (is the emboss package installed?)\n", a.size(), b.size());
    fflush(stdout);
  }
  std::string rm = dir + "/a.fa";
  remove(rm.c_str());
  remove((dir + "/b.fa").c_str());
  remove((dir + "/needle.out").c_str());
  rmdir(dir.c_str());
  return 0;
}
