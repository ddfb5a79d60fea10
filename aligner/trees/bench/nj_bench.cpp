// Neighbour joining on random tie-free distance tables of 500, 1,000 and
// 2,000 sequences (or the sizes given): the slow and the fast engine, each
// in a child process of its own, with the time to build and write the tree,
// the time to read it back as a guide tree, the peak accounted memory and
// the peak resident size. Also tells whether both engines gave the same
// topology and the same text.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "trees/guide_tree.h"
#include "trees/newick_trees.h"
#include "base/arrays.h"
#include "base/memory.h"
#include "records/sequence.h"
#include "base/bench/bench_support.h"

namespace {

double ms_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Child: one engine on one size; prints "build_ms read_ms accounted_mb" to fd.
void run_case(int n, int engine, const std::string &tree_file, int fd) {
  std::mt19937 rng(4242u + (unsigned)n);
  std::uniform_real_distribution<double> u(0.05, 0.95);
  double **tmat = declare_double(n + 1, n + 1);
  for (int i = 1; i <= n; i++)
    for (int j = i + 1; j <= n; j++) tmat[i][j] = tmat[j][i] = u(rng);
  char **names = declare_char(n, 101);
  for (int i = 0; i < n; i++) snprintf(names[i], 101, "seq%05d", i);
  auto t0 = std::chrono::steady_clock::now();
  guide_tree_by_engine(tree_file.c_str(), tmat, names, n, engine);
  double build = ms_since(t0);
  free_double(tmat, -1);
  t0 = std::chrono::steady_clock::now();
  int n_internal = 0;
  Tree_node_lists T = read_tree(tree_file.c_str(), &n_internal, n, names);
  double read = ms_since(t0);
  free_read_tree(T);
  free_char(names, -1);
  dprintf(fd, "%.1f %.1f %.1f\n", build, read, get_tot_mem() / 1048576.0);
}

struct Figures {
  double build = 0, read = 0, accounted = 0, rss = 0;
};

Figures measure(int n, int engine, const std::string &tree_file) {
  const Bench_child c = bench_in_child([&](int fd) { run_case(n, engine, tree_file, fd); });
  Figures f;
  sscanf(c.text.c_str(), "%lf %lf %lf", &f.build, &f.read, &f.accounted);
  f.rss = c.rss_mb;
  return f;
}

// The inner branches of a tree as leaf bit strings, each turned so that the
// first leaf is on its 0 side, coded on the leaf list S.
void collect_splits(tnode *node, int n, std::set<std::string> &out) {
  if (!node || node->leaf) return;
  collect_splits(node->left, n, out);
  collect_splits(node->right, n, out);
  if (!node->parent || node->nseq < 2 || node->nseq > n - 2) return;
  std::string bits((size_t)n, '0');
  for (int a = 0; a < n; a++) bits[a] = node->lseq2[a] != node->lseq2[0] ? '1' : '0';
  out.insert(bits);
}

// Checked in a child, so that the parent's accounted peak stays that of nothing.
bool same_topology(const std::string &text_a, const std::string &text_b) {
  pid_t pid = fork();
  if (pid != 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  tnode *a = newick_string2tree(text_a.c_str()), *b = newick_string2tree(text_b.c_str());
  Sequence *S = tree2seq(a, nullptr);
  recode_tree(a, S);
  recode_tree(b, S);
  std::set<std::string> sa, sb;
  collect_splits(a, S->nseq, sa);
  collect_splits(b, S->nseq, sb);
  free_sequence(S, -1);
  free_tree(a);
  free_tree(b);
  _exit(sa == sb ? 0 : 1);
}

std::string slurp(const std::string &name) {
  std::ifstream in(name);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

int main(int argc, char **argv) {
  const std::vector<int> sizes = bench_sizes(argc, argv, {500, 1000, 2000});
  std::string dir = "/tmp/zv_bench_trees.XXXXXX";
  if (!mkdtemp(&dir[0])) return 1;
  printf("%6s  %-6s %12s %12s %14s %12s\n", "n", "engine", "build+write", "read_tree", "accounted_MB", "peak_RSS_MB");
  for (int n : sizes) {
    std::string files[3];
    for (int engine : {1, 2}) {
      files[engine] = dir + "/nj_" + std::to_string(n) + "_" + std::to_string(engine) + ".dnd";
      Figures f = measure(n, engine, files[engine]);
      printf("%6d  %-6s %10.0f ms %10.0f ms %14.1f %12.1f\n", n, engine == 1 ? "slow" : "fast", f.build, f.read,
             f.accounted, f.rss);
      fflush(stdout);
    }
    std::string slow = slurp(files[1]), fast = slurp(files[2]);
    printf("%6d  both engines: same topology %s, same Newick text %s\n", n,
           same_topology(slow, fast) ? "yes" : "no", slow == fast ? "yes" : "no");
    remove(files[1].c_str());
    remove(files[2].c_str());
  }
  rmdir(dir.c_str());
  return 0;
}
