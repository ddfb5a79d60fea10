/*
 * Supplies test inputs, column scorers and an independent affine-gap aligner for checking engine
 * results. A test first fills the scorer globals, builds a list with a scorer and runs an engine
 * on it. It then describes the same costs as a Model, from which the reference gives the best
 * score and path, while the path scorer prices the rows an engine wrote.
 */
#include "pairwise/tests/engine_test_util.h"

#include <cstring>

#include "alphabet/matrices.h"
#include "pairwise/cdna_pair.h"

namespace zvp {

std::vector<std::vector<int>> cost_table;
// Borrowed pointer: the table it points to must outlive every engine call that scores with
// letter_cost.
const int *letter_matrix = nullptr;

int table_cost(Alignment *, int **, int, int *, int col1, int **, int, int *, int col2, Constraint_list *) {
  return cost_table[(size_t)col1][(size_t)col2];
}

int letter_cost(Alignment *A, int **, int, int *list1, int col1, int **, int, int *list2, int col2,
                Constraint_list *) {
  const char a = A->seq_al[list1[0]][col1], b = A->seq_al[list2[0]][col2];
  // Gap characters and lower case letters score 0, which also keeps the index inside the 26 x 26
  // table.
  if (a < 'A' || a > 'Z' || b < 'A' || b > 'Z') return 0;
  // The factor 10 puts letters on the scale of the gap costs, so a matrix value of 4 counts as 40.
  return 10 * letter_matrix[(a - 'A') * 26 + (b - 'A')];
}

// Takes one draw per residue, so a different length shifts all later data from the same generator.
std::string random_protein(std::mt19937 &rng, int len) {
  std::string s;
  for (int k = 0; k < len; k++) s += "ACDEFGHIKLMNPQRSTVWY"[rng() % 20];
  return s;
}

std::string coding_dna(std::mt19937 &rng, int codons) {
  // One codon for each of the twenty amino acids, so translations use the whole protein alphabet.
  static const char *sense[] = {"GCT", "TGC", "GAT", "GAA", "TTC", "GGA", "CAT", "ATA", "AAA", "CTG",
                                "ATG", "AAC", "CCA", "CAG", "CGT", "AGC", "ACG", "GTC", "TGG", "TAC"};
  std::string s;
  for (int k = 0; k < codons; k++) s += sense[rng() % 20];
  return s;
}

Cdna_list::Cdna_list(int tg_mode) {
  CL = test_list(-10, -1, tg_mode, nullptr);
  CL->f_gop = -15;
  CL->f_gep = -2;
  CL->matrix = read_matrice("blosum62mt");
}

Cdna_list::~Cdna_list() {
  // The matrix goes first, because its pointer is read from the record that vfree releases.
  free_int(CL->matrix, -1);
  vfree(CL);
  free_cdna_model();
}

std::vector<int> blosum_letters() {
  int **M = read_matrice("blosum62mt");
  std::vector<int> t(26 * 26);
  for (int a = 0; a < 26; a++)
    for (int b = 0; b < 26; b++) t[(size_t)(a * 26 + b)] = M[a][b];
  free_int(M, -1);
  return t;
}

Constraint_list *test_list(int gop, int gep, int tg_mode, Dp_cost_func cost) {
  Constraint_list *CL = static_cast<Constraint_list *>(vcalloc(1, sizeof(Constraint_list)));
  CL->gop = gop;
  CL->gep = gep;
  CL->tg_mode = tg_mode;
  CL->maximise = 1;
  CL->pw_parameters_set = 1;
  CL->get_dp_cost = cost;
  return CL;
}

Model make_model(int l1, int l2, const std::function<int(int)> &row_open, const std::function<int(int)> &row_ext,
                 const std::function<int(int)> &col_open, const std::function<int(int)> &col_ext,
                 const std::function<int(int, int)> &w) {
  Model m{l1, l2, {}, {}, {}, {}, {}};
  // Index 0 is included, so gaps before the first residue have costs even when a group is empty.
  for (int r = 0; r <= l1; r++) m.ro.push_back(row_open(r)), m.re.push_back(row_ext(r));
  for (int c = 0; c <= l2; c++) m.co.push_back(col_open(c)), m.ce.push_back(col_ext(c));
  m.cost.assign((size_t)l1, std::vector<int>((size_t)l2));
  for (int i = 1; i <= l1; i++)
    for (int j = 1; j <= l2; j++) m.cost[(size_t)i - 1][(size_t)j - 1] = w(i, j);
  return m;
}

Reference reference_dp(const Model &m) {
  // A quarter of the minimum marks unreachable cells and leaves room to add negative costs without
  // overflow.
  const long long NEG = LLONG_MIN / 4;
  const int n = m.l1, k = m.l2;
  // B best, X ends with a group-2 column against a gap, Y with a group-1 column.
  std::vector<std::vector<long long>> B(n + 1, std::vector<long long>(k + 1, NEG)), X = B, Y = B;
  B[0][0] = 0;
  for (int i = 0; i <= n; i++)
    for (int j = 0; j <= k; j++) {
      if (i == 0 && j == 0) continue;
      if (j > 0)
        X[i][j] = std::max(X[i][j - 1] + m.row_ext(i), B[i][j - 1] + m.row_open(i) + m.row_ext(i));
      // Opening a run also pays its first extension: with -100 and -10, three columns cost -130.
      if (i > 0)
        Y[i][j] = std::max(Y[i - 1][j] + m.col_ext(j), B[i - 1][j] + m.col_open(j) + m.col_ext(j));
      const long long d = i > 0 && j > 0 ? B[i - 1][j - 1] + m.w(i, j) : NEG;
      B[i][j] = std::max({d, X[i][j], Y[i][j]});
    }
  Reference r{B[n][k], "", ""};
  int i = n, j = k;
  char state = 'b';
  while (i > 0 || j > 0) {
    if (state == 'b') {
      // Ties prefer the diagonal, then a gap in row 1, and within a gap extending over opening;
      // exact path comparisons therefore need costs without ties.
      if (i > 0 && j > 0 && B[i][j] == B[i - 1][j - 1] + m.w(i, j)) {
        r.row1 += 'x', r.row2 += 'x', i--, j--;
        continue;
      }
      state = j > 0 && B[i][j] == X[i][j] ? 'x' : 'y';
    }
    if (state == 'x') {
      // At column 1 the run must have opened, since nothing lies further left to extend from.
      const bool extend = j > 1 && X[i][j] == X[i][j - 1] + m.row_ext(i);
      r.row1 += '-', r.row2 += 'x', j--;
      state = extend ? 'x' : 'b';
    } else {
      const bool extend = i > 1 && Y[i][j] == Y[i - 1][j] + m.col_ext(j);
      r.row1 += 'x', r.row2 += '-', i--;
      state = extend ? 'y' : 'b';
    }
  }
  std::reverse(r.row1.begin(), r.row1.end());
  std::reverse(r.row2.begin(), r.row2.end());
  return r;
}

std::string path_of(const char *row, const std::string &) {
  std::string p;
  for (const char *c = row; *c; c++) p += *c == '-' ? '-' : 'x';
  return p;
}

long long score_path(const Model &m, const std::string &p1, const std::string &p2) {
  long long s = 0;
  int i = 0, j = 0;
  // Starting as if after a match makes a leading gap pay its opening; switching directly between
  // gap directions pays a new one too.
  char last = 'd';
  for (size_t c = 0; c < p1.size(); c++) {
    if (p1[c] == 'x' && p2[c] == 'x') {
      i++, j++;
      s += m.w(i, j);
      last = 'd';
    } else if (p1[c] == '-') {
      j++;
      s += (last == 'x' ? 0 : m.row_open(i)) + m.row_ext(i);
      last = 'x';
    } else {
      i++;
      s += (last == 'y' ? 0 : m.col_open(j)) + m.col_ext(j);
      last = 'y';
    }
  }
  return s;
}

}  // namespace zvp
