// The pair hidden Markov model posteriors of the "proba_pair" engine on
// protein pairs of 300 and 1,000 residues (or the lengths given): emission
// tables, forward and backward passes and the selection of the residue pairs
// kept for the library, the way the engine runs them on plain sequences (in
// eight rows at a time). Each length runs in a child process of its own on a related
// pair (one sequence a mutated copy of the other) and an unrelated one;
// printed are the CPU time per pair, the dynamic-programming cells per
// second ((L1 + 1) x (L2 + 1) cells per pair), the pairs kept, the peak
// accounted memory and the peak resident size. Then, on one related pair per
// length, the eight-row passes against the plain cell loops, and the time
// of Debian's probcons aligning the same two sequences with
// its consistency and refinement off ("-c 0 -ir 0"), as our time over its.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "pairhmm/pair_hmm_params.h"
#include "pairhmm/pair_hmm_posteriors.h"
#include "pairhmm/proba_pair.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/memory.h"
#include "base/bench/bench_support.h"

namespace {

// CPU milliseconds of this process (the figures hold on a busy machine).
double cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

const char AMINO[] = "ARNDCQEGHILKMFPSTWYV";

std::string random_protein(std::mt19937 &rng, int n) {
  std::string s;
  for (int i = 0; i < n; i++) s += AMINO[rng() % 20];
  return s;
}

// One residue in five replaced, one in twenty deleted, one in twenty followed by an insertion.
std::string mutate(std::mt19937 &rng, const std::string &s) {
  std::string t;
  for (char c : s) {
    unsigned r = rng() % 20;
    if (r == 0) continue;
    t += r < 5 ? AMINO[rng() % 20] : c;
    if (r == 19) t += AMINO[rng() % 20];
  }
  return t;
}

// The engine's steps on one pair; returns the number of pairs kept.
int posteriors(Pair_hmm_work *W, Pair_hmm_model *M, const std::string &a, const std::string &b) {
  int n = 0;
  pair_hmm_sequence_pairs(W, M, a.c_str(), b.c_str(), (int)a.size(), (int)b.size(), 0.01f, &n);
  return n;
}

// Child: the same pair `reps` times; prints "ms_per_pair".
void run_pair(const std::string &a, const std::string &b, int reps, int fd) {
  Pair_hmm_model *M = declare_pair_hmm_model("PROTEIN", "default");
  Pair_hmm_work *W = declare_pair_hmm_work();
  posteriors(W, M, a, b);  // tables set up once, as in a run
  const double t0 = cpu_ms();
  for (int r = 0; r < reps; r++) posteriors(W, M, a, b);
  const double ms = cpu_ms() - t0;
  free_pair_hmm_work(W);
  free_pair_hmm_model(M);
  dprintf(fd, "%.3f\n", ms / reps);
}

// Child: `reps` pairs of one kind; prints "ms_per_pair cells kept accounted_mb".
void run_case(int len, bool related, int reps, int fd) {
  std::mt19937 rng(1000u + (unsigned)len + (related ? 7u : 0u));
  Pair_hmm_model *M = declare_pair_hmm_model("PROTEIN", "default");
  std::vector<std::pair<std::string, std::string>> pairs;
  for (int r = 0; r < reps; r++) {
    std::string a = random_protein(rng, len);
    std::string b = related ? mutate(rng, a) : random_protein(rng, len);
    pairs.emplace_back(a, b);
  }
  double cells = 0;
  long kept = 0;
  Pair_hmm_work *W = declare_pair_hmm_work();
  const double t0 = cpu_ms();
  for (auto &p : pairs) {
    kept += posteriors(W, M, p.first, p.second);
    cells += (double)(p.first.size() + 1) * (p.second.size() + 1);
  }
  const double ms = cpu_ms() - t0;
  free_pair_hmm_work(W);
  free_pair_hmm_model(M);
  dprintf(fd, "%.2f %.0f %ld %.1f\n", ms / reps, cells / reps, kept / reps, get_tot_mem() / 1048576.0);
}

// Child: the forward and backward sums of one pair, `reps` times by the
// eight-row passes (AVX2 where the processor has it) and as many by the
// plain cell loops; prints "ms ms".
void run_passes(const std::string &a, const std::string &b, int reps, int fd) {
  Pair_hmm_model *M = declare_pair_hmm_model("PROTEIN", "default");
  Alignment *A = declare_aln2(2, (int)std::max(a.size(), b.size()) + 1);
  snprintf(A->seq_al[0], a.size() + 1, "%s", a.c_str());
  snprintf(A->seq_al[1], b.size() + 1, "%s", b.c_str());
  A->nseq = 2;
  int ns[2] = {1, 1}, l0[1] = {0}, l1[1] = {1}, *ls[2] = {l0, l1};
  const int L1 = (int)a.size(), L2 = (int)b.size(), nmt = M->NumMatrixTypes, nis = M->NumInsertStates;
  std::vector<float> tm((size_t)(L1 + 1) * (L2 + 1)), sums(tm.size());
  float ***ti = static_cast<float ***>(declare_arrayN(3, sizeof(float), 2, nmt, std::max(L1, L2) + 1));
  get_tot_prob2(A, A, ns, ls, nmt, M->matchProb, M->insProb, tm.data(), ti, nullptr, 'C');
  Pair_hmm_work *W = declare_pair_hmm_work();
  double ms[2];
  for (int way = 0; way < 2; way++) {
    const double t0 = cpu_ms();
    float total = 0;
    for (int r = 0; r < reps; r++)
      if (way == 1 || !pair_hmm_strip_sums(W, 2, L1, L2, nmt, nis, M->initialDistribution, tm.data(), ti,
                                           M->transProb, sums.data(), &total))
        pair_hmm_strip_sums(W, way == 0 ? 1 : 0, L1, L2, nmt, nis, M->initialDistribution, tm.data(), ti,
                            M->transProb, sums.data(), &total);
    ms[way] = (cpu_ms() - t0) / reps;
  }
  free_pair_hmm_work(W);
  free_arrayN(ti, 3);
  free_aln(A);
  free_pair_hmm_model(M);
  dprintf(fd, "%.3f %.3f\n", ms[0], ms[1]);
}

struct Figures {
  double ms = 0, cells = 0, kept = 0, accounted = 0, rss = 0;
};

template <class F>
Figures in_child(F work) {
  const Bench_child c = bench_in_child(work);
  Figures f;
  sscanf(c.text.c_str(), "%lf %lf %lf %lf", &f.ms, &f.cells, &f.kept, &f.accounted);
  f.rss = c.rss_mb;
  return f;
}

Figures measure(int len, bool related, int reps) {
  return in_child([&](int fd) { run_case(len, related, reps, fd); });
}

// Best CPU time in ms of `probcons -c 0 -ir 0` on the two sequences (three
// runs), and its peak resident size; ms -1 when it cannot run.
Figures run_probcons(const std::string &a, const std::string &b) {
  Figures f;
  char dir[] = "/tmp/zv_bench_probcons.XXXXXX";
  if (!mkdtemp(dir)) return f.ms = -1, f;
  const std::string in = std::string(dir) + "/pair.fa";
  if (FILE *p = fopen(in.c_str(), "w")) {
    fprintf(p, ">a\n%s\n>b\n%s\n", a.c_str(), b.c_str());
    fclose(p);
  }
  f.ms = -1;
  for (int run = 0; run < 3; run++) {
    const pid_t pid = fork();
    if (pid == 0) {
      const int devnull = open("/dev/null", O_WRONLY);
      if (devnull >= 0) dup2(devnull, 1), dup2(devnull, 2);
      execlp("probcons", "probcons", "-c", "0", "-ir", "0", in.c_str(), (char *)nullptr);
      _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) break;
    const double ms = usage.ru_utime.tv_sec * 1e3 + usage.ru_utime.tv_usec / 1e3 + usage.ru_stime.tv_sec * 1e3 +
                      usage.ru_stime.tv_usec / 1e3;
    if (f.ms < 0 || ms < f.ms) f.ms = ms;
    f.rss = std::max(f.rss, usage.ru_maxrss / 1024.0);
  }
  remove(in.c_str());
  rmdir(dir);
  return f;
}

}  // namespace

int main(int argc, char **argv) {
  const std::vector<int> lengths = bench_sizes(argc, argv, {300, 1000});
  printf("proba_pair posteriors (protein, five states): emission tables, forward, backward, pair selection\n");
  printf("%7s %-9s %10s %14s %7s %14s %10s\n", "length", "pair", "ms/pair", "cells/s", "kept", "accounted MB",
         "RSS MB");
  for (int len : lengths) {
    if (len < 1) continue;
    int reps = std::max(1, 6000000 / (len * len));
    for (bool related : {true, false}) {
      Figures f = measure(len, related, reps);
      printf("%7d %-9s %10.1f %14.3g %7.0f %14.1f %10.1f\n", len, related ? "related" : "unrelated", f.ms,
             f.ms > 0 ? f.cells / (f.ms / 1000.0) : 0.0, f.kept, f.accounted, f.rss);
    }
  }
  printf("\nforward and backward sums of one related pair: eight-row passes and plain cell loops\n");
  printf("%7s %12s %12s %10s\n", "length", "passes ms", "plain ms", "speed-up");
  for (int len : lengths) {
    if (len < 1) continue;
    std::mt19937 rng(3000u + (unsigned)len);
    const std::string a = random_protein(rng, len), b = mutate(rng, a);
    const int reps = std::max(1, 3000000 / (len * len));
    const Figures f = in_child([&](int fd) { run_passes(a, b, reps, fd); });
    printf("%7d %12.2f %12.2f %10.2f\n", len, f.ms, f.cells, f.ms > 0 ? f.cells / f.ms : 0.0);
  }
  printf("\nthe same related pair through probcons -c 0 -ir 0 (best CPU time of 3 runs, whole program)\n");
  printf("%7s %12s %14s %12s %14s\n", "length", "ours ms", "probcons ms", "time ratio", "probcons RSS");
  for (int len : lengths) {
    if (len < 1) continue;
    std::mt19937 rng(2000u + (unsigned)len);
    const std::string a = random_protein(rng, len), b = mutate(rng, a);
    const int reps = std::max(1, 3000000 / (len * len));
    const Figures ours = in_child([&](int fd) { run_pair(a, b, reps, fd); });
    const Figures theirs = run_probcons(a, b);
    if (theirs.ms < 0) {
      printf("%7d %12.1f  probcons could not run (is the probcons package installed?)\n", len, ours.ms);
      continue;
    }
    printf("%7d %12.1f %14.1f %12.2f %11.1f MB\n", len, ours.ms, theirs.ms, ours.ms / theirs.ms, theirs.rss);
  }
  return 0;
}
