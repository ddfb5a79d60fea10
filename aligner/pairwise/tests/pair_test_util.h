#pragma once
// Helpers for the pairwise tests: alignments built from literal rows.
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "runtime/alignment.h"

namespace zvp {

// One row per string, named s0, s1, ...; order[i][0] = i. Free with free_aln.
inline Alignment *make_aln(const std::vector<std::string> &rows) {
  int w = 1;
  for (const std::string &r : rows) w = std::max(w, (int)r.size());
  Alignment *A = declare_aln2((int)rows.size(), w + 1);
  for (size_t i = 0; i < rows.size(); i++) {
    snprintf(A->name[i], 100, "s%d", (int)i);
    strcpy(A->seq_al[i], rows[i].c_str());
    int n = 0;
    for (char c : rows[i]) n += strchr("-.#*~", c) == nullptr;
    A->len[i] = n;
    A->order[i][0] = (int)i;
  }
  A->nseq = (int)rows.size();
  A->len_aln = rows.empty() ? 0 : (int)rows[0].size();
  return A;
}

// Group sizes and row lists of a pairwise call: rows [0, n1) against [n1, n1 + n2).
struct Groups {
  int ns[2];
  std::vector<int> rows1, rows2;
  int *ls[2];
  Groups(int n1, int n2) : ns{n1, n2} {
    for (int i = 0; i < n1; i++) rows1.push_back(i);
    for (int i = 0; i < n2; i++) rows2.push_back(n1 + i);
    ls[0] = rows1.data();
    ls[1] = rows2.data();
  }
};

}  // namespace zvp
