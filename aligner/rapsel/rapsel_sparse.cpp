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

std::vector<Rapsel_cell> diagonals2int_gap_test(const std::vector<int> &diagonals, const std::string &s0,
                                                const std::string &s1, const Rapsel_profile *p0,
                                                const Rapsel_profile *p1, const Rapsel_param *param) {
  const int m = (int)s0.size(), n = (int)s1.size();
  const int gep = (int)param->gep;
  std::vector<int> numbers;
  for (size_t t = 0; t + 2 < diagonals.size(); t += 3) {
    const int d = m + diagonals[t + 1] - diagonals[t];
    if (d >= 1 && d <= m + n - 1) numbers.push_back(d);
  }
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  std::vector<int> active;
  int next_inactive = -1;  // the highest diagonal that starts in the left column
  for (size_t k = 0; k < numbers.size(); k++) {
    if (numbers[k] >= m)
      active.push_back(numbers[k]);
    else
      next_inactive = (int)k;
  }
  const int A = param->alphabet_size;
  // the mean substitution score of the residue pairs of the two columns:
  // the consensus letters alone lose what divergent columns hold
  auto score = [&](int i, int j) {
    const int r0 = rapsel_column_residues(p0, i - 1), r1 = rapsel_column_residues(p1, j - 1);
    if (!r0 || !r1) return 0;
    double s = 0;
    for (int a = 0; a < A; a++) {
      const int c0 = p0->counts[a][i - 1];
      if (!c0) continue;
      for (int b = 0; b < A; b++)
        if (p1->counts[b][j - 1]) s += (double)c0 * p1->counts[b][j - 1] * rapsel_score(param, a, b);
    }
    return (int)std::lround(s / ((double)r0 * r1));
  };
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
    fclose(fp);
    fp = rapsel_open(work->file1.c_str(), "w");
    fprintf(fp, ">%i\n%s\n", p1->node_id, s1.c_str());
    fclose(fp);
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
  const std::vector<Rapsel_cell> cells = diagonals2int_gap_test(work->diagonals, s0, s1, p0, p1, param);
  return list2linked_pair_wise_rapsel(p0, p1, param, cells, work, edit, profile_file, parent);
}
