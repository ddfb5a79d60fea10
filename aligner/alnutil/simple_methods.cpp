/*
 * Aligns two strings with affine gap costs in full score tables, then traces the best path back
 * into two gapped rows. One caller wraps these rows in a new alignment record, another turns them
 * into a percentage. The activity correlation aligns nothing and shares only the substitution
 * look-up: it scores the rows as they stand and compares these scores with the overlap of the
 * activity rows.
 */
#include "alnutil/simple_methods.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "alnutil/alnutil_text.h"
#include "formats/alphabet/matrices.h"
#include "runtime/alignment.h"
#include "runtime/arrays.h"
#include "runtime/memory.h"
#include "runtime/residues.h"
#include "runtime/sequence.h"
#include "runtime/text_case.h"

namespace {

// A quarter of INT_MIN leaves room to add gap costs to an unreachable cell without wrapping round
// to a large positive score.
const int kMinusInf = INT_MIN / 4;

// Rows and columns are indexed by letter, A being 0, whatever the case. One width bounds both
// indexes, so the matrix needs at least as many rows as columns. Other characters, or a null
// matrix, score 0.
int cell_score(int **M, long width, char a, char b) {
  if (!M || !isalpha((unsigned char)a) || !isalpha((unsigned char)b)) return 0;
  int x = toupper((unsigned char)a) - 'A', y = toupper((unsigned char)b) - 'A';
  if (x < 0 || y < 0 || x >= width || y >= width) return 0;
  return M[x][y];
}

// Gotoh global alignment; with free_end_open the end gaps cost no opening.
// Returns the two gapped rows and the score.
int gotoh(const std::string &a, const std::string &b, int **M, int gop, int gep, bool free_end_open,
          std::string &ra, std::string &rb) {
  size_t n = a.size(), m = b.size();
  long width = M && M[0] ? read_array_size(M[0], sizeof(int)) : 0;
  // H holds the best score at a cell, E the best that ends in a gap in a, F the best that ends in
  // a gap in b. All cells are kept, so memory grows with the product of the lengths.
  std::vector<int> H((n + 1) * (m + 1)), E((n + 1) * (m + 1)), F((n + 1) * (m + 1));
  std::vector<unsigned char> tb((n + 1) * (m + 1));  // bits 0-1: H source; 2: E extends; 3: F extends
  auto at = [m](size_t i, size_t j) { return i * (m + 1) + j; };
  int end_open = free_end_open ? 0 : gop;
  H[0] = 0;
  E[0] = F[0] = kMinusInf;
  for (size_t j = 1; j <= m; j++) {
    H[at(0, j)] = E[at(0, j)] = end_open + (int)j * gep;
    F[at(0, j)] = kMinusInf;
    tb[at(0, j)] = 1 | (j > 1 ? 4 : 0);
  }
  for (size_t i = 1; i <= n; i++) {
    H[at(i, 0)] = F[at(i, 0)] = end_open + (int)i * gep;
    E[at(i, 0)] = kMinusInf;
    tb[at(i, 0)] = 2 | (i > 1 ? 8 : 0);
    for (size_t j = 1; j <= m; j++) {
      unsigned char t = 0;
      // In the last row a is used up, and in the last column b is, so a gap there is an end gap.
      // With gop -10 and gep -1, three gap places cost -13 inside but -3 at a free end.
      int open_e = i == n ? end_open : gop, open_f = j == m ? end_open : gop;
      int e_ext = E[at(i, j - 1)] + gep, e_open = H[at(i, j - 1)] + open_e + gep;
      int e = e_ext > e_open ? (t |= 4, e_ext) : e_open;
      int f_ext = F[at(i - 1, j)] + gep, f_open = H[at(i - 1, j)] + open_f + gep;
      int f = f_ext > f_open ? (t |= 8, f_ext) : f_open;
      int d = H[at(i - 1, j - 1)] + cell_score(M, width, a[i - 1], b[j - 1]);
      int h = d;
      // The strict comparisons make a tie go to the residue pair first, then to the gap in a.
      if (e > h) h = e, t = (unsigned char)((t & ~3) | 1);
      if (f > h) h = f, t = (unsigned char)((t & ~3) | 2);
      H[at(i, j)] = h;
      E[at(i, j)] = e;
      F[at(i, j)] = f;
      tb[at(i, j)] = t;
    }
  }
  ra.clear();
  rb.clear();
  size_t i = n, j = m;
  int state = tb[at(i, j)] & 3;
  while (i > 0 || j > 0) {
    unsigned char t = tb[at(i, j)];
    if (i == 0) state = 1;
    if (j == 0) state = 2;
    if (state == 0) {
      ra += a[i - 1];
      rb += b[j - 1];
      i--, j--;
      state = tb[at(i, j)] & 3;
    } else if (state == 1) {
      ra += '-';
      rb += b[j - 1];
      // The extension bit belongs to the cell being left, so it is read before the step. If the
      // gap was opened here, the H source of the cell reached decides what follows.
      bool ext = t & 4;
      j--;
      state = ext ? 1 : tb[at(i, j)] & 3;
    } else {
      ra += a[i - 1];
      rb += '-';
      bool ext = t & 8;
      i--;
      state = ext ? 2 : tb[at(i, j)] & 3;
    }
  }
  std::reverse(ra.begin(), ra.end());
  std::reverse(rb.begin(), rb.end());
  return H[at(n, m)];
}

}  // namespace

Alignment *align_two_sequences(const char *s1, const char *s2, const char *matrix, int gap_open,
                               int gap_extension, const char *) {
  std::string a = s1 ? s1 : "", b = s2 ? s2 : "";
  int **M = read_matrice(matrix);
  std::string ra, rb;
  int score = gotoh(a, b, M, gap_open, gap_extension, false, ra, rb);
  if (M) free_int(M, -1);
  int l = (int)std::max(a.size(), b.size());
  Sequence *S = declare_sequence(l, l, 2);
  alnutil::copy_text(S->name[0], "A");
  alnutil::copy_text(S->name[1], "B");
  strcpy(S->seq[0], a.c_str());
  strcpy(S->seq[1], b.c_str());
  S->len[0] = (int)a.size();
  S->len[1] = (int)b.size();
  Alignment *A = declare_aln(S);
  // A global alignment can have more columns than the longer string, for which the set was sized,
  // so the rows are grown to the real width.
  A = realloc_alignment2(A, 2, (int)ra.size() + 1);
  alnutil::set_row(A, 0, ra.c_str());
  alnutil::set_row(A, 1, rb.c_str());
  A->len[0] = S->len[0];
  A->len[1] = S->len[1];
  A->nseq = 2;
  A->len_aln = (int)ra.size();
  A->score = A->score_aln = score;
  return A;
}

int idscore_pairseq(char *s1, char *s2, int gop, int gep, int **matrix, const char *mode) {
  if (!s1 || !s2) return 0;
  // Identities are counted below by comparing characters directly, so both strings must share one
  // case.
  lower_string(s1);
  lower_string(s2);
  std::string ra, rb;
  gotoh(s1, s2, matrix, gop, gep, true, ra, rb);
  int id = 0, pairs = 0;
  for (size_t k = 0; k < ra.size(); k++) {
    if (ra[k] == '-' || rb[k] == '-') continue;
    pairs++;
    id += ra[k] == rb[k];
  }
  int l1 = (int)strlen(s1), l2 = (int)strlen(s2);
  std::string m = mode ? mode : "";
  // For lengths 10 and 8 with 7 pairs, 6 of them equal, sim2 gives 75, sim3 60, cov 70 and any
  // other mode 85, as the division drops the fraction.
  int den, num = id;
  if (m.find("sim2") != std::string::npos)
    den = std::min(l1, l2);
  else if (m.find("sim3") != std::string::npos)
    den = std::max(l1, l2);
  else if (m.find("cov") != std::string::npos)
    num = pairs, den = std::max(l1, l2);
  else
    den = pairs;
  return den ? num * 100 / den : 0;
}

double sar_aln2r(Alignment *A, Alignment *SAR, int *flags, int) {
  if (!A || !SAR) return 0;
  // Read on the first call that gets here and kept for later ones.
  static int **M = read_matrice("blosum62mt");
  long width = M && M[0] ? read_array_size(M[0], sizeof(int)) : 0;
  std::vector<double> x, y;
  for (int i = 0; i < A->nseq; i++)
    for (int j = i + 1; j < A->nseq; j++) {
      double sum = 0, self_i = 0, self_j = 0;
      for (int c = 0; c < A->len_aln; c++) {
        if (flags && !flags[c]) continue;
        char a = A->seq_al[i][c], b = A->seq_al[j][c];
        if (is_gap(a) || is_gap(b)) return 0;
        sum += cell_score(M, width, a, b);
        self_i += cell_score(M, width, a, a);
        self_j += cell_score(M, width, b, b);
      }
      double larger = std::max(self_i, self_j);
      // Dividing by the larger self score puts identical rows at 100 when that score is positive.
      x.push_back(larger ? sum * 100 / larger : 0);
      int both = 0, any = 0;
      if (i < SAR->nseq && j < SAR->nseq) {
        const char *p = SAR->seq_al[i], *q = SAR->seq_al[j];
        for (size_t c = 0; p[c] && q[c]; c++) {
          // O and gaps count as inactive. Rows IOI and IIO share one active place out of three,
          // which gives 33.3.
          bool mp = p[c] != 'O' && !is_gap(p[c]), mq = q[c] != 'O' && !is_gap(q[c]);
          both += mp && mq;
          any += mp || mq;
        }
      }
      y.push_back(any ? 100.0 * both / any : 0);
    }
  size_t n = x.size();
  // A correlation needs two pairs, hence at least three rows.
  if (n < 2) return 0;
  double mx = 0, my = 0;
  for (size_t k = 0; k < n; k++) mx += x[k], my += y[k];
  mx /= n, my /= n;
  double sxy = 0, sxx = 0, syy = 0;
  for (size_t k = 0; k < n; k++) {
    sxy += (x[k] - mx) * (y[k] - my);
    sxx += (x[k] - mx) * (x[k] - mx);
    syy += (y[k] - my) * (y[k] - my);
  }
  // When either similarity is the same for all pairs its spread is 0, and the result is 0 instead
  // of a division by zero.
  return sxx > 0 && syy > 0 ? sxy / std::sqrt(sxx * syy) : 0;
}
