// The "nw" and "gotoh" merge engines of the fast aligner.
#include "rapsel/rapsel_dp.h"

#include <cmath>
#include <initializer_list>

#include "rapsel/rapsel_files.h"

namespace {

// Row pointers of a column table, for write2file.
void push_table(std::vector<std::vector<int>> &table, int len, FILE *fp, int node, int nseq, Rapsel_param *param) {
  std::vector<int *> rows;
  // The pointers stay valid only while no row is resized, so the table must have its final size
  // before this call.
  for (auto &row : table) rows.push_back(row.data());
  // The table has one row more than the alphabet; write2file reads only the first alphabet_size
  // rows, so the extra one never reaches the profile file.
  write2file(rows.data(), len, fp, node, nseq, param);
}

// Makes room for len columns in every row of the table.
void reserve_table(std::vector<std::vector<int>> &table, int len) {
  // Rows only grow, with spare columns to save resizing at later merges: for len = 200 a row
  // shorter than 201 becomes 250 long.
  for (auto &row : table)
    if ((int)row.size() < len + 1) row.resize(len + 50);
}

// The merged column j: "M" both columns, "I" profile 0's, "D" profile 1's.
void merge_column(std::vector<std::vector<int>> &table, int j, char kind, const Rapsel_profile *p0, int c0,
                  const Rapsel_profile *p1, int c1, int alphabet_size) {
  // The column index of the profile that takes no part is not looked at, so callers pass 0 for it.
  for (int a = 0; a < alphabet_size; a++)
    table[a][j] = (kind != 'D' ? p0->counts[a][c0] : 0) + (kind != 'I' ? p1->counts[a][c1] : 0);
}

// The path of a traceback, written as edit runs and merged columns.
struct Path_writer {
  Rapsel_runs runs;
  // A reference to the work record's table: the merged columns must outlive this writer, because
  // push_table reads them after the traceback.
  std::vector<std::vector<int>> &table;
  const Rapsel_profile *p0, *p1;
  // len is both the number of columns merged so far and the index of the next one to fill.
  int alphabet_size, len = 0;
  Path_writer(FILE *edit, std::vector<std::vector<int>> &t, const Rapsel_profile *a, const Rapsel_profile *b, int size)
      : table(t), p0(a), p1(b), alphabet_size(size) {
    start_edit_record(&runs, edit, a, b);
    // Each step of a path uses up a column of at least one profile, so a + b columns are the
    // longest possible result and the table need not grow during the traceback.
    reserve_table(table, a->col_count + b->col_count);
  }
  void column(char kind, int c0, int c1) {
    add_edit_column(&runs, kind);
    merge_column(table, len++, kind, p0, c0, p1, c1, alphabet_size);
  }
  // Current run, then the tails of both profiles as runs of their own.
  int finish(int p, int q) {
    // The tails go straight to the file, so the pending run has to be written first to keep the
    // runs in path order.
    flush_edit_run(&runs);
    // The tracebacks stop when one profile is used up, so at least one tail is empty and is
    // written as a run of 0. With 5 and 3 columns and a stop at p = 3, q = 3, this gives "I2" and
    // "D0".
    fprintf(runs.edit, "I%i\n", p0->col_count - p);
    for (; p < p0->col_count; p++) merge_column(table, len++, 'I', p0, p, p1, 0, alphabet_size);
    fprintf(runs.edit, "D%i\n", p1->col_count - q);
    for (; q < p1->col_count; q++) merge_column(table, len++, 'D', p0, 0, p1, q, alphabet_size);
    // read_edit_record takes this line as the end of the runs.
    fprintf(runs.edit, "*\n");
    return len;
  }
};

int matrix_entry(const Rapsel_param *param, int a, int b) { return rapsel_score(param, a, b); }

}  // namespace

Nw_param *fill_arguments_nw(int alphabet_size) {
  // Everything starts with a single column or cell and is enlarged by the merges themselves; only
  // the number of rows is fixed here.
  Nw_param *work = new Nw_param;
  work->matrix.shape(1, 1);
  work->table.assign(alphabet_size + 1, std::vector<int>(1));
  work->scores.assign(alphabet_size + 1, std::vector<double>(1));
  return work;
}

Gotoh_param *fill_arguments_gotoh(int alphabet_size) {
  Gotoh_param *work = new Gotoh_param;
  work->best.shape(1, 1);
  work->vertical.shape(1, 1);
  work->horizontal.shape(1, 1);
  work->table.assign(alphabet_size + 1, std::vector<int>(1));
  work->log1.assign(alphabet_size, std::vector<double>(1));
  work->log0.assign(alphabet_size, 0);
  return work;
}

void free_nw(Nw_param *work) { delete work; }
void free_gotoh(Gotoh_param *work) { delete work; }

// M[j][e] is the best score of aligning the columns from j on in profile 0 with those from e on in
// profile 1. Filling from the ends lets the traceback run forwards from (0, 0), so the edit runs
// come out in reading order.
int prf_nw(Rapsel_profile *p0, Rapsel_profile *p1, Nw_param *work, FILE *edit, Rapsel_param *param) {
  const int m = p0->col_count, n = p1->col_count, A = param->alphabet_size;
  const double gop = param->gop;
  auto &T = work->scores;
  for (auto &row : T)
    if ((int)row.size() < m + 1) row.resize(m + 1);
  // T[l][i] sums column i of profile 0 against letter l beforehand, so a cell of the matrix costs
  // one pass over the alphabet instead of a pass over all letter pairs. Row A holds the column's
  // residue count.
  for (int i = 0; i < m; i++) {
    T[A][i] = rapsel_column_residues(p0, i);
    for (int l = 0; l < A; l++) {
      double s = 0;
      for (int k = 0; k < A; k++) s += matrix_entry(param, k, l) * p0->count_weight * p0->counts[k][i];
      T[l][i] = s;
    }
  }
  Rapsel_matrix &M = work->matrix;
  M.shape(m + 1, n + 1);
  // Once one profile is used up, each column left in the other costs one gop, so end gaps cost as
  // much as inner ones. With n = 10, k = 7 and gop = -4 the cell is -12.
  for (int k = 0; k <= n; k++) M[m][k] = (n - k) * gop;
  for (int j = 0; j <= m; j++) M[j][n] = (m - j) * gop;
  std::vector<int> res1(n);
  for (int e = 0; e < n; e++) res1[e] = rapsel_column_residues(p1, e);
  for (int j = m - 1; j >= 0; j--) {
    for (int e = n - 1; e >= 0; e--) {
      double s = 0;
      for (int E = 0; E < A; E++)
        if (p1->counts[E][e]) s += p1->counts[E][e] * T[E][j];
      // Dividing by the number of residue pairs makes the score an average: two A against three A
      // sum to 6 times the A/A score (at weight 1) and give that score back. A column without
      // residues scores 0, which also avoids dividing by zero.
      const double residues = T[A][j] * res1[e];
      s = residues > 0 ? s / residues : 0;
      double best = s + M[j + 1][e + 1];
      if (gop + M[j + 1][e] > best) best = gop + M[j + 1][e];
      if (gop + M[j][e + 1] > best) best = gop + M[j][e + 1];
      M[j][e] = best;
    }
  }
  Path_writer path(edit, work->table, p0, p1, A);
  int p = 0, q = 0;
  while (p < m && q < n) {
    // Exact comparison of doubles works because the fill made the same sums from the same stored
    // cells. On a tie a gap wins over a match, and "I" over "D"; a cell that neither gap explains
    // came from the match.
    if (M[p][q] == gop + M[p + 1][q]) {
      path.column('I', p++, 0);
    } else if (M[p][q] == gop + M[p][q + 1]) {
      path.column('D', 0, q++);
    } else {
      path.column('M', p++, q++);
    }
  }
  return path.finish(p, q);
}

namespace {
// The full engines fill (m + 1) x (n + 1) doubles in each of their tables,
// beside rows as long as the two profiles: the merged columns (alphabet size
// + 1 rows of ints) and the column scores (nw: alphabet size + 1 rows of
// doubles along profile 0; gotoh: alphabet size rows along profile 1). The
// tables of earlier merges are given back before they grow.
void check_full_matrix_memory(Rapsel_profile **profiles, const Rapsel_param *param,
                              std::initializer_list<const Rapsel_matrix *> tables, double score_bytes) {
  // Sizes are kept as doubles because their product can exceed an int: 50000 by 50000 columns are
  // already 2.5e9 cells.
  const double m = profiles[0]->col_count, n = profiles[1]->col_count, A = param->alphabet_size;
  double need = (A + 1) * (m + n + 50) * sizeof(int) + score_bytes, held = 0;
  for (const Rapsel_matrix *table : tables) {
    need += (m + 1) * (n + 1) * sizeof(double);
    held += (double)table->cells.size() * sizeof(double);
  }
  check_merge_memory(profiles[0], profiles[1], need, held,
                     "this engine fills the whole matrix; the default engine (-m fast) keeps a band of it");
}
}  // namespace

int nw_dyn(Rapsel_profile **profiles, Rapsel_param *param, void *work, int, FILE *edit, FILE *profile_file,
           int parent) {
  Nw_param *nw = (Nw_param *)work;
  // The estimate has to come before prf_nw, which enlarges the tables.
  check_full_matrix_memory(profiles, param, {&nw->matrix},
                           (param->alphabet_size + 1.0) * (profiles[0]->col_count + 1.0) * sizeof(double));
  const int len = prf_nw(profiles[0], profiles[1], nw, edit, param);
  // The parent's member count is the sum of both children's; gotoh_column_score divides by it in
  // later merges.
  push_table(nw->table, len, profile_file, parent, profiles[0]->member_count + profiles[1]->member_count, param);
  return len;
}

namespace {

// Marks a state that cannot occur at a border. It is finite, so it can be added to and compared
// like a score, and it loses each maximum as long as real scores stay far above it.
const double GOTOH_NONE = -999999;

// The score of column i of profile 0 against column k of profile 1, from
// the logarithms of their counts (-1 marks a zero count).
double gotoh_column_score(const Rapsel_profile *p0, int i, int k, Gotoh_param *work, const Rapsel_param *param,
                          double log_rows) {
  // Sums score(a, b) * count0 * count1 / (members0 * members1). Unlike in prf_nw the divisor is
  // the member counts, not the residues, so gaps in a column lower its score: 2 of 4 members
  // against 3 of 3 weigh 6 / 12 = 0.5.
  const int A = param->alphabet_size;
  double s = 0;
  for (int a = 0; a < A; a++) {
    if (p0->counts[a][i] <= 0) continue;
    const double la = std::log((double)p0->counts[a][i]);
    for (int b = 0; b < A; b++) {
      // -1 cannot be mistaken for a real logarithm, since counts of 1 or more have logarithms of 0
      // or more.
      if (work->log1[b][k] == -1) continue;
      s += matrix_entry(param, a, b) * std::exp(la + work->log1[b][k] - log_rows);
    }
  }
  return s;
}

}  // namespace

int prf_gotoh(Rapsel_profile *p0, Rapsel_profile *p1, FILE *edit, Gotoh_param *work, Rapsel_param *param) {
  const int m = p0->col_count, n = p1->col_count, A = param->alphabet_size;
  const double gop = param->gop, gep = param->gep;
  // Profile 1's logarithms are needed again for every column of profile 0, so they are taken once
  // per merge.
  for (int b = 0; b < A; b++) {
    auto &row = work->log1[b];
    if ((int)row.size() < n) row.resize(n);
    for (int k = 0; k < n; k++) row[k] = p1->counts[b][k] > 0 ? std::log((double)p1->counts[b][k]) : -1;
  }
  // A member count below 1 is taken as 1, because the logarithm of 0 is minus infinity.
  const double log_rows =
      std::log((double)(p0->member_count > 0 ? p0->member_count : 1)) +
      std::log((double)(p1->member_count > 0 ? p1->member_count : 1));
  Rapsel_matrix &B = work->best, &V = work->vertical, &H = work->horizontal;
  B.shape(m + 1, n + 1);
  V.shape(m + 1, n + 1);
  H.shape(m + 1, n + 1);
  // With profile 0 used up, the rest of profile 1 is one gap: for n = 10, k = 7, gop = -8 and gep
  // = -1 the cell is -8 - 3 = -11. V is impossible here, as no column of profile 0 is left to set
  // against a gap.
  for (int k = n; k >= 0; k--) {
    B[m][k] = gop + (n - k) * gep;
    H[m][k] = B[m][k];
    V[m][k] = GOTOH_NONE;
  }
  // The loop above left gop in the corner. Nothing remains to be aligned there, so it must be 0,
  // or paths ending in a match would pay for a gap.
  B[m][n] = 0;
  H[m][n] = V[m][n] = GOTOH_NONE;
  for (int i = m - 1; i >= 0; i--) {
    B[i][n] = gop + (m - i) * gep;
    V[i][n] = B[i][n];
    H[i][n] = GOTOH_NONE;
    for (int k = n - 1; k >= 0; k--) {
      // V and H come before B, which takes their maximum. Opening adds gop and gep together, so a
      // gap of g columns costs gop + g * gep.
      V[i][k] = std::max(V[i + 1][k], gop + B[i + 1][k]) + gep;
      H[i][k] = std::max(H[i][k + 1], gop + B[i][k + 1]) + gep;
      double b = gotoh_column_score(p0, i, k, work, param, log_rows) + B[i + 1][k + 1];
      if (V[i][k] > b) b = V[i][k];
      if (H[i][k] > b) b = H[i][k];
      B[i][k] = b;
    }
  }
  Path_writer path(edit, work->table, p0, p1, A);
  int p = 0, q = 0;
  char state = 'M';
  if (m > 0 && n > 0) {
    if (B[0][0] == H[0][0])
      state = 'H';
    else if (B[0][0] == V[0][0])
      state = 'V';
  }
  while (p < m && q < n) {
    if (state == 'M') {
      const double s = gotoh_column_score(p0, p, q, work, param, log_rows);
      // The score is recomputed by the same function from the same input, so equality with the
      // fill is exact. If the match does not explain the cell, the state changes without using up
      // a column, and the same cell is looked at again.
      if (B[p][q] != s + B[p + 1][q + 1]) {
        if (B[p][q] == V[p][q]) {
          state = 'V';
          continue;
        }
        if (B[p][q] == H[p][q]) {
          state = 'H';
          continue;
        }
      }
      path.column('M', p++, q++);
    } else if (state == 'V') {
      path.column('I', p, 0);
      // The column belongs to the gap in either case. The test, made before p moves on, only tells
      // whether the gap continues in the next cell or was opened here from B; a tie continues it.
      if (V[p][q] != V[p + 1][q] + gep) state = 'M';
      p++;
    } else {
      path.column('D', 0, q);
      if (H[p][q] != H[p][q + 1] + gep) state = 'M';
      q++;
    }
  }
  return path.finish(p, q);
}

int gotoh_dyn(Rapsel_profile **profiles, Rapsel_param *param, void *work, int, FILE *edit, FILE *profile_file,
              int parent) {
  Gotoh_param *gotoh = (Gotoh_param *)work;
  // All three matrices count, both in what is needed and in what earlier merges still hold.
  check_full_matrix_memory(profiles, param, {&gotoh->best, &gotoh->vertical, &gotoh->horizontal},
                           (double)param->alphabet_size * profiles[1]->col_count * sizeof(double));
  const int len = prf_gotoh(profiles[0], profiles[1], edit, gotoh, param);
  push_table(gotoh->table, len, profile_file, parent, profiles[0]->member_count + profiles[1]->member_count,
             param);
  return len;
}
