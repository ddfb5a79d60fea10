// Activity-string comparison and the active/inactive difference.
#include "activity/sar_similarity.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "alnutil/aln_similarity.h"
#include "alnutil/ktup_sar_sim.h"
#include "activity/sar_inputs.h"
#include "records/alignment.h"
#include "base/errors.h"
#include "base/residues.h"
#include "records/sequence.h"

int sarseq_pair2ev(const char *a, const char *b, int)
{
  size_t n = strlen(a);
  if (n != strlen(b)) return -1;
  int K = 0, N = 0, k = 0;
  for (size_t i = 0; i < n; i++) {
    K += a[i] == 'I';
    N += b[i] == 'I';
    k += a[i] == 'I' && b[i] == 'I';
  }
  return (int)(100 * evaluate_sar_score1((int)n, k, K, N));
}

namespace {

// CORR and EVAL over every pair of the rows, each over L places.
void score_rows(const std::vector<std::string> &rows, size_t L, double *corr, int *eval)
{
  double sum = 0;
  int pairs = 0;
  *eval = 0;
  for (size_t a = 0; a < rows.size(); a++)
    for (size_t b = a + 1; b < rows.size(); b++) {
      *eval += sarseq_pair2ev(rows[a].c_str(), rows[b].c_str(), 1);
      int both = 0, either = 0;
      for (size_t c = 0; c < L; c++) {
        bool x = c < rows[a].size() && rows[a][c] == 'I', y = c < rows[b].size() && rows[b][c] == 'I';
        both += x && y;
        either += x || y;
      }
      sum += either ? (double)both / either : 0;
      pairs++;
    }
  *corr = pairs ? sum / pairs : 0;
}

std::string opposite(const std::string &s)
{
  std::string o = s;
  for (char &c : o) c = c == 'I' ? 'O' : 'I';
  return o;
}

}  // namespace

Sequence *compare_sar_sequence(Sequence *S1, Sequence *S2, int depth)
{
  if (depth > 5) {
    printf_exit(1, stderr, "maximum depth: %d", 5);
    return S1;
  }
  if (depth == 0) depth = 2;
  if (!S1 || S1->nseq == 0) return S1;
  if (!S2) S2 = S1;
  size_t L = strlen(S1->seq[0]);
  for (int i = 0; i < S1->nseq; i++)
    for (int k = 0; k < S2->nseq; k++) {
      std::string a = S1->seq[i], b = S2->seq[k];
      if (a.size() != b.size()) {
        add_warning(stderr, "WARNING %s (%d) and %s (%d) do not have the same length", S1->name[i], (int)a.size(),
                    S2->name[k], (int)b.size());
        myexit(1);
        return S1;
      }
      double corr;
      int eval;
      score_rows({a, b}, L, &corr, &eval);
      fprintf(stdout, ">2 %15s %15s CORR: %.3f EVAL: %5d\n", S1->name[i], S2->name[k], corr, eval);
      score_rows({opposite(a), b}, L, &corr, &eval);
      fprintf(stdout, ">2 %15s %15s ANTI: %.3f EVAL: %5d\n", S1->name[i], S2->name[k], corr, eval);
      if (depth < 3) continue;
      for (int d = k + 1; d < S2->nseq; d++) {
        std::string c = S2->seq[d];
        score_rows({a, b, c}, L, &corr, &eval);
        fprintf(stdout, ">2 %15s %15s %15s CORR: %.3f EVAL: %5d\n", S1->name[i], S2->name[k], S2->name[d], corr,
                eval);
        score_rows({opposite(a), b, c}, L, &corr, &eval);
        fprintf(stdout, ">2 %15s %15s %15s ANTI: %.3f EVAL: %5d\n", S1->name[i], S2->name[k], S2->name[d], corr,
                eval);
      }
    }
  return S1;
}

double sar_aln2delta(Alignment *A, Alignment *M, int *mask, int)
{
  if (!A || !M || !mask) return 0;
  double total = 0;
  int nrows = std::min(M->nseq, A->nseq);
  for (int c = 0; c < M->len_aln; c++) {
    std::vector<std::string> active(nrows), inactive(nrows);
    std::vector<int> is_active(nrows);
    for (int j = 0; j < nrows; j++) is_active[j] = c < (int)strlen(M->seq_al[j]) && M->seq_al[j][c] == 'I';
    bool any = false;
    for (int x = 0; x < A->len_aln; x++) {
      if (!mask[x]) continue;
      any = true;
      for (int j = 0; j < nrows; j++) {
        char r = A->seq_al[j][x];
        if (is_gap(r)) return 0;
        (is_active[j] ? active : inactive)[j] += r;
      }
    }
    if (!any) return 0;
    std::vector<std::string> names_a, rows_a, names_i, rows_i;
    for (int j = 0; j < nrows; j++) {
      if (is_active[j]) {
        names_a.push_back(A->name[j]);
        rows_a.push_back(active[j]);
      } else {
        names_i.push_back(A->name[j]);
        rows_i.push_back(inactive[j]);
      }
    }
    Alignment *G1 = sar_rows2aln((int)rows_a.size(), names_a.data(), rows_a.data());
    Alignment *G0 = sar_rows2aln((int)rows_i.size(), names_i.data(), rows_i.data());
    total += aln2sim(G1, "blosum62mt") - aln2sim(G0, "blosum62mt");
    free_aln(G1);
    free_aln(G0);
  }
  return total;
}
