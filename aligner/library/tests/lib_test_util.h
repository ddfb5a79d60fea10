#pragma once
// Helpers for the library tests: sequence sets and libraries from literals,
// temporary files, row contents.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "library/constraint_list.h"
#include "library/residue_pairs.h"
#include "records/alignment.h"
#include "base/memory.h"
#include "records/sequence.h"
#include "records/tests/test_util.h"

namespace zvl {

using Named = zvt::Rows;  // (name, residues)
using zvt::make_seq;
using zvt::slurp;

// n sequences named s0, s1, ... of the given length (residues cycling).
inline Sequence *make_seq_n(int n, int len) {
  Named rows;
  const char *aa = "acdefghiklmnpqrstvwy";
  for (int i = 0; i < n; i++) {
    std::string s;
    for (int k = 0; k < len; k++) s += aa[(k * 7 + i * 3) % 20];
    rows.push_back({"s" + std::to_string(i), s});
  }
  return make_seq(rows);
}

// A library on its own set; free with free_constraint_list_full.
inline Constraint_list *make_lib(Sequence *S) {
  Constraint_list *CL = declare_constraint_list_simple(S);
  CL->cpu = 0;
  return CL;
}

// n generated sequences of len residues and a library on them, freed together.
struct Lib {
  Sequence *S;
  Constraint_list *CL;
  explicit Lib(int n = 3, int len = 6) : S(make_seq_n(n, len)), CL(make_lib(S)) {}
  ~Lib() { free_constraint_list_full(CL); }
};

inline void add_pair(Constraint_list *CL, int s1, int r1, int s2, int r2, int w, int cons = 1, int misc = 0) {
  int e[8] = {s2, r2, w, cons, misc, s1, r1, 0};
  add_entry2list(e, CL);
}

// The stored entries of one row as (s2, r2, weight, cons, misc) tuples.
inline std::vector<std::vector<int>> row_of(Constraint_list *CL, int s, int r) {
  std::vector<std::vector<int>> v;
  const int *row = CL->residue_index[s][r];
  for (int g = 1; g < row[0]; g += 5) v.push_back({row[g], row[g + 1], row[g + 2], row[g + 3], row[g + 4]});
  return v;
}

// An alignment of the given rows over the first sequences of S (row i is
// sequence i); free with free_aln (S stays the caller's).
inline Alignment *aln_of(Sequence *S, const std::vector<std::string> &rows) {
  size_t w = 63;
  for (auto &r : rows) w = std::max(w, r.size());
  Alignment *A = declare_aln2((int)rows.size(), (int)w + 1);
  for (size_t i = 0; i < rows.size(); i++) {
    strcpy(A->seq_al[i], rows[i].c_str());
    snprintf(A->name[i], 101, "%s", S->name[i]);
    A->order[i][0] = (int)i;
  }
  A->nseq = (int)rows.size();
  A->len_aln = rows.empty() ? 0 : (int)rows[0].size();
  A->S = S;
  return A;
}

inline std::vector<int> row(int **t, int i) { return {t[i][0], t[i][1]}; }

inline std::string canonical(Constraint_list *CL) {
  char *t = canonical_constraint_list(CL);
  std::string s = t;
  vfree(t);
  return s;
}

inline std::string temp_path(const char *tag) {
  const char *dir = getenv("ZV_TEST_PRIVATE_DIR");
  std::string pattern = std::string(dir ? dir : "/tmp") + "/" + tag + ".XXXXXX";
  int fd = mkstemp(&pattern[0]);
  if (fd >= 0) close(fd);
  return pattern;
}

inline std::string temp_file(const char *tag, const std::string &content) {
  std::string p = temp_path(tag);
  FILE *fp = fopen(p.c_str(), "w");
  fputs(content.c_str(), fp);
  fclose(fp);
  return p;
}

inline bool exists(const std::string &path) {
  FILE *fp = fopen(path.c_str(), "r");
  if (fp) fclose(fp);
  return fp != nullptr;
}

}  // namespace zvl
