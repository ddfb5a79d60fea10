/*
 * Judges an alignment by the structures of its rows: where two rows are aligned, distances inside
 * one structure should equal those between the matching residues of the other. analyse_pdb drives
 * the work in a fixed order. analyse_pdb_residues fills a table indexed by row, partner row and
 * residue, one of the two filters clears its worst entries, and score_row sums what is left into
 * report text and sequence scores. colour_residues then turns the same table into colour codes in
 * the result alignment. A cleared entry has a neighbour count of 0, which is how the later steps
 * know to pass over it.
 */
#include "structure/qarex_report.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "alnutil/aln_convert.h"
#include "structure/ca_trace.h"
#include "library/constraint_list.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "system/file_access.h"
#include "system/file_utils.h"
#include "base/memory.h"
#include "base/program_info.h"
#include "base/residues.h"
#include "records/sequence.h"
#include "base/sorting.h"

namespace {

// Lies outside the codes 0 to 9, which are stored as plain numbers and not as digit characters.
const char kNoColour = 127;

// The evaluation context of one alignment.
struct Rows {
  Alignment *A;
  Constraint_list *CL;
  int **pos = nullptr;  // residue numbers, <= 0 at gaps
  int width = 0;        // residue slots per row pair

  Rows(Alignment *a, Constraint_list *cl) : A(a), CL(cl) {
    // An alignment without rows still gets a small table, so the destructor has something to free
    // in either case.
    pos = A->nseq > 0 ? aln2pos_simple(A, A->nseq) : declare_int(1, 1);
    for (int s = 0; s < A->nseq; s++)
      for (int c = 0; c < A->len_aln; c++) width = std::max(width, pos[s][c]);
    // Covers both the highest residue number and the alignment length; tables sized width + 1 can
    // thus be indexed by residue number less 1.
    width = std::max(width, A->len_aln);
  }
  ~Rows() { free_int(pos, -1); }
  Rows(const Rows &) = delete;
  Rows &operator=(const Rows &) = delete;

  // The row's place in the alignment is not its place in the trace table: order[s][0] gives the
  // sequence index. Null also stands for an empty trace, so callers need only one test to leave a
  // row out.
  Ca_trace *trace(int s) const {
    if (!CL || !CL->ca_trace || !A->order) return nullptr;
    const int i = A->order[s][0];
    if (i < 0 || !CL->S || i >= CL->S->nseq) return nullptr;
    Ca_trace *T = CL->ca_trace[i];
    return T && T->len > 0 ? T : nullptr;
  }
  char res(int s, int c) const { return A->seq_al[s][c]; }
  bool lower(int s, int c) const { return islower((unsigned char)res(s, c)) != 0; }
  bool gap(int s, int c) const { return is_gap(res(s, c)); }
  // A residue that counts: upper case, with a residue number inside the trace.
  bool usable(int s, int c, const Ca_trace *T) const {
    return !lower(s, c) && pos[s][c] > 0 && pos[s][c] <= T->len;
  }
};

std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  // Text beyond 2047 characters is cut off.
  char buf[2048];
  vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  return buf;
}

// The report writes undefined values as -1, so a zero divisor gives that and not an infinity.
double ratio(double a, double b) { return b == 0 ? -1 : a / b; }

// The first trace that has parameters supplies them for the whole analysis.
Pdb_param *first_param(Alignment *A, Constraint_list *CL) {
  if (!CL || !CL->ca_trace || !CL->S) return nullptr;
  for (int i = 0; i < CL->S->nseq; i++)
    if (CL->ca_trace[i] && CL->ca_trace[i]->pdb_param) return CL->ca_trace[i]->pdb_param;
  (void)A;
  return nullptr;
}

// The count of 0 makes the entry read as not evaluated, and -1 is the same undefined value that
// analyse_pdb_residues stores for a residue without neighbours.
void clear_entry(float *e) {
  e[0] = e[1] = e[2] = e[3] = 0;
  e[4] = -1;
}

// ML: upper-case residues of each row; a pair's minimal length is the smaller.
std::vector<int> upper_counts(Alignment *A) {
  std::vector<int> n((size_t)A->nseq, 0);
  for (int s = 0; s < A->nseq; s++)
    for (int c = 0; c < A->len_aln; c++) {
      const char r = A->seq_al[s][c];
      n[(size_t)s] += !is_gap(r) && !islower((unsigned char)r);
    }
  return n;
}

// The two rows of a pairwise display in which facing residues that are
// both not upper case are pulled apart, '.' turned into '-'.
void unaligned_rows(const std::string &a, const std::string &b, std::string &x, std::string &y) {
  x.clear();
  y.clear();
  for (size_t c = 0; c < a.size() && c < b.size(); c++) {
    const char p = a[c] == '.' ? '-' : a[c], q = b[c] == '.' ? '-' : b[c];
    // For example, "aC" over "gC" becomes "a-C" over "-gC": the lower-case pair is split over two
    // columns, while the upper-case pair stays together.
    if (!is_gap(p) && !is_gap(q) && !isupper((unsigned char)p) && !isupper((unsigned char)q)) {
      x += p;
      y += '-';
      x += '-';
      y += q;
    } else {
      x += p;
      y += q;
    }
  }
}

// Calls visit(s1, T1, s2, T2) for every ordered pair of different rows that
// both have a trace.
template <class Visit>
void traced_pairs(const Rows &R, int n, Visit visit) {
  // Both orders of a pair are visited, because table[s1][s2] is indexed by the residues of s1 and
  // table[s2][s1] by those of s2.
  for (int s1 = 0; s1 < n; s1++) {
    Ca_trace *T1 = R.trace(s1);
    for (int s2 = 0; T1 && s2 < n; s2++) {
      Ca_trace *T2 = R.trace(s2);
      if (s2 == s1 || !T2) continue;
      visit(s1, T1, s2, T2);
    }
  }
}

// The columns where both rows have a usable residue (with positive_only, and
// a positive first value) as (residue of s1, scale x its fifth value) rows
// of list; returns how many.
int scored_columns(const Rows &R, float ****table, int s1, const Ca_trace *T1, int s2, const Ca_trace *T2,
                   float scale, bool positive_only, int **list) {
  int size = 0;
  for (int c = 0; c < R.A->len_aln; c++) {
    // At most one row is added per column, so list needs room for len_aln rows.
    if (!R.usable(s1, c, T1) || !R.usable(s2, c, T2)) continue;
    const int r = R.pos[s1][c] - 1;
    if (positive_only && table[s1][s2][r][0] <= 0) continue;
    list[size][0] = r;
    // Scaling keeps decimals that the integer sort key would lose: 1.25 becomes 125 with a scale
    // of 100 and 125000 with 100000.
    list[size][1] = (int)(scale * table[s1][s2][r][4]);
    size++;
  }
  return size;
}

void print_filter_line(bool remove, int s1, int s2, int column, int score) {
  fprintf(stdout, remove ? "\nRQAREX QUANTILE REMOVE S1: %3d S2: %3d COL: %3d SCORE*100: %d"
                         : "\nRQAREX QUANTILE KEEP   S1: %3d S2: %3d COL: %3d SCORE*100: %d",
          s1, s2, column, score);
}

}  // namespace

// For each aligned residue pair, compares its distances to other aligned columns in the two
// structures. Of an entry's values, 0 is the number of neighbours, 1 the sum of the differences, 2
// how many lie below md_threshold, 3 the sum of their squares and 4 their root mean square, or -1
// without neighbours. The caller frees the table with free_arrayN.
float ****analyse_pdb_residues(Alignment *A, Constraint_list *CL, Pdb_param *param) {
  Rows R(A, CL);
  const int n = A->nseq;
  float ****table =
      static_cast<float ****>(declare_arrayN(4, sizeof(float), std::max(n, 1), std::max(n, 1), R.width + 1, 6));
  for (int s = 0; s < n; s++) {
    Ca_trace *T = R.trace(s);
    // The distances are kept on the trace, so a trace that already has them is not measured again.
    if (T && !T->ca_dist) T->ca_dist = trace2ca_distances(T, 0);
  }
  const float maxd = param->maximum_distance;
  // With a local mode other than these two no column counts as a neighbour, and the entries
  // visited end as undefined.
  const bool sphere = !strcmp(param->local_mode, "sphere"), window = !strcmp(param->local_mode, "window");
  const int nex = param->n_excluded_nb;
  for (int s1 = 0; s1 < n; s1++) {
    Ca_trace *T1 = R.trace(s1);
    if (!T1) continue;
    for (int k = 0; k < A->len_aln; k++) {
      for (int s2 = 0; s2 < n; s2++) {
        Ca_trace *T2 = R.trace(s2);
        if (s2 == s1 || !T2 || !R.usable(s1, k, T1) || !R.usable(s2, k, T2)) continue;
        const int p1 = R.pos[s1][k], p2 = R.pos[s2][k];
        // Each pair is calculated in both directions but printed in one.
        const bool show = param->print_rqarex && s1 < s2;
        std::string d1_row, d2_row;
        if (show) {
          fprintf(stdout, "RQAREX S1: %s S2: %s POS %d %d %c %d %c ", A->name[s1], A->name[s2], k + 1, p1,
                  R.res(s1, k), p2, R.res(s2, k));
          d1_row = A->seq_al[s1];
          d2_row = A->seq_al[s2];
          // The printed rows start in lower case; only column k and the columns used as neighbours
          // are raised again, and unaligned_rows later relies on this to pull the others apart.
          for (char &c : d1_row) c = (char)tolower((unsigned char)c);
          for (char &c : d2_row) c = (char)tolower((unsigned char)c);
          d1_row[(size_t)k] = (char)toupper((unsigned char)d1_row[(size_t)k]);
          d2_row[(size_t)k] = (char)toupper((unsigned char)d2_row[(size_t)k]);
        }
        float *e = table[s1][s2][p1 - 1];
        for (int L = 0; L < A->len_aln; L++) {
          if (!R.usable(s1, L, T1) || !R.usable(s2, L, T2)) continue;
          const int q1 = R.pos[s1][L], q2 = R.pos[s2][L];
          // Residues close along the chain are left out if they are close in either row: with nex
          // = 1 and p1 = 10, q1 of 9, 10 and 11 are skipped. From nex = 0 up this also drops the
          // column itself.
          if (abs(q1 - p1) <= nex || abs(q2 - p2) <= nex) continue;
          const float d1 = T1->ca_dist[p1 - 1][q1 - 1], d2 = T2->ca_dist[p2 - 1][q2 - 1];
          if (d1 == UNDEFINED_DISTANCE || d2 == UNDEFINED_DISTANCE) continue;
          // maximum_distance has two meanings: in sphere mode it limits the distance in space, in
          // window mode the number of residues along the chain. Both rows must meet the limit.
          const bool nb = (sphere && d1 < maxd && d2 < maxd) ||
                          (window && abs(q1 - p1) < maxd && abs(q2 - p2) < maxd);
          if (!nb) continue;
          if (show) {
            fprintf(stdout, "NB %d %d %c %d %c ", L, q1, R.res(s1, L), q2, R.res(s2, L));
            d1_row[(size_t)L] = (char)toupper((unsigned char)d1_row[(size_t)L]);
            d2_row[(size_t)L] = (char)toupper((unsigned char)d2_row[(size_t)L]);
          }
          // With differences of 1 and 7 and a threshold of 2, the entry holds a count of 2, a sum
          // of 8, one value below the threshold and squares of 50, which gives sqrt(50 / 2) = 5.
          const float delta = fabsf(d1 - d2);
          e[0] += 1;
          e[1] += delta;
          e[3] += delta * delta;
          if (delta < param->md_threshold) e[2] += 1;
        }
        e[4] = e[0] > 0 ? sqrtf(e[3] / e[0]) : -1;
        if (show) {
          if (e[0] > 0) {
            fprintf(stdout, " QAREX: %.2f ", e[4]);
            std::string x, y;
            unaligned_rows(d1_row, d2_row, x, y);
            fprintf(stdout, "SEQ1: %s %s SEQ2: %s %s\n", A->name[s1], x.c_str(), A->name[s2], y.c_str());
          } else {
            fprintf(stdout, "QAREX: UNDEFINED\n");
          }
        }
      }
    }
  }
  return table;
}

// Clears, for each ordered pair, the columns ranked first by iRMSD, up to the cut that
// quantile_rank derives from filter. The table is changed in place and returned.
float ****quantile_qarex_filtration(Alignment *A, float ****table, Constraint_list *CL, Pdb_param *param, FILE *) {
  Rows R(A, CL);
  const int n = A->nseq;
  int **list = declare_int(std::max(A->len_aln, 1), 2);
  traced_pairs(R, n, [&](int s1, Ca_trace *T1, int s2, Ca_trace *T2) {
    // Columns without neighbours are listed too; their -1 becomes -100, which the test for a
    // positive score keeps out of the printed lines.
    const int size = scored_columns(R, table, s1, T1, s2, T2, 100, false, list);
    if (size == 0) return;
    sort_int_inv(list, 2, 1, 0, size - 1);
    const int cut = quantile_rank(list, 1, size, param->filter);
    for (int i = 0; i < size; i++) {
      if (param->print_rqarex && list[i][1] > 0) print_filter_line(i < cut, s1, s2, list[i][0], list[i][1]);
      if (i < cut) clear_entry(table[s1][s2][list[i][0]]);
    }
  });
  free_int(list, -1);
  return table;
}

// Looks, for each ordered pair, for the number of high-iRMSD columns whose removal gives the
// lowest NiRMSD. Only columns with neighbours are listed, so undefined values do not enter the
// sums. The table is changed in place and returned.
float ****irmsdmin_qarex_filtration(Alignment *A, float ****table, Constraint_list *CL, Pdb_param *param, FILE *) {
  Rows R(A, CL);
  const int n = A->nseq;
  const std::vector<int> upper = upper_counts(A);
  int **list = declare_int(std::max(A->len_aln, 1), 2);
  traced_pairs(R, n, [&](int s1, Ca_trace *T1, int s2, Ca_trace *T2) {
    const double ml = std::min(upper[(size_t)s1], upper[(size_t)s2]);
    const int k = scored_columns(R, table, s1, T1, s2, T2, 100000, true, list);
    if (k == 0) return;
    sort_int_inv(list, 2, 1, 0, k - 1);
    double S = 0;
    for (int i = 0; i < k; i++) S += list[i][1];
    // NiRMSD is the iRMSD sum times the minimal length over the squared column count. The length
    // is the same for every cut, so it is left out here and multiplied in only when the graph line
    // is printed.
    double G = S / ((double)k * k);
    // turning point: the last removal count before the mean rises again
    int e = 0;
    bool below = false;
    double removed = 0;
    // Each step h leaves out the columns 0 to h. For the values 8, 2, 1 and 1, G is 12 / 16 =
    // 0.75; P is 4 / 9 = 0.44, then 2 / 4 = 0.5, then 1 / 1 = 1, which is no longer below G, so
    // the loop stops with e = 1. The loop condition keeps at least one column, so the divisor is
    // never 0.
    for (int h = 0; k - 1 - h > 0; h++) {
      removed += list[h][1];
      const double P = (S - removed) / ((double)(k - 1 - h) * (k - 1 - h));
      if (below && P >= G) break;
      if (P < G) below = true;
      e = h;
    }
    // best cut
    int b = 0;
    removed = 0;
    for (int h = 0; h <= e - 2; h++) {
      removed += list[h][1];
      const double Q = (S - removed) / ((double)(k - 1 - h) * (k - 1 - h));
      // G is lowered with each better cut, so b holds the cut with the lowest mean seen so far.
      if (Q < G) {
        G = Q;
        b = h;
        if (param->nirmsd_graph)
          fprintf(stdout, "\n_NIRMSD_GRAPH %s %s POS: %4d Removed: %4d NiRMSD: %.2f", A->name[s1], A->name[s2],
                  list[h][0], h, Q / 100000 * ml);
      }
    }
    if (param->print_rqarex)
      for (int i = 0; i < k; i++)
        if (list[i][1] > 0) print_filter_line(i <= b, s1, s2, list[i][0], list[i][1]);
    fprintf(stdout,
            "\n# MINIMISATION FILTER ON: NiRMSD minimsation resulted in the removal of %d [out of %d] Columns On "
            "the alignment %s Vs %s\n",
            b, k, A->name[s1], A->name[s2]);
    for (int i = 0; i <= b && i < k; i++) clear_entry(table[s1][s2][list[i][0]]);
  });
  free_int(list, -1);
  return table;
}

namespace {

// The scored table of one alignment and what the report reads with it.
struct Qarex_scoring {
  Alignment *A;
  const Rows &R;
  float ****table;
  Pdb_param *param;
  // Counted before any pair is scored, so the recasing in count_pair_columns does not change the
  // minimal lengths.
  std::vector<int> upper;  // upper-case residues of each row
  bool qarex, irmsd;       // the colour mode
};

// The report's three sections and its graph, and the whole alignment's sums.
struct Qarex_text {
  std::string pairwise, average, total, graph;
  double TEv = 0, TOk = 0, TiR = 0, TML = 0;
};

struct Pair_counts {
  double Ev = 0, Ok = 0, iR = 0;  // columns evaluated, of them correct, summed iRMSD
};

// The columns of rows k and a: counted, recased under "-filter_aln", and
// added to the iRMSD graph.
Pair_counts count_pair_columns(const Qarex_scoring &q, int k, int a, std::string &graph) {
  Alignment *A = q.A;
  const Rows &R = q.R;
  const Pdb_param *param = q.param;
  Pair_counts p;
  for (int c = 0; c < A->len_aln; c++) {
    const bool gap = R.gap(k, c) || R.gap(a, c);
    const int r = R.pos[k][c] - 1;
    // Null for a gap in either row or a residue number outside the table, so one test of e covers
    // these cases below.
    const float *e = !gap && r >= 0 && r <= R.width ? q.table[k][a][r] : nullptr;
    const bool evaluated = e && e[0] > 0;
    if (param->filter_aln) {
      const bool off = gap || !evaluated;
      for (int row : {k, a}) {
        // This writes into the alignment itself, and the graph lines below print the residues in
        // their new case.
        char &ch = A->seq_al[row][c];
        ch = (char)(off ? tolower((unsigned char)ch) : toupper((unsigned char)ch));
      }
    }
    if (param->irmsd_graph && !evaluated)
      graph += format("\n_IRMSD_GRAPH %10s %10s ALN: %c%c iRMSD: -1.00", A->name[k], A->name[a], R.res(k, c),
                      R.res(a, c));
    if (gap || !evaluated) continue;
    if (param->irmsd_graph)
      graph += format("\nIRMSD_GRAPH %10s %10s ALN: %c%c iRMSD: %.2f", A->name[k], A->name[a], R.res(k, c),
                      R.res(a, c), e[4]);
    p.Ev += 1;
    p.iR += e[4];
    // A column is correct when the share of its neighbours below md_threshold exceeds the limit: 3
    // of 4 give 75, which passes a limit of 70 but not one of 75.
    if (100 * e[2] / e[0] > param->similarity_threshold) p.Ok += 1;
  }
  return p;
}

// With 50 evaluated columns, an iRMSD sum of 100 and a minimal length of 80, the pair is 62.5 %
// evaluated, its iRMSD is 100 / 50 = 2 and its NiRMSD 100 * 80 / 2500 = 3.2. The fewer columns are
// evaluated, the more NiRMSD exceeds iRMSD.
void add_pair_lines(std::string &text, const char *nk, const char *na, const Pair_counts &p, double Y) {
  const double Ev = p.Ev, Ok = p.Ok, iR = p.iR;
  text += format("\n\n#PAIRWISE: %s Vs %s", nk, na);
  text += format("\n\tPAIRWISE EVALUATED: %6.2f %%    [%s Vs %s] ", Y ? 100 * Ev / Y : -1, nk, na);
  text += format("\n\tPAIRWISE QAREX:      %6.2f %%    [%s Vs %s] ", Ev ? 100 * Ok / Ev : -1, nk, na);
  text += format("\n\tPAIRWISE iRMSD:     %6.2f Angs [%s Vs %s]", ratio(iR, Ev), nk, na);
  text += format("\n\tPAIRWISE NiRMSD:    %6.2f Angs [%s Vs %s] [%d pos]", ratio(iR * Y, Ev * Ev), nk, na,
                 (int)Ev);
  text += format("\n\tRQAREX PAIRS PAIRWISE N_NONEMPTY_PAIRS %d N_MAXIMUM_PAIRS %d", (int)Ev, (int)Y);
}

// Row k against every other row with a trace: the pair lines (each pair
// once), the row's average lines and its sequence score.
void score_row(const Qarex_scoring &q, int k, Alignment *EA, Qarex_text &t) {
  Alignment *A = q.A;
  const int n = A->nseq;
  double Evk = 0, Okk = 0, iRk = 0, MLk = 0;
  for (int a = 0; a < n; a++) {
    // The caller has checked that row k has a trace; here the partner is checked.
    if (a == k || !q.R.trace(a)) continue;
    const Pair_counts p = count_pair_columns(q, k, a, t.graph);
    const double Y = std::min(q.upper[(size_t)k], q.upper[(size_t)a]);
    // Only the lower half of the pairs enters the pairwise section and the totals, so that no pair
    // counts twice; the row's own average takes all its partners.
    if (a < k) {
      add_pair_lines(t.pairwise, A->name[k], A->name[a], p, Y);
      t.TEv += p.Ev;
      t.TOk += p.Ok;
      t.TiR += p.iR;
      t.TML += Y;
    }
    Evk += p.Ev;
    Okk += p.Ok;
    iRk += p.iR;
    MLk += Y;
  }
  const char *nk = A->name[k];
  t.average += format("\n\n#AVERAGE For Sequence %s", nk);
  t.average += format("\n\tAVERAGE  EVALUATED: %6.2f %%    [%s]", MLk ? 100 * Evk / MLk : -1, nk);
  t.average += format("\n\tAVERAGE  QAREX:      %6.2f %%    [%s]", Evk ? 100 * Okk / Evk : -1, nk);
  t.average += format("\n\tAVERAGE  iRMSD:     %6.2f Angs [%s]", ratio(iRk, Evk), nk);
  t.average += format("\n\tAVERAGE  NiRMS:     %6.2f Angs [%s]", ratio(iRk * MLk, Evk * Evk), nk);
  if (q.qarex && EA->score_seq) EA->score_seq[k] = Evk ? (int)(100 * Okk / Evk) : -1;
  if (q.param->print_rqarex)
    t.average += format("\n\tRQAREX PAIRS AVERAGE N_NONEMPTY_PAIRS %d N_MAXIMUM_PAIRS %d", (int)Evk, (int)MLk);
  // Stored as ten times the NiRMSD to keep one decimal in an integer: 3.2 becomes 32, and -1 means
  // that nothing was evaluated.
  if (q.irmsd && EA->score_seq) EA->score_seq[k] = Evk ? (int)(10 * iRk * MLk / (Evk * Evk)) : -1;
}

// The totals pool the sums of all pairs and do not average the pair results, so pairs with many
// evaluated columns weigh more.
void add_total_lines(const Qarex_scoring &q, Qarex_text &t) {
  const double TEv = t.TEv, TOk = t.TOk, TiR = t.TiR, TML = t.TML;
  t.total += "\n\n#TOTAL for the Full MSA";
  t.total += format("\n\tTOTAL     EVALUATED: %6.2f %%  ", TML ? TEv * 100 / TML : -1);
  t.total += format("\n\tTOTAL     QAREX:      %6.2f %%  ", TEv ? TOk * 100 / TEv : -1);
  t.total += format("\n\tTOTAL     iRMSD:     %6.2f Angs", ratio(TiR, TEv));
  t.total += format("\n\tTOTAL     NiRMSD:    %6.2f Angs", ratio(TiR * TML, TEv * TEv));
  if (q.param->print_rqarex)
    t.total += format("\n\tRQAREX PAIRS TOTAL N_NONEMPTY_PAIRS: %d N_MAXIMUM_PAIRS %d", (int)TEv, (int)TML);
}

// The colour code of every residue (0..9, kNoColour where none) in the
// rows of EA, grown to hold them and a colourless last row; the header
// names the colour scale.
Alignment *colour_residues(const Qarex_scoring &q, Alignment *EA) {
  Alignment *A = q.A;
  const Rows &R = q.R;
  const int n = A->nseq;
  // Undefined entries hold -1 and cannot become the maximum.
  float top = 0;
  for (int j = 0; j < n; j++)
    for (int d = 0; d < n; d++)
      for (int r = 0; r <= R.width; r++)
        if (q.table[j][d][r][4] > top) top = q.table[j][d][r][4];
  // An eighth of the largest iRMSD per colour step: a mean of 0 gets code 9 and a mean equal to
  // the maximum gets 9 - 8 = 1. With a maximum of 4 the step is 0.5, and a mean of 1 gets 9 - 2 =
  // 7.
  const double step = top * 0.125;
  EA = realloc_aln2(EA, std::max(EA->max_n_seq, n + 1), std::max(A->len_aln, EA->len_aln) + 1);
  for (int j = 0; j < n; j++) {
    Ca_trace *Tj = R.trace(j);
    for (int c = 0; c < A->len_aln; c++) {
      char code = kNoColour;
      if (Tj && !R.gap(j, c)) {
        double Sq = 0, Si = 0;
        int Nq = 0, Ni = 0;
        const int r = R.pos[j][c] - 1;
        for (int d = 0; r >= 0 && d < n; d++) {
          if (d == j) continue;
          const float *e = q.table[j][d][r];
          if (e[0] <= 0) continue;
          Sq += 100 * e[2] / e[0];
          Nq++;
          if (e[4] >= 0) {
            Si += e[4];
            Ni++;
          }
        }
        // The mean percentage over the partners is divided by 10, so 75 gives 7; 100 would give 10
        // and is held at 9.
        if (q.qarex) code = Nq ? (char)std::min(9, (int)(Sq / (10 * Nq))) : kNoColour;
        else if (q.irmsd) code = Ni ? (char)(step > 0 ? 9 - (int)(Si / (Ni * step)) : 9) : kNoColour;
        else code = 0;
      }
      EA->seq_al[j][c] = code;
    }
  }
  // The extra row after the last sequence, for which the alignment was grown to n + 1 rows.
  for (int c = 0; c < A->len_aln; c++) EA->seq_al[n][c] = kNoColour;
  vfree(EA->header_comment);
  // The old comment is replaced by a fixed buffer of 400 bytes, the size that the snprintf calls
  // below must keep to.
  EA->header_comment = static_cast<char *>(vcalloc(400, 1));
  if (q.qarex)
    snprintf(EA->header_comment, 400,
             "# QAREX Evaluation: Color Range Blue-[0 %% -- 100 %%]-Red\n# Sequence Score: QAREX\n"
             "# Local Score: QAREX\n\n");
  else if (q.irmsd)
    snprintf(EA->header_comment, 400,
             "\n# iRMSD Evaluation:\n# Sequence score: NiRMSD (Angstrom*10)\n# Local Score: iRMSD, "
             "Blue-[%.2f Ang. -- 0.00 Ang.]-Red \n",
             top);
  return EA;
}

void write_report_legend(FILE *out, const Pdb_param *param) {
  fprintf(out, "\n\n# EVALUATED: Fraction of Pairwise Columns Evaluated\n");
  fprintf(out, "# QAREX:      Fraction of Correct Columns according to QAREX\n");
  fprintf(out, "# iRMDS:     Average iRMSD over all evaluated columns\n");
  fprintf(out, "# NiRMDS:    iRMSD*MIN(L1,L2)/Number Evaluated Columns\n");
  fprintf(out, "# Main Parameter: -maximum_distance %.2f Angstrom\n", param->maximum_distance);
  fprintf(out, "# Undefined values are set to -1 and indicate LOW Alignment Quality\n");
  print_program_information(out, nullptr);
  fprintf(out, "\n");
}

}  // namespace

// Callers must go on with the returned alignment, since EA is replaced by the result of
// realloc_aln2. Without an alignment, a result alignment or any trace parameters it returns null
// before the report is opened.
Alignment *analyse_pdb(Alignment *A, Alignment *EA, const char *report) {
  Constraint_list *CL = A ? A->CL : nullptr;
  Pdb_param *param = first_param(A, CL);
  if (!A || !EA || !param) return nullptr;
  FILE *out = vfopen(report, "w");
  fprintf(out, "\nQAREX_RESULT_FORMAT_02\n");
  float ****table = analyse_pdb_residues(A, CL, param);
  // Filtering has to precede scoring, because the scores, the report and the colours all read the
  // filtered table. A filter value of 0 or more selects the quantile, a negative one the
  // minimisation.
  if (param->filter >= 0) quantile_qarex_filtration(A, table, CL, param, out);
  else irmsdmin_qarex_filtration(A, table, CL, param, out);

  // score_row yields pair, average and graph lines together, so they are gathered here and written
  // section by section at the end.
  Qarex_text t;
  {
    Rows R(A, CL);
    const Qarex_scoring q{A, R, table, param, upper_counts(A), !strcmp(param->color_mode, "qarex"),
                          !strcmp(param->color_mode, "irmsd")};
    for (int k = 0; k < A->nseq; k++)
      if (R.trace(k)) score_row(q, k, EA, t);
    add_total_lines(q, t);
    if (q.qarex || q.irmsd) {
      int W = -1;
      // The overall score follows the colour mode: a percentage of correct columns for qarex, ten
      // times the NiRMSD for irmsd, and -1 when no column was evaluated.
      if (t.TEv) W = q.qarex ? (int)(t.TOk * 100 / t.TEv) : (int)(t.TiR * t.TML / (t.TEv * t.TEv) * 10);
      A->score = A->score_aln = EA->score = EA->score_aln = W;
    }
    EA = colour_residues(q, EA);
  }
  // Only now is the table free to go: colour_residues was its last reader, and the report below is
  // written from text alone.
  free_arrayN(table, 4);

  fputs(t.pairwise.c_str(), out);
  fputs(t.average.c_str(), out);
  fputs(t.total.c_str(), out);
  fputs(t.graph.c_str(), out);
  write_report_legend(out, param);
  vfclose(out);
  return EA;
}
