#pragma once
// Random alignments for the library benchmarks: n rows of len residues
// spread over len * 11 / 10 columns, and their ungapped sequences. Both
// are new records (free_aln, free_sequence).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "records/alignment.h"
#include "records/sequence.h"

namespace zv_bench {

// n rows of len residues spread over len * 11 / 10 columns.
inline Alignment *random_aln(int n, int len, std::mt19937 &rng)
{
  int width = len * 11 / 10;
  Alignment *A = declare_aln2(n, width + 1);
  const char *aa = "ACDEFGHIKLMNPQRSTVWY";
  for (int i = 0; i < n; i++) {
    std::vector<char> row(width, '-');
    std::vector<int> cols(width);
    for (int c = 0; c < width; c++) cols[c] = c;
    std::shuffle(cols.begin(), cols.end(), rng);
    std::vector<int> keep(cols.begin(), cols.begin() + len);
    std::sort(keep.begin(), keep.end());
    for (int c : keep) row[c] = aa[rng() % 20];
    snprintf(A->name[i], 100, "seq%d", i);
    memcpy(A->seq_al[i], row.data(), width);
    A->seq_al[i][width] = 0;
    A->len[i] = len;
    A->order[i][0] = i;
  }
  A->nseq = n;
  A->len_aln = width;
  return A;
}

inline Sequence *ungapped(Alignment *A)
{
  Sequence *S = declare_sequence(0, A->len_aln, A->nseq);
  for (int i = 0; i < A->nseq; i++) {
    strcpy(S->name[i], A->name[i]);
    int k = 0;
    for (const char *p = A->seq_al[i]; *p; p++)
      if (*p != '-') S->seq[i][k++] = *p;
    S->seq[i][k] = 0;
    S->len[i] = k;
  }
  return S;
}

}  // namespace zv_bench
