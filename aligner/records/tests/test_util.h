#pragma once
// Helpers shared by the aligner tests: alignments and sets built from
// literals, temporary files, file contents.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <initializer_list>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "records/alignment.h"
#include "base/residues.h"
#include "base/arrays.h"
#include "base/memory.h"
#include "records/sequence.h"

namespace zvt {

using Rows = std::vector<std::pair<std::string, std::string>>;  // (name, row)

inline Alignment *make_aln(const Rows &rows) {
  int w = 1;
  for (auto &r : rows) w = std::max(w, (int)r.second.size());
  Alignment *A = declare_aln2((int)rows.size(), w + 1);
  for (size_t i = 0; i < rows.size(); i++) {
    strncpy(A->name[i], rows[i].first.c_str(), 100);
    strcpy(A->seq_al[i], rows[i].second.c_str());
    int n = 0;
    for (char c : rows[i].second) n += strchr("-.#*~", c) == nullptr;
    A->len[i] = n;
    A->order[i][0] = (int)i;
  }
  A->nseq = (int)rows.size();
  A->len_aln = rows.empty() ? 0 : (int)rows[0].second.size();
  return A;
}

// n sequences seq0, seq1, ... that descend from one random protein of len
// residues: at each residue a draw r of 100 deletes it below del, inserts a
// random residue before it below ins, and substitutes it below sub.
inline Rows descendants(int n, int len, unsigned seed, int del, int ins, int sub) {
  const std::string aa = "ACDEFGHIKLMNPQRSTVWY";
  std::mt19937 rng(seed);
  std::string root;
  for (int i = 0; i < len; i++) root += aa[rng() % aa.size()];
  Rows rows;
  for (int s = 0; s < n; s++) {
    std::string x;
    for (char c : root) {
      const int r = (int)(rng() % 100);
      if (r < del) continue;
      if (r < ins) x += aa[rng() % aa.size()];
      x += r < sub ? aa[rng() % aa.size()] : c;
    }
    rows.emplace_back("seq" + std::to_string(s), x);
  }
  return rows;
}

inline Sequence *make_seq(const Rows &rows) {
  int w = 1;
  for (auto &r : rows) w = std::max(w, (int)r.second.size());
  Sequence *S = declare_sequence(w, w, (int)rows.size());
  for (size_t i = 0; i < rows.size(); i++) {
    strncpy(S->name[i], rows[i].first.c_str(), 100);
    strcpy(S->seq[i], rows[i].second.c_str());
    S->len[i] = (int)rows[i].second.size();
  }
  return S;
}

inline std::vector<std::string> rows_of(const Alignment *A) {
  std::vector<std::string> v;
  for (int i = 0; i < A->nseq; i++) v.emplace_back(A->seq_al[i]);
  return v;
}

inline std::vector<std::string> names_of(const Alignment *A) {
  std::vector<std::string> v;
  for (int i = 0; i < A->nseq; i++) v.emplace_back(A->name[i]);
  return v;
}

inline std::vector<int> ints(const int *p, int n) { return std::vector<int>(p, p + n); }

// A new temporary file holding content; the caller removes it.
inline std::string temp_file(const std::string &content) {
  char path[] = "/tmp/zv_alnutil_XXXXXX";
  int fd = mkstemp(path);
  FILE *fp = fdopen(fd, "w");
  fputs(content.c_str(), fp);
  fclose(fp);
  return path;
}

// A row without its gap symbols.
inline std::string ungapped(const std::string &row) {
  std::string u;
  for (char c : row)
    if (!is_gap(c)) u += c;
  return u;
}

inline std::string slurp(const std::string &path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace zvt
