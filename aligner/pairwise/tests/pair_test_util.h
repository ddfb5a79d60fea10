#pragma once
// Helpers for the pairwise tests: alignments of literal rows and the group
// arguments of a pairwise call.
#include <cstdio>
#include <string>
#include <vector>

#include "records/alignment.h"
#include "records/tests/test_util.h"

namespace zvp {

// One row per string, named s0, s1, ...; order[i][0] = i. Free with free_aln.
inline Alignment *make_aln(const std::vector<std::string> &rows) {
  zvt::Rows named;
  for (size_t i = 0; i < rows.size(); i++) named.emplace_back("s" + std::to_string(i), rows[i]);
  return zvt::make_aln(named);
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
