// Tree comparison: tree_cmp on two random trees of 2,000 leaves, and the
// support of a reference tree's nodes over a list of 1,000 random trees of
// 100 leaves (or the sizes given: leaves, list length, list tree leaves).
// Each case runs in a child process of its own; prints the time, the peak
// accounted memory and the peak resident size.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "trees/newick_trees.h"
#include "trees/tree_compare.h"
#include "base/memory.h"
#include "records/sequence.h"
#include "base/bench/bench_support.h"

namespace {

std::string random_tree(std::mt19937 &g, int n) {
  std::vector<std::string> nodes;
  for (int i = 0; i < n; i++) nodes.push_back("s" + std::to_string(i) + ":1");
  while (nodes.size() > 1) {
    std::uniform_int_distribution<size_t> pick(0, nodes.size() - 1);
    size_t i = pick(g), j = pick(g);
    if (i == j) continue;
    std::string joined = "(" + nodes[i] + "," + nodes[j] + "):1";
    if (i < j) std::swap(i, j);
    nodes[i] = nodes.back();
    nodes.pop_back();
    nodes[j] = nodes.back();
    nodes.pop_back();
    nodes.push_back(joined);
  }
  return nodes[0].substr(0, nodes[0].size() - 2) + ";";
}

double ms_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Child: one case; writes "ms accounted_mb result" to fd.
void run_case(int which, int leaves, int list_len, int list_leaves, int fd) {
  std::mt19937 g(99u);
  if (which == 0) {
    tnode *a = newick_string2tree(random_tree(g, leaves).c_str());
    tnode *b = newick_string2tree(random_tree(g, leaves).c_str());
    auto t0 = std::chrono::steady_clock::now();
    treesim *s = tree_cmp(a, b);
    dprintf(fd, "%.1f %.1f %d\n", ms_since(t0), get_tot_mem() / 1048576.0, s->n_missing);
    return;
  }
  tnode *ref = newick_string2tree(random_tree(g, list_leaves).c_str());
  Sequence *L = declare_sequence(1, 1, list_len);
  for (int i = 0; i < list_len; i++) {
    const std::string t = random_tree(g, list_leaves);
    vfree(L->seq[i]);
    L->seq[i] = (char *)vcalloc(t.size() + 1, 1);
    snprintf(L->seq[i], t.size() + 1, "%s", t.c_str());
    L->len[i] = (int)t.size();
    snprintf(L->name[i], 101, "tree%d", i);
  }
  auto t0 = std::chrono::steady_clock::now();
  main_compare_trees_list(ref, L, stdout);
  dprintf(fd, "%.1f %.1f %d\n", ms_since(t0), get_tot_mem() / 1048576.0, (int)ref->left->bootstrap);
}

void measure(const char *label, int which, int leaves, int list_len, int list_leaves) {
  const Bench_child c = bench_in_child([&](int fd) { run_case(which, leaves, list_len, list_leaves, fd); });
  double ms = 0, mb = 0;
  int result = 0;
  sscanf(c.text.c_str(), "%lf %lf %d", &ms, &mb, &result);
  printf("%-42s %10.1f ms %8.1f MB accounted %8.1f MB resident  (%s %d)\n", label, ms, mb, c.rss_mb,
         which == 0 ? "RF" : "support of a top node", result);
}

}  // namespace

int main(int argc, char **argv) {
  const int leaves = argc > 1 ? atoi(argv[1]) : 2000;
  const int list_len = argc > 2 ? atoi(argv[2]) : 1000;
  const int list_leaves = argc > 3 ? atoi(argv[3]) : 100;
  measure(("tree_cmp, two trees of " + std::to_string(leaves) + " leaves").c_str(), 0, leaves, 0, 0);
  measure(("tree_cmp_list, " + std::to_string(list_len) + " trees of " + std::to_string(list_leaves) + " leaves")
              .c_str(),
          1, 0, list_len, list_leaves);
  return 0;
}
