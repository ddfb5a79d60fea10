#pragma once
// What the pairwise benchmark programs share: a random protein with a
// relative of it, and a pair of sequences set up for one pairwise engine
// (BLOSUM 62, gap opening -10 and extension -1, x 10; one sequence a group).
#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <utility>

#include "alphabet/matrices.h"
#include "base/arrays.h"
#include "base/memory.h"
#include "library/column_costs.h"
#include "library/constraint_list.h"
#include "library/matrix_scores.h"
#include "records/alignment.h"
#include "records/sequence.h"

// A random protein and a relative of it (substitutions, insertions, deletions).
inline std::pair<std::string, std::string> bench_related_pair(int len) {
  static const char *aa = "ACDEFGHIKLMNPQRSTVWY";
  std::mt19937 rng(977u + (unsigned)len);
  std::string a, b;
  for (int k = 0; k < len; k++) a += aa[rng() % 20];
  for (char c : a) {
    const unsigned r = rng() % 100;
    if (r < 5) continue;                              // deletion
    if (r < 10) b += aa[rng() % 20];                  // insertion before
    b += r < 35 ? aa[rng() % 20] : c;                 // substitution or copy
  }
  return {a, b};
}

// The two sequences, their list and the groups {0} and {1} of an engine call.
struct Bench_pair {
  Sequence *S = nullptr;
  Constraint_list *CL = nullptr;
  int *ns = nullptr;
  int **ls = nullptr;
};

// cost: the column cost the engine asks. Free with free_bench_pair.
inline Bench_pair declare_bench_pair(const std::string &a, const std::string &b, Dp_cost_func cost) {
  Bench_pair P;
  const int w = (int)std::max(a.size(), b.size());
  P.S = declare_sequence(1, w, 2);
  strcpy(P.S->seq[0], a.c_str());
  strcpy(P.S->seq[1], b.c_str());
  P.S->len[0] = (int)a.size();
  P.S->len[1] = (int)b.size();
  P.CL = static_cast<Constraint_list *>(vcalloc(1, sizeof(Constraint_list)));
  P.CL->S = P.S;
  P.CL->matrix = read_matrice("blosum62mt");
  P.CL->evaluate_residue_pair = evaluate_matrix_score;
  P.CL->get_dp_cost = cost;
  P.CL->maximise = 1;
  P.CL->gop = -10;
  P.CL->gep = -1;
  P.CL->tg_mode = 2;
  P.ns = static_cast<int *>(vcalloc(2, sizeof(int)));
  P.ls = declare_int(2, 1);
  P.ns[0] = P.ns[1] = 1;
  P.ls[1][0] = 1;
  return P;
}

// The two sequences as the rows of a new alignment (free_aln).
inline Alignment *bench_pair_aln(const Bench_pair &P) {
  const int w = std::max(P.S->len[0], P.S->len[1]);
  Alignment *A = declare_aln2(2, w + 1);
  for (int r = 0; r < 2; r++) strcpy(A->seq_al[r], P.S->seq[r]), A->order[r][0] = r;
  A->nseq = 2;
  return A;
}

inline void free_bench_pair(Bench_pair &P) {
  free_int(P.CL->matrix, -1);
  vfree(P.CL);
  vfree(P.ns);
  free_int(P.ls, -1);
  free_sequence(P.S, -1);
  P = Bench_pair();
}
