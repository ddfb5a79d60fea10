// The banded engine against the full Gotoh engine on pairs of related
// random proteins of 1,000 and 5,000 residues (or the lengths given):
// BLOSUM 62 through the default column cost, gap opening -10 and extension
// -1 (x 10), free end gaps. Printed per engine: time, cells asked of the
// column cost, cells per second and the score.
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
#include "pairwise/banded_pair.h"
#include "pairwise/gotoh_pair.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/memory.h"
#include "records/sequence.h"
#include "base/bench/bench_support.h"
#include "library/bench/pair_setup.h"

namespace {

long cells = 0;
int counted_cost(Alignment *A, int **pos1, int ns1, int *list1, int col1, int **pos2, int ns2, int *list2, int col2,
                 Constraint_list *CL) {
  cells++;
  return get_dp_cost(A, pos1, ns1, list1, col1, pos2, ns2, list2, col2, CL);
}

// Diagonals within `margin` of the main one and of the end diagonal, with
// the first and the last diagonal.
std::vector<int> band_around(int l1, int l2, int margin) {
  std::vector<char> keep((size_t)(l1 + l2 + 1), 0);
  auto mark = [&](int d) {
    for (int k = d - margin; k <= d + margin; k++)
      if (k >= 1 && k <= l1 + l2 - 1) keep[(size_t)k] = 1;
  };
  mark(l1), mark(l2);
  keep[1] = keep[(size_t)(l1 + l2 - 1)] = 1;
  std::vector<int> d = {0};
  for (int k = 1; k <= l1 + l2 - 1; k++)
    if (keep[(size_t)k]) d.push_back(k);
  d[0] = (int)d.size() - 1;
  d.push_back(0);
  return d;
}

}  // namespace

int main(int argc, char **argv) {
  const std::vector<int> sizes = bench_sizes(argc, argv, {1000, 5000});
  printf("%-7s %-22s %10s %14s %14s %10s\n", "length", "engine", "ms", "cells", "cells/s", "score");
  for (int len : sizes) {
    const auto [a, b] = bench_related_pair(len);
    Bench_pair P = declare_bench_pair(a, b, counted_cost);
    int *ns = P.ns, **ls = P.ls;
    Constraint_list *CL = P.CL;
    for (int engine = 0; engine < 3; engine++) {
      Alignment *A = bench_pair_aln(P);
      const int margin = engine == 1 ? 20 : 100;
      std::vector<int> diag = band_around((int)a.size(), (int)b.size(), margin);
      cells = 0;
      const auto t0 = std::chrono::steady_clock::now();
      const int score = engine == 0 ? gotoh_pair_wise(A, ns, ls, CL)
                                    : make_fasta_gotoh_pair_wise(A, ns, ls, CL, diag.data());
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      char name[64];
      if (engine == 0)
        snprintf(name, sizeof name, "gotoh (full)");
      else
        snprintf(name, sizeof name, "banded (%d diagonals)", diag[0]);
      printf("%-7d %-22s %10.1f %14ld %14.3g %10d\n", len, name, ms, cells, ms > 0 ? cells / (ms / 1000) : 0.0,
             score);
      free_aln(A);
    }
    gotoh_pair_wise(nullptr, nullptr, nullptr, nullptr);
    free_bench_pair(P);
  }
  return 0;
}
