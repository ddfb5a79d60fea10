/*
 * Weighs the rows of an alignment by how rare their residues are within each column, and adds
 * those weights up per species by matching names. The species sum reads the weights through the
 * alignment's own set and has them computed first when they are missing, which replaces that set.
 * Independently of this, one row is picked from a similarity matrix by its summed similarities.
 */
#include "alnutil/seq_weights.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <vector>

#include "alnutil/aln_convert.h"
#include "records/alignment.h"
#include "base/residues.h"
#include "records/sequence.h"
#include "records/small_records.h"

Alignment *aln2voronoi_weights(Alignment *A) {
  if (!A || A->nseq <= 0) return A;
  int n = A->nseq;
  std::vector<double> w((size_t)n, 0);
  double total = 0;
  for (int c = 0; c < A->len_aln; c++) {
    int count[256] = {};
    for (int i = 0; i < n; i++) {
      char ch = A->seq_al[i][c];
      if (!is_gap(ch)) count[tolower((unsigned char)ch)]++;
    }
    for (int i = 0; i < n; i++) {
      char ch = A->seq_al[i][c];
      if (!is_gap(ch)) w[(size_t)i] += 1.0 / count[tolower((unsigned char)ch)];
    }
    // Each distinct residue adds 1, the sum of its rows' shares. A lone column A, A, C gives
    // shares 1/2, 1/2, 1 and total 2, so the weights become 0.75, 0.75 and 1.5.
    for (int x : count) total += x > 0;
  }
  if (A->S) free_sequence(A->S, -1);
  A->S = aln2seq_main(A, 1);
  A->S->weights = declare_weights(n);
  for (int i = 0; i < n; i++) A->S->weights->seq_weight[i] = total > 0 ? (float)(w[(size_t)i] / total * n) : 1.0f;
  return A;
}

Sequence *seq_weight2species_weight(Alignment *A, Sequence *species) {
  if (!A || !species) return species;
  bool voronoi = !A->S || !A->S->weights || !A->S->weights->seq_weight;
  if (voronoi) aln2voronoi_weights(A);
  std::vector<float> rows((size_t)std::max(A->nseq, 0), 0);
  Weights *W = A->S ? A->S->weights : nullptr;
  for (int i = 0; W && i < A->nseq; i++) {
    // Fresh weights follow the rows; weights found in place follow the set, so order maps the row
    // to its sequence.
    int s = voronoi ? i : A->order[i][0];
    if (s >= 0 && s < W->nseq) rows[(size_t)i] = W->seq_weight[s];
  }
  free_weights(species->weights);
  species->weights = declare_weights(species->nseq);
  for (int s = 0; s < species->nseq; s++) {
    float sum = 0;
    for (int i = 0; i < A->nseq; i++)
      if (strstr(A->name[i], species->name[s])) sum += rows[(size_t)i];
    species->weights->seq_weight[s] = sum;
    fprintf(stderr, "\nVoronoi Weights: Species %s ---> %.2f\n", species->name[s], sum);
  }
  return species;
}

int find_worst_seq_old(int **sim, int n, int *fixed, int threshold, int direction) {
  if (!sim || n <= 0) return -1;
  std::vector<long long> score((size_t)n, 0);
  auto is_fixed = [&](int r) { return fixed && fixed[r] == 1; };
  for (int a = 0; a < n; a++)
    for (int b = a + 1; b < n; b++) {
      int v = sim[a][b];
      bool take = (direction == 1 && v > threshold) || (direction == -1 && v >= 0 && v < threshold);
      if (!take) continue;
      if (!is_fixed(a)) score[(size_t)a] += v;
      if (!is_fixed(b)) score[(size_t)b] += v;
    }
  std::vector<int> order((size_t)n);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int x, int y) { return score[(size_t)x] > score[(size_t)y]; });
  int top = order[0], r;
  // The stable sort lets the lowest index win ties. Under direction -1 no score falls below 0, so
  // row 0 leads when no pair qualifies.
  if (direction == 1) r = score[(size_t)top] > 0 ? top : -1;
  else if (direction == -1) r = score[(size_t)top] >= 0 ? top : -1;
  else r = 0;
  return r >= 0 && fixed && fixed[r] ? -1 : r;
}
