// The sparse diagonal merge engine of the fast aligner.
#include "rapsel/rapsel_sparse.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "rapsel/rapsel_diagonals.h"
#include "rapsel/rapsel_files.h"
#include "system/tmp_files.h"

Sparse_dynamic_param *fill_arguments_sparse() {
  Sparse_dynamic_param *work = new Sparse_dynamic_param;
  work->diagonals.reserve(3);
  work->file0 = vtmpnam(nullptr);
  work->file1 = vtmpnam(nullptr);
  return work;
}

void free_sparse(Sparse_dynamic_param *work) { delete work; }

std::string profile2consensus(const Rapsel_profile *profile, const Rapsel_param *param) {
  std::string s(profile->col_count, param->alphabet[0]);
  for (int c = 0; c < profile->col_count; c++) {
    int best = 0;
    for (int a = 1; a < param->alphabet_size; a++)
      if (profile->counts[a][c] > profile->counts[best][c]) best = a;
    s[c] = param->alphabet[best];
  }
  return s;
}

namespace {

// The numbers m + y - x of the diagonals inside the matrix, increasing,
// each once.
std::vector<int> diagonal_numbers(const std::vector<int> &diagonals, int m, int n) {
  std::vector<int> numbers;
  for (size_t t = 0; t + 2 < diagonals.size(); t += 3) {
    const int d = m + diagonals[t + 1] - diagonals[t];
    if (d >= 1 && d <= m + n - 1) numbers.push_back(d);
  }
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  return numbers;
}

// The score of cell (i, j): the mean substitution score of the residue
// pairs of column i - 1 of profile 0 and column j - 1 of profile 1 (the
// consensus letters alone lose what divergent columns hold).
int cell_score(const Rapsel_profile *p0, const Rapsel_profile *p1, const Rapsel_param *param, int i, int j) {
  const int r0 = rapsel_column_residues(p0, i - 1), r1 = rapsel_column_residues(p1, j - 1);
  if (!r0 || !r1) return 0;
  double s = 0;
  for (int a = 0; a < param->alphabet_size; a++) {
    const int c0 = p0->counts[a][i - 1];
    if (!c0) continue;
    for (int b = 0; b < param->alphabet_size; b++)
      if (p1->counts[b][j - 1]) s += (double)c0 * p1->counts[b][j - 1] * rapsel_score(param, a, b);
  }
  return (int)std::lround(s / ((double)r0 * r1));
}

}  // namespace

std::vector<Rapsel_cell> diagonals2int_gap_test(const std::vector<int> &diagonals, const std::string &s0,
                                                const std::string &s1, const Rapsel_profile *p0,
                                                const Rapsel_profile *p1, const Rapsel_param *param) {
  const int m = (int)s0.size(), n = (int)s1.size();
  const int gep = (int)param->gep;
  const std::vector<int> numbers = diagonal_numbers(diagonals, m, n);
  std::vector<int> active;
  int next_inactive = -1;  // the highest diagonal that starts in the left column
  for (size_t k = 0; k < numbers.size(); k++) {
    if (numbers[k] >= m)
      active.push_back(numbers[k]);
    else
      next_inactive = (int)k;
  }
  auto score = [&](int i, int j) { return cell_score(p0, p1, param, i, j); };
  std::vector<Rapsel_cell> cells;
  cells.reserve(3 * (size_t)(m + n + 2));
  std::vector<int> last_in_col(n + 1), row_first(m + 1);
  cells.push_back({0, 0, 0, 0, 0, 0});
  for (int j = 1; j <= n; j++) cells.push_back({0, j, j * gep, 0, j - 1, 0});
  for (int j = 0; j <= n; j++) last_in_col[j] = j;
  std::vector<int> row;  // cells of the current row
  for (int i = 1; i < m; i++) {
    row.clear();
    row_first[i] = (int)cells.size();
    cells.push_back({i, 0, i * gep, last_in_col[0], 0, 0});
    row.push_back(row_first[i]);
    for (int d : active) {
      const int j = i + d - m;
      cells.push_back({i, j, score(i, j), last_in_col[j], row.back(), last_in_col[j - 1]});
      row.push_back((int)cells.size() - 1);
    }
    if (cells.back().j != n) {
      const int first = i <= n ? n - i : row_first[i - n];
      cells.push_back({i, n, -1000, last_in_col[n], row.back(), first});
      row.push_back((int)cells.size() - 1);
    }
    for (int c : row) last_in_col[cells[c].j] = c;
    if (!active.empty() && i + active.back() - m == n) active.pop_back();
    if (next_inactive >= 0 && m - numbers[next_inactive] == i) active.insert(active.begin(), numbers[next_inactive--]);
  }
  row_first[m] = (int)cells.size();
  cells.push_back({m, 0, -1000, last_in_col[0], 0, 0});
  for (int j = 1; j <= n; j++) {
    const int c = last_in_col[j - 1];
    if (cells[c].i == m - 1 && cells[c].j == j - 1) {
      cells.push_back({m, j, score(m, j), last_in_col[j], (int)cells.size() - 1, c});
    } else {
      const int first = j > m ? j - m : row_first[m - j];
      cells.push_back({m, j, -1000, last_in_col[j], (int)cells.size() - 1, first});
    }
  }
  if (n >= 1) cells[row_first[m] + 1].score = -1000;
  return cells;
}

namespace {

// Writes the merged columns (M, I, D in path order) as an edit record and
// a profile record.
int write_sparse_path(const std::vector<char> &path, Rapsel_profile *p0, Rapsel_profile *p1, Rapsel_param *param,
                      FILE *edit, FILE *profile_file, int parent) {
  Rapsel_runs runs;
  start_edit_record(&runs, edit, p0, p1);
  fprintf(profile_file, "%i\n0\n%i\n1\n%i\n", parent, (int)path.size(), p0->member_count + p1->member_count);
  int p = 0, q = 0;
  for (char kind : path) {
    combine_profiles2file(p0->counts, p1->counts, p, q, param, profile_file, kind);
    if (kind != 'D') p++;
    if (kind != 'I') q++;
    add_edit_column(&runs, kind);
  }
  flush_edit_run(&runs);
  fprintf(edit, "*\n");
  fprintf(profile_file, "*\n");
  return (int)path.size();
}

}  // namespace

int list2linked_pair_wise_rapsel(Rapsel_profile *p0, Rapsel_profile *p1, Rapsel_param *param,
                                 const std::vector<Rapsel_cell> &cells, Sparse_dynamic_param *work, FILE *edit,
                                 FILE *profile_file, int parent) {
  const int m = p0->col_count, n = p1->col_count;
  const int64_t gop = (int)param->gop, gep = (int)param->gep;
  const size_t count = cells.size();
  if (work->M.size() < count) {
    work->M.resize(count);
    work->V.resize(count);
    work->H.resize(count);
  }
  auto &M = work->M, &V = work->V, &H = work->H;
  for (size_t c = 0; c < count; c++) {
    const Rapsel_cell &x = cells[c];
    const bool end = x.i == m && x.j == n;
    if ((x.i > 0 && x.j > 0) || end) {
      const int64_t L = (x.i < m && x.j < n) ? gop : 0;
      const Rapsel_cell &u = cells[x.up], &l = cells[x.left];
      const int64_t up_open = M[x.up].score + L, left_open = M[x.left].score + L;
      V[c] = {std::max(V[x.up].score, up_open) + (x.i - u.i) * gep, x.up, x.i - u.i, 0,
              V[x.up].score < up_open ? 'm' : 'i'};
      H[c] = {std::max(H[x.left].score, left_open) + (x.j - l.j) * gep, x.left, 0, x.j - l.j,
              H[x.left].score < left_open ? 'm' : 'j'};
      const Rapsel_cell &g = cells[x.diag];
      if (c < 2 || x.i - g.i != x.j - g.j) {
        M[c] = {-99999999, -1, 0, 0, 0};
      } else {
        const int64_t k = x.i - g.i, mg = M[x.diag].score, vg = V[x.diag].score, hg = H[x.diag].score;
        const int64_t back = mg < vg ? (vg < hg ? 'j' : 'i') : (mg < hg ? 'j' : 'm');
        M[c] = {std::max(mg, std::max(vg, hg)) + x.score, x.diag, k, k, back};
      }
    } else {
      M[c] = {-1000000, -1, x.i, x.j, 0};
      if (x.j == 0) {
        V[c] = {x.i * gep, -1, x.i, x.j, 0};
        H[c] = {-10000000, -1, x.i, x.j, 0};
      }
      if (x.i == 0) {
        H[c] = {x.j * gep, -1, x.i, x.j, 0};
        V[c] = {-10000000, -1, x.i, x.j, 0};
      }
    }
  }
  std::vector<char> path;  // from the end
  int64_t c = (int64_t)count - 1;
  char state = 'm';
  if (V[c].score > M[c].score) state = 'i';
  if (H[c].score > (state == 'm' ? M[c].score : V[c].score)) state = 'j';
  int rows_left = m, cols_left = n;
  while (rows_left > 0 || cols_left > 0) {
    if (cols_left == 0 || c < 0) {
      path.insert(path.end(), rows_left, 'I');
      rows_left = 0;
    }
    if (rows_left == 0) {
      path.insert(path.end(), cols_left, 'D');
      break;
    }
    const Rapsel_state &e = state == 'm' ? M[c] : state == 'i' ? V[c] : H[c];
    const int64_t repeat = std::max(e.rows, e.cols);
    for (int64_t t = 0; t < repeat; t++) {
      const bool take0 = e.rows && rows_left > 0, take1 = e.cols && cols_left > 0;
      if (!take0 && !take1) break;
      path.push_back(take0 && take1 ? 'M' : take0 ? 'I' : 'D');
      rows_left -= take0;
      cols_left -= take1;
    }
    c = e.back;
    if (e.state == 'm' || e.state == 'i' || e.state == 'j') state = (char)e.state;
  }
  std::reverse(path.begin(), path.end());
  return write_sparse_path(path, p0, p1, param, edit, profile_file, parent);
}

namespace {

// The cells of one merge without a record per cell. Row 0 and row m hold
// every column; a row i between them holds (i, 0), the cells of the active
// diagonals, numbers[lo .. lo + count), and (i, n) when the last of them
// stops short of column n. Four bits a cell keep what the traceback needs:
// the state M came from (none, m, i, j), V's (m or i) and H's (m or j);
// every link is found again from the geometry.
class Sparse_grid {
 public:
  Sparse_grid(const std::vector<int> &numbers, int m, int n) : numbers_(numbers), m_(m), n_(n) {
    lo_.assign((size_t)m + 1, 0);
    count_.assign((size_t)m + 1, 0);
    start_.assign((size_t)m + 2, 0);
    // the active diagonals: those starting on the top row, then each
    // diagonal of the left column from the row after its start; one leaves
    // the set after reaching column n
    int lo = (int)(std::lower_bound(numbers.begin(), numbers.end(), m) - numbers.begin());
    int hi = (int)numbers.size();
    start_[1] = n + 1;
    for (int i = 1; i < m; i++) {
      lo_[(size_t)i] = lo;
      count_[(size_t)i] = hi - lo;
      start_[(size_t)i + 1] = start_[(size_t)i] + length(i);
      if (hi > lo && i + numbers[(size_t)hi - 1] - m == n) hi--;
      if (lo > 0 && m - numbers[(size_t)lo - 1] == i) lo--;
    }
    start_[(size_t)m + 1] = start_[(size_t)m] + n + 1;
  }
  int64_t cells() const { return start_[(size_t)m_ + 1]; }
  // the memory of the cells' codes and of the row tables
  double bytes() const { return (double)cells() / 2 + (double)(m_ + 2) * (2 * sizeof(int) + sizeof(int64_t)); }
  void reserve_codes() { codes_.assign((size_t)(cells() + 1) / 2, 0); }

  int length(int i) const {
    if (i == 0 || i == m_) return n_ + 1;
    return 1 + count_[(size_t)i] + (has_extra(i) ? 1 : 0);
  }
  // column of the k-th cell of row i
  int column(int i, int k) const {
    if (i == 0 || i == m_ || k == 0) return k;
    if (k <= count_[(size_t)i]) return i + numbers_[(size_t)lo_[(size_t)i] + k - 1] - m_;
    return n_;
  }
  // the position of (r, j) in row r, or -1
  int find(int r, int j) const {
    if (r == 0 || r == m_) return j;
    if (j == 0) return 0;
    const auto first = numbers_.begin() + lo_[(size_t)r], last = first + count_[(size_t)r];
    const auto at = std::lower_bound(first, last, j - r + m_);
    if (at != last && *at == j - r + m_) return (int)(at - first) + 1;
    if (j == n_ && has_extra(r)) return count_[(size_t)r] + 1;
    return -1;
  }
  // the last cell of column j above row i: its row (its position in *k)
  int above(int i, int j, int *k) const {
    for (int r = i - 1;; r--)
      if ((*k = find(r, j)) >= 0) return r;
  }
  bool is_extra(int i, int k) const { return i > 0 && i < m_ && k == count_[(size_t)i] + 1; }

  enum { M_SHIFT = 0, V_SHIFT = 2, H_SHIFT = 3 };
  void set_codes(int i, int k, int bits) {
    const int64_t c = start_[(size_t)i] + k;
    codes_[(size_t)(c / 2)] |= (uint8_t)(bits << (c % 2 ? 4 : 0));
  }
  int codes(int i, int k) const {
    const int64_t c = start_[(size_t)i] + k;
    return (codes_[(size_t)(c / 2)] >> (c % 2 ? 4 : 0)) & 15;
  }

 private:
  bool has_extra(int i) const {
    const int count = count_[(size_t)i];
    return count == 0 || i + numbers_[(size_t)lo_[(size_t)i] + count - 1] - m_ != n_;
  }
  const std::vector<int> &numbers_;
  int m_, n_;
  std::vector<int> lo_, count_;
  std::vector<int64_t> start_;
  std::vector<uint8_t> codes_;
};

struct State_values {
  int64_t M, V, H;
};

// A cell of the top row or of the left column: it starts the alignment.
State_values border_values(int i, int j, int64_t gep) {
  if (i == 0) return {-1000000, -10000000, j * gep};
  return {-1000000, i * gep, -10000000};
}

// The first cell of the diagonal of (i, j), on the top row or the left
// column.
void diagonal_start(int i, int j, int *gi, int *gj) {
  const int back = std::min(i, j);
  *gi = i - back;
  *gj = j - back;
}

// Codes of the source states: M 0 none, 1 m, 2 i, 3 j; V and H 0 m, 1 own.
char m_source(int code) { return code == 1 ? 'm' : code == 2 ? 'i' : code == 3 ? 'j' : 0; }

}  // namespace

int sparse_align(Rapsel_profile *p0, Rapsel_profile *p1, Rapsel_param *param, const std::vector<int> &diagonals,
                 FILE *edit, FILE *profile_file, int parent) {
  const int m = p0->col_count, n = p1->col_count;
  const int64_t gop = (int)param->gop, gep = (int)param->gep;
  const std::vector<int> numbers = diagonal_numbers(diagonals, m, n);
  Sparse_grid grid(numbers, m, n);
  check_merge_memory(p0, p1, grid.bytes() + 2 * (double)(n + 2) * (sizeof(State_values) + sizeof(int)), 0,
                     "the band of diagonals between profiles of such different lengths spans the whole matrix; "
                     "align sequences of such different lengths apart, or cut the longer to the region that the "
                     "shorter covers");
  grid.reserve_codes();
  // the last cell of every column among the rows done, and the current row
  std::vector<State_values> column((size_t)n + 1), row((size_t)n + 2);
  std::vector<int> column_row((size_t)n + 1, 0), row_j((size_t)n + 2);
  for (int j = 0; j <= n; j++) column[(size_t)j] = border_values(0, j, gep);
  for (int i = 1; i <= m; i++) {
    const int len = grid.length(i);
    for (int k = 0; k < len; k++) {
      const int j = grid.column(i, k);
      row_j[(size_t)k] = j;
      if (j == 0) {
        row[(size_t)k] = border_values(i, 0, gep);
        continue;
      }
      const int64_t L = (i < m && j < n) ? gop : 0;
      const State_values &u = column[(size_t)j], &l = row[(size_t)k - 1];
      State_values x;
      int bits = 0;
      x.V = std::max(u.V, u.M + L) + (i - column_row[(size_t)j]) * gep;
      if (!(u.V < u.M + L)) bits |= 1 << Sparse_grid::V_SHIFT;
      x.H = std::max(l.H, l.M + L) + (j - row_j[(size_t)k - 1]) * gep;
      if (!(l.H < l.M + L)) bits |= 1 << Sparse_grid::H_SHIFT;
      // the cell this one extends diagonally, and its score
      int gi, gj, score;
      State_values g;
      if ((i < m && !grid.is_extra(i, k)) || (i == m && column_row[(size_t)j - 1] == m - 1)) {
        gi = column_row[(size_t)j - 1];
        gj = j - 1;
        g = column[(size_t)j - 1];
        score = i == m && j == 1 ? -1000 : cell_score(p0, p1, param, i, j);
      } else {
        diagonal_start(i, j, &gi, &gj);
        g = border_values(gi, gj, gep);
        score = -1000;
      }
      if (i - gi != j - gj) {
        x.M = -99999999;
      } else {
        x.M = std::max(g.M, std::max(g.V, g.H)) + score;
        bits |= (g.M < g.V ? (g.V < g.H ? 3 : 2) : (g.M < g.H ? 3 : 1)) << Sparse_grid::M_SHIFT;
      }
      row[(size_t)k] = x;
      grid.set_codes(i, k, bits);
    }
    if (i == m) break;
    for (int k = 0; k < len; k++) {
      column[(size_t)row_j[(size_t)k]] = row[(size_t)k];
      column_row[(size_t)row_j[(size_t)k]] = i;
    }
  }
  // traceback from the end cell (m, n), M before V before H on ties
  const State_values &end = row[(size_t)grid.length(m) - 1];
  char state = 'm';
  if (end.V > end.M) state = 'i';
  if (end.H > (state == 'm' ? end.M : end.V)) state = 'j';
  std::vector<char> path;  // from the end
  int i = m, k = n, rows_left = m, cols_left = n;
  bool in_matrix = true;
  while (rows_left > 0 || cols_left > 0) {
    if (cols_left == 0 || !in_matrix) {
      path.insert(path.end(), rows_left, 'I');
      rows_left = 0;
    }
    if (rows_left == 0) {
      path.insert(path.end(), cols_left, 'D');
      break;
    }
    const int j = grid.column(i, k);
    int rows = i, cols = j, back_i = -1, back_k = -1;
    char next = 0;
    if (i > 0 && j > 0) {
      const int bits = grid.codes(i, k);
      if (state == 'm') {
        next = m_source(bits & 3);
        rows = cols = 0;
        if (next) {
          int gi, gj;
          if (i == m || !grid.is_extra(i, k)) {
            int gk;
            gi = grid.above(i, j - 1, &gk);
            gj = j - 1;
            if (i == m && gi != m - 1) diagonal_start(i, j, &gi, &gj);
          } else {
            diagonal_start(i, j, &gi, &gj);
          }
          back_i = gi;
          back_k = grid.find(gi, gj);
          rows = cols = i - gi;
        }
      } else if (state == 'i') {
        next = bits >> Sparse_grid::V_SHIFT & 1 ? 'i' : 'm';
        back_i = grid.above(i, j, &back_k);
        rows = i - back_i;
        cols = 0;
      } else {
        next = bits >> Sparse_grid::H_SHIFT & 1 ? 'j' : 'm';
        back_i = i;
        back_k = k - 1;
        rows = 0;
        cols = j - grid.column(i, k - 1);
      }
    }
    const int repeat = std::max(rows, cols);
    for (int t = 0; t < repeat; t++) {
      const bool take0 = rows && rows_left > 0, take1 = cols && cols_left > 0;
      if (!take0 && !take1) break;
      path.push_back(take0 && take1 ? 'M' : take0 ? 'I' : 'D');
      rows_left -= take0;
      cols_left -= take1;
    }
    if (back_i < 0)
      in_matrix = false;
    else
      i = back_i, k = back_k;
    if (next) state = next;
  }
  std::reverse(path.begin(), path.end());
  return write_sparse_path(path, p0, p1, param, edit, profile_file, parent);
}

int sparse_dyn(Rapsel_profile **profiles, Rapsel_param *param, void *work_record, int type_is_dna, FILE *edit,
               FILE *profile_file, int parent) {
  Sparse_dynamic_param *work = (Sparse_dynamic_param *)work_record;
  Rapsel_profile *p0 = profiles[0], *p1 = profiles[1];
  const int m = p0->col_count, n = p1->col_count;
  if (m == 0 || n == 0) {
    std::vector<char> path(m, 'I');
    path.insert(path.end(), n, 'D');
    return write_sparse_path(path, p0, p1, param, edit, profile_file, parent);
  }
  const std::string s0 = profile2consensus(p0, param), s1 = profile2consensus(p1, param);
  work->diagonals.clear();
  const std::string method = param->diag_method;
  if (method == "blast" || method == "blastz") {
    FILE *fp = rapsel_open(work->file0.c_str(), "w");
    fprintf(fp, ">%i\n%s\n", p0->node_id, s0.c_str());
    rapsel_close_written(fp, work->file0.c_str());
    fp = rapsel_open(work->file1.c_str(), "w");
    fprintf(fp, ">%i\n%s\n", p1->node_id, s1.c_str());
    rapsel_close_written(fp, work->file1.c_str());
    if (method == "blast")
      seq_pair2blast_diagonal(work->file0.c_str(), work->file1.c_str(), &work->diagonals, m, n, type_is_dna);
    else
      seq_pair2blastz_diagonal(work->file0.c_str(), work->file1.c_str(), &work->diagonals, m, n, type_is_dna);
  } else if (method == "ktup") {
    seq_pair2diagonal_own(s0.c_str(), s1.c_str(), &work->diagonals, m, n, type_is_dna, 3);
  } else {
    rapsel_fatal("\nDIAG Method %s cannot be used with the method fast\n", param->diag_method);
  }
  // A found diagonal holds one gap-free segment: on a divergent pair a
  // finder finds few, and the indels between them would have no cells. The
  // band joins them (a finder that fell back to the band adds nothing new).
  add_diagonal_band(&work->diagonals, m, n);
  return sparse_align(p0, p1, param, work->diagonals, edit, profile_file, parent);
}
