#pragma once
// Helpers of the engine tests: accounted group arrays, a list record with
// test scorers, and a plain O(L1 x L2) affine dynamic programming that the
// engines are checked against.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "library/constraint_list.h"
#include "pairwise/tests/pair_test_util.h"
#include "base/arrays.h"
#include "base/memory.h"

namespace zvp {

// Accounted group sizes and row lists (rows [0, n1) against [n1, n1 + n2)).
struct Call {
  int *ns;
  int **ls;
  Call(int n1, int n2) {
    ns = static_cast<int *>(vcalloc(2, sizeof(int)));
    ns[0] = n1;
    ns[1] = n2;
    ls = declare_int(2, std::max(n1, n2) + 1);
    for (int i = 0; i < n1; i++) ls[0][i] = i;
    for (int i = 0; i < n2; i++) ls[1][i] = n1 + i;
  }
  ~Call() {
    vfree(ns);
    free_int(ls, -1);
  }
};

// Column costs of the tests: a table indexed by the two columns (first rows)
// or a matrix of letters (first rows), read through these globals.
extern std::vector<std::vector<int>> cost_table;
extern const int *letter_matrix;  // 26 x 26, letters A..Z
int table_cost(Alignment *A, int **pos1, int ns1, int *list1, int col1, int **pos2, int ns2, int *list2, int col2,
               Constraint_list *CL);
int letter_cost(Alignment *A, int **pos1, int ns1, int *list1, int col1, int **pos2, int ns2, int *list2, int col2,
                Constraint_list *CL);

// Random protein of the twenty standard letters.
std::string random_protein(std::mt19937 &rng, int len);
// BLOSUM 62 as a 26 x 26 table of the letters A..Z (for letter_matrix).
std::vector<int> blosum_letters();

// A zeroed list record with the given costs; free with vfree.
Constraint_list *test_list(int gop, int gep, int tg_mode, Dp_cost_func cost);

// Random codons without stop codons.
std::string coding_dna(std::mt19937 &rng, int codons);
// A list for the cDNA engines (gaps -10 and -1, frame shifts -15 and -2,
// BLOSUM 62), freed with the cDNA model.
struct Cdna_list {
  Constraint_list *CL;
  explicit Cdna_list(int tg_mode = 1);
  ~Cdna_list();
};

// Affine model with per-row costs of group-2 runs (row r: after r columns of
// group 1) and per-column costs of group-1 runs.
struct Model {
  int l1, l2;
  std::vector<int> ro, re, co, ce;    // rows 0..l1, columns 0..l2
  std::vector<std::vector<int>> cost;  // [i - 1][j - 1]
  int row_open(int r) const { return ro[(size_t)r]; }
  int row_ext(int r) const { return re[(size_t)r]; }
  int col_open(int c) const { return co[(size_t)c]; }
  int col_ext(int c) const { return ce[(size_t)c]; }
  int w(int i, int j) const { return cost[(size_t)i - 1][(size_t)j - 1]; }
};
// A model with openings and extensions given per row and per column.
Model make_model(int l1, int l2, const std::function<int(int)> &row_open, const std::function<int(int)> &row_ext,
                 const std::function<int(int)> &col_open, const std::function<int(int)> &col_ext,
                 const std::function<int(int, int)> &w);
struct Reference {
  long long score;
  std::string row1, row2;  // 'x' for a column of the group, '-' for a gap
};
Reference reference_dp(const Model &m);
// The path of two rows written by an engine, as in Reference.
std::string path_of(const char *row, const std::string &original);
// The score of a path under the model.
long long score_path(const Model &m, const std::string &p1, const std::string &p2);

}  // namespace zvp
