// Consistency benchmark: column-cost evaluations per second for groups of
// 1x1, 10x10 and 100x100 rows of a 200-sequence library; relaxation time for
// 50, 100 and 200 sequences at 1 and 8 processes; the triplet evaluation of
// a 100 x 300 alignment at 1 and 8 processes. The libraries hold every
// residue pair of a random alignment whose columns were then shuffled in
// part, so that consistency varies. Outputs of 1 and 8 processes must be
// identical (the program stops with status 1 otherwise).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "alnutil/aln_convert.h"
#include "library/aln2lib.h"
#include "library/bench/bench_alignments.h"
#include "library/column_costs.h"
#include "library/constraint_list.h"
#include "library/evaluation.h"
#include "library/extension_modes.h"
#include "library/lib_weights.h"
#include "library/relaxation.h"
#include "library/residue_pairs.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "system/environment.h"
#include "base/errors.h"
#include "base/memory.h"
#include "records/sequence.h"

namespace {

double now()
{
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Library {
  Alignment *A;
  Sequence *S;
  Constraint_list *CL;
};

// The library of a random alignment; A is then re-drawn so that the
// evaluated alignment differs from the one the library came from.
Library make_library(int n, int len, std::mt19937 &rng)
{
  Library L;
  Alignment *src = zv_bench::random_aln(n, len, rng);
  L.S = zv_bench::ungapped(src);
  src->S = L.S;
  L.CL = declare_constraint_list_simple(L.S);
  aln2constraint_list_full(src, L.CL, "sim");
  // A second, differently gapped alignment of the same residues.
  Alignment *other = zv_bench::random_aln(n, len, rng);
  for (int i = 0; i < n; i++) {
    int k = 0;
    for (char *p = other->seq_al[i]; *p; p++)
      if (*p != '-') *p = L.S->seq[i][k++];
  }
  other->S = L.S;
  aln2constraint_list_full(other, L.CL, "sim");
  free_aln(src);
  L.A = other;
  L.CL->normalise = 1000;
  L.CL->max_n_pair = 10;  // the run default
  evaluate_constraint_list_reference(L.CL);
  choose_extension_mode("very_fast_triplet", L.CL);
  return L;
}

void free_library(Library &L)
{
  free_aln(L.A);
  free_constraint_list(L.CL);
  free_sequence(L.S, -1);
}

void column_costs()
{
  std::mt19937 rng(11);
  Library L = make_library(200, 100, rng);
  int **pos = aln2pos_simple(L.A, L.A->nseq);
  struct Cost {
    const char *name;
    Dp_cost_func f;
  } costs[] = {{"fast_get_dp_cost_2 (default)", fast_get_dp_cost_2},
               {"fast_get_dp_cost", fast_get_dp_cost},
               {"slow_get_dp_cost", slow_get_dp_cost}};
  printf("\nColumn costs, 200 sequences of 100 residues (evaluations per second)\n");
  printf("%-30s %14s %14s %14s\n", "cost", "1x1", "10x10", "100x100");
  for (const Cost &c : costs) {
    printf("%-30s", c.name);
    for (int g : {1, 10, 100}) {
      std::vector<int> l1(g), l2(g);
      for (int i = 0; i < g; i++) l1[i] = i, l2[i] = 100 + i;
      long calls = 0;
      double t0 = now(), t = 0;
      volatile int sink = 0;
      while ((t = now() - t0) < 0.5)
        for (int col = 0; col < L.A->len_aln; col++, calls++)
          sink = sink + c.f(L.A, pos, g, l1.data(), col, pos, g, l2.data(), col, L.CL);
      printf(" %14.0f", calls / t);
    }
    printf("\n");
  }
  free_int(pos, -1);
  free_library(L);
}

void relaxation()
{
  printf("\nRelaxation, sequences of 100 residues (seconds)\n");
  printf("%8s %12s %12s %10s\n", "nseq", "1 process", "8 processes", "identical");
  for (int n : {50, 100, 200}) {
    double t[2];
    std::string dump[2];
    int k = 0;
    for (int procs : {1, 8}) {
      std::mt19937 rng(n);
      Library L = make_library(n, 100, rng);
      double t0 = now();
      fork_relax_constraint_list(L.CL, procs, procs);
      t[k] = now() - t0;
      char *c = canonical_constraint_list(L.CL);
      dump[k++] = c;
      vfree(c);
      free_library(L);
    }
    bool same = dump[0] == dump[1];
    printf("%8d %12.2f %12.2f %10s\n", n, t[0], t[1], same ? "yes" : "NO");
    if (!same) exit(1);
  }
}

void triplet_evaluation()
{
  std::mt19937 rng(7);
  Library L = make_library(100, 300, rng);
  double t0 = now();
  Alignment *one = fork_triplet_zorvak_evaluate_output(L.A, L.CL, 1);
  double t1 = now() - t0;
  t0 = now();
  Alignment *eight = fork_triplet_zorvak_evaluate_output(L.A, L.CL, 8);
  double t8 = now() - t0;
  bool same = one->score_aln == eight->score_aln;
  for (int i = 0; same && i <= L.A->nseq; i++)
    for (int c = 0; same && c < L.A->len_aln; c++) same = one->seq_al[i][c] == eight->seq_al[i][c];
  for (int i = 0; same && i < L.A->nseq; i++) same = one->score_seq[i] == eight->score_seq[i];
  printf("\nTriplet evaluation, 100 x 300 alignment (seconds)\n");
  printf("%12s %12s %10s %10s\n", "1 process", "8 processes", "identical", "score");
  printf("%12.2f %12.2f %10s %10d\n", t1, t8, same ? "yes" : "NO", one->score_aln);
  free_aln(one);
  free_aln(eight);
  free_library(L);
  if (!same) exit(1);
}

}  // namespace

int main()
{
  char *av[] = {(char *)"zorvak", nullptr};
  int ac = 1;
  free_char(standard_initialisation(av, &ac), -1);
  column_costs();
  relaxation();
  triplet_evaluation();
  return 0;
}
