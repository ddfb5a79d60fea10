/*
 * Aligns strings made of parallel channels by global dynamic programming over a full table, and
 * measures the resulting alignments. seq2gorbel_seq joins the channels into equal blocks,
 * gorbel_score combines the channel scores of one position pair, and align_gorbel_sequences fills
 * a score and a move table from it, then replays the traced path on the blocks. Settings and
 * matrices are cached at file level between calls, so parameters given later may have no effect
 * until free_gorbel_scoring is called.
 */
#include "pairwise/gorbel_pair.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "alphabet/matrices.h"
#include "library/constraint_list.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "system/file_utils.h"
#include "base/memory.h"
#include "base/param_strings.h"
#include "base/program_info.h"
#include "base/residues.h"
#include "records/sequence.h"

namespace {

// An age_weight of 0 and an mch_mode of -1 mean "not read yet". gorbel_score replaces them from
// its parameters, after which the cached values win over later parameter strings.
struct Scoring {
  int age_weight = 0;
  int mch_mode = -1;
  std::string first_name;
  std::vector<int **> matrices;
};
Scoring scoring;
double tg_factor = 0.5;
// Keyed by the pointer and not by the text, so a look-up must pass the very string that
// seq2gorbel_seq stored in the set.
std::unordered_map<const char *, int> first_years;

// Matrix entry with both indices checked; 0 outside the table.
int entry(int **M, int a, int b) {
  if (!M || a < 0 || b < 0 || a >= ZV_MATRIX_SIZE || b >= ZV_MATRIX_SIZE) return 0;
  return M[a][b];
}

void load_matrices(char **names, int nch) {
  const std::string first = names ? names[0] : "idmat";
  if (!scoring.matrices.empty() && names && first == scoring.first_name && (int)scoring.matrices.size() == nch)
    return;
  for (int **M : scoring.matrices) free_int(M, -1);
  scoring.matrices.clear();
  scoring.first_name = first;
  for (int k = 0; k < nch; k++) scoring.matrices.push_back(read_matrice(names ? names[k] : "idmat"));
}

// The move table's traceback into a path of 1 (both), 2 (s2 only), 3 (s1 only).
std::string trace(const std::vector<std::vector<char>> &T, int l1, int l2) {
  // Border cells must hold 2 in row 0 and 3 in column 0, or the walk would leave the table. The
  // path holds the small numbers themselves, not digit characters.
  std::string path;
  for (int i = l1, j = l2; i > 0 || j > 0;) {
    const char t = T[(size_t)i][(size_t)j];
    path += t;
    if (t == 1) i--, j--;
    else if (t == 2) j--;
    else i--;
  }
  std::reverse(path.begin(), path.end());
  return path;
}

void fill_cell(std::vector<std::vector<double>> &D, std::vector<std::vector<char>> &T, int i, int j, double diag,
               double down, double right) {
  // Ties favour the diagonal, then right over down: with diag 3 and both others 5, the move is 2.
  if (diag >= down && diag >= right) D[(size_t)i][(size_t)j] = diag, T[(size_t)i][(size_t)j] = 1;
  else if (right >= down) D[(size_t)i][(size_t)j] = right, T[(size_t)i][(size_t)j] = 2;
  else D[(size_t)i][(size_t)j] = down, T[(size_t)i][(size_t)j] = 3;
}

}  // namespace

Sequence *seq2gorbel_seq(Sequence *S, int nch) {
  if (!S || nch < 1) return S;
  const int m = S->nseq / nch;
  for (int i = 0; i < m && nch > 1; i++) {
    std::string joined;
    // Channel k of sequence i sits in row k * m + i. With 6 rows and 2 channels m is 3, so
    // sequence 1 joins rows 1 and 4.
    for (int k = 0; k < nch; k++) joined += S->seq[k * m + i];
    char *s = static_cast<char *>(vcalloc(joined.size() + 1, 1));
    memcpy(s, joined.c_str(), joined.size() + 1);
    vfree(S->seq[i]);
    S->seq[i] = s;
  }
  S->nseq = m;  // the rows beyond stay allocated until the set is freed
  for (int i = 0; i < S->nseq; i++) {
    int year = 0;
    const char *c = S->seq_comment ? S->seq_comment[i] : nullptr;
    const char *p = c ? strstr(c, "FIRSTYEAR") : nullptr;
    if (p) sscanf(p + 9, "%d", &year);
    // Recorded after the swap above, because the new pointer is the key. A sequence without the
    // tag gets year 0.
    first_years[S->seq[i]] = year;
  }
  return S;
}

int gorbel_first_year(const char *joined) {
  auto f = first_years.find(joined);
  return f == first_years.end() ? 0 : f->second;
}

int gorbel_score(const char *s1, int i, const char *s2, int j, char **names, const double *gap, int nch,
                 double factor, const char *parameters) {
  const char *p = parameters ? parameters : "";  // no parameters: the defaults
  if (scoring.age_weight == 0) strget_param(p, "_AGECHANNEL", "-1", "%d", &scoring.age_weight);
  if (scoring.mch_mode == -1) strget_param(p, "_MCHSCORE", "0", "%d", &scoring.mch_mode);
  load_matrices(names, nch);
  // Positions count within one channel block. For "abcdef" with two channels the block length is
  // 3, and position 1 reads 'b' and 'e'.
  const int len1 = s1 ? (int)strlen(s1) / nch : 0, len2 = s2 ? (int)strlen(s2) / nch : 0;
  double total = 0;
  // Mode 0 sums the channels, 1 takes the lowest and 2 the highest; the extreme start values give
  // way to the first channel. Scores 300 and -200 yield 100, -200 or 300.
  if (scoring.mch_mode == 1) total = 999999;
  else if (scoring.mch_mode == 2) total = -9999999;
  else if (scoring.mch_mode != 0) {
    HERE("Error: mchscore >2 [FATAL]\n");
    myexit(1);
  }
  auto combine = [&](double e) {
    if (scoring.mch_mode == 0) total += e;
    else if (scoring.mch_mode == 1) total = std::min(total, e);
    else total = std::max(total, e);
  };
  for (int k = 0; k < nch; k++) {
    int **M = scoring.matrices[(size_t)k];
    const int a = s1 ? (unsigned char)s1[i + k * len1] - 'A' : i;
    const int b = s2 ? (unsigned char)s2[j + k * len2] - 'A' : j;
    const double g = gap ? gap[k] : 0;
    double e;
    // A nonzero gap[k] overrides the gap score stored in the channel's matrix.
    if (a == GORBEL_GAP) e = g != 0 ? (int)g : entry(M, b, GORBEL_GAP);
    else if (b == GORBEL_GAP) e = g != 0 ? (int)g : entry(M, a, GORBEL_GAP);
    else e = entry(M, a, b);
    combine(e);
  }
  // First year plus position dates a symbol. With weight 2, years 1900 and 1903 and positions 5
  // and 1, the dates are 1905 and 1904, so -2 is combined like one more channel.
  if (scoring.age_weight > 0 && s1 && s2)
    combine(-(double)scoring.age_weight * std::abs((gorbel_first_year(s1) + i) - (gorbel_first_year(s2) + j)));
  return (int)(total * factor);
}

void set_gorbel_tg_factor(double factor) { tg_factor = factor; }
double get_gorbel_tg_factor(void) { return tg_factor; }

Alignment *align_gorbel_sequences(const char *s1, const char *s2, char **names, const double *gap, int nch,
                                  const char *parameters) {
  // Equal strings skip the tables and get a fixed score of 100, which is not on the scale of the
  // matrix scores.
  if (strcmp(s1, s2) == 0) {
    const int len = (int)strlen(s1);
    Alignment *A = declare_aln2(2, len + 1);
    for (int r = 0; r < 2; r++) memcpy(A->seq_al[r], s1, (size_t)len + 1);
    A->nseq = 2;
    A->len_aln = len;
    A->score_aln = A->score = 100;
    return A;
  }
  const int l1 = (int)strlen(s1) / nch, l2 = (int)strlen(s2) / nch;
  std::vector<std::vector<double>> D((size_t)l1 + 1, std::vector<double>((size_t)l2 + 1, 0));
  std::vector<std::vector<char>> T((size_t)l1 + 1, std::vector<char>((size_t)l2 + 1, 0));
  const double tg = tg_factor;
  for (int i = 0; i < l1; i++) {
    D[(size_t)i + 1][0] = D[(size_t)i][0] + gorbel_score(s1, i, nullptr, GORBEL_GAP, names, gap, nch, tg, parameters);
    T[(size_t)i + 1][0] = 3;
  }
  for (int j = 0; j < l2; j++) {
    D[0][(size_t)j + 1] = D[0][(size_t)j] + gorbel_score(nullptr, GORBEL_GAP, s2, j, names, gap, nch, tg, parameters);
    T[0][(size_t)j + 1] = 2;
  }
  for (int i = 0; i < l1; i++)
    for (int j = 0; j < l2; j++) {
      const double diag = D[(size_t)i][(size_t)j] + gorbel_score(s1, i, s2, j, names, gap, nch, 1, parameters);
      // A gap against s1 is terminal once all of s2 is used, that is in the last column; there it
      // is scaled by tg, as on the borders.
      const double down = D[(size_t)i][(size_t)j + 1] +
                          gorbel_score(s1, i, nullptr, GORBEL_GAP, names, gap, nch, j + 1 == l2 ? tg : 1, parameters);
      const double right = D[(size_t)i + 1][(size_t)j] +
                           gorbel_score(nullptr, GORBEL_GAP, s2, j, names, gap, nch, i + 1 == l1 ? tg : 1, parameters);
      fill_cell(D, T, i + 1, j + 1, diag, down, right);
    }
  const std::string path = trace(T, l1, l2);
  const int plen = (int)path.size();
  Alignment *A = declare_aln2(2, nch * plen + 1);
  std::string r0, r1;
  // The one path is replayed for each channel from the start of its block, so the blocks share
  // their gap pattern. Two channels and a path of 4 give 8 columns.
  for (int k = 0; k < nch; k++) {
    int p1 = k * l1, p2 = k * l2;
    for (char t : path) {
      r0 += t != 2 ? s1[p1++] : '-';
      r1 += t != 3 ? s2[p2++] : '-';
    }
  }
  memcpy(A->seq_al[0], r0.c_str(), r0.size() + 1);
  memcpy(A->seq_al[1], r1.c_str(), r1.size() + 1);
  A->nseq = 2;
  A->len_aln = nch * plen;
  A->score_aln = A->score = (int)D[(size_t)l1][(size_t)l2];
  return A;
}

// Ratios use integer division, so 2 matches in 3 pairs give 66, and an empty denominator gives 0.
// Gaps and 'x' count neither as residues nor as pairs. Modes 5 and 6 return a negated score
// instead of an identity.
float gorbel_aln2id(Alignment *A, int mode) {
  int r0 = 0, r1 = 0, pairs = 0, same = 0;
  const char *a = A->seq_al[0], *b = A->seq_al[1];
  auto valid = [](char c) { return !is_gap(c) && c != 'x' && c != 'X'; };
  for (int c = 0; c < A->len_aln; c++) {
    const bool va = valid(a[c]);
    if (va) r0++;
    if (!valid(b[c])) continue;
    r1++;
    if (va) {
      pairs++;
      if (a[c] == b[c]) same++;
    }
  }
  const int id = 100 * same;
  auto ratio = [](int x, int y) { return y ? x / y : 0; };
  switch (mode) {
    case 1: return (float)ratio(id, pairs);
    case 2: return (float)ratio(id, A->len_aln);
    case 3: return (float)ratio(id, std::min(r0, r1));
    case 4: return (float)ratio(id, std::max(r0, r1));
    case 5: return (float)-A->score_aln;
    case 6: return (float)-ratio(A->score_aln, std::max(r0, r1));
    default: printf_exit(1, stderr, "\nUnknown Mode [gorbel_aln2id:FATAL:%s]", PROGRAM);
  }
  return 0;
}

float gorbel_aln2delta_age(Alignment *A, int a, int b, int age_a, int age_b) {
  int ca = age_a, cb = age_b, n = 0;
  double sum = 0;
  for (int c = 0; c < A->len_aln; c++) {
    const bool ra = !is_gap(A->seq_al[a][c]), rb = !is_gap(A->seq_al[b][c]);
    // Ages advance before they are compared, and a gap holds its row's age still. Ungapped rows
    // starting at 10 and 12 differ by 2 throughout, so the mean is 2.
    ca += ra;
    cb += rb;
    if (ra && rb) {
      sum += std::abs(ca - cb);
      n++;
    }
  }
  return n ? (float)(sum / n) : 0;
}

// Treats the first row of each group as a single channel; other rows in the groups are not read.
int gorbel_pair_wise(Alignment *A, int *, int **ls, Constraint_list *CL) {
  const char *s1 = A->seq_al[ls[0][0]], *s2 = A->seq_al[ls[1][0]];
  const int l1 = (int)strlen(s1), l2 = (int)strlen(s2);
  int **M = CL->matrix;
  auto g = [&](char x) { return entry(M, (unsigned char)x - 'A', GORBEL_GAP); };
  std::vector<std::vector<double>> D((size_t)l1 + 1, std::vector<double>((size_t)l2 + 1, 0));
  std::vector<std::vector<char>> T((size_t)l1 + 1, std::vector<char>((size_t)l2 + 1, 0));
  for (int i = 0; i < l1; i++) {
    D[(size_t)i + 1][0] = D[(size_t)i][0] + 0.5 * g(s1[i]);
    T[(size_t)i + 1][0] = 3;
  }
  for (int j = 0; j < l2; j++) {
    D[0][(size_t)j + 1] = D[0][(size_t)j] + 0.5 * g(s2[j]);
    T[0][(size_t)j + 1] = 2;
  }
  for (int i = 0; i < l1; i++)
    for (int j = 0; j < l2; j++) {
      const double diag =
          D[(size_t)i][(size_t)j] + entry(M, (unsigned char)s1[i] - 'A', (unsigned char)s2[j] - 'A');
      const double down = D[(size_t)i][(size_t)j + 1] + (j + 1 == l2 && g(s1[i]) != 0 ? 0.5 : 1.0);
      const double right = D[(size_t)i + 1][(size_t)j] + (i + 1 == l1 && g(s2[j]) != 0 ? 0.5 : 1.0);
      fill_cell(D, T, i + 1, j + 1, diag, down, right);
    }
  A->score_aln = A->score = (int)D[(size_t)l1][(size_t)l2];
  const std::string path = trace(T, l1, l2);
  // Both rows are finished here before A is resized or written, because s1 and s2 point into A's
  // own rows.
  std::string r0, r1;
  int p1 = 0, p2 = 0;
  for (char t : path) {
    r0 += t != 2 ? s1[p1++] : '-';
    r1 += t != 3 ? s2[p2++] : '-';
  }
  const int plen = (int)path.size();
  if (plen + 1 > A->declared_len) A = realloc_aln(A, plen + 1);
  memcpy(A->seq_al[ls[0][0]], r0.c_str(), r0.size() + 1);
  memcpy(A->seq_al[ls[1][0]], r1.c_str(), r1.size() + 1);
  A->nseq = 2;
  A->len_aln = plen;
  return A->score;
}

// The vector holds raw pointers, so the matrices are freed before it is replaced. The fresh
// Scoring makes the next gorbel_score read its parameters again; tg_factor keeps its value.
void free_gorbel_scoring(void) {
  for (int **M : scoring.matrices) free_int(M, -1);
  scoring = Scoring();
  first_years.clear();
}
