/*
 * Scores two aligned rows over a segment of columns by sorting each column into gap or residue
 * types and charging affine gap costs and matrix scores. The per-row flags computed by
 * evaluate_tgp_decoded_chromosome describe what lies outside the segment; score_gap uses them to
 * take back openings at its ends, and comp_pair adds substitution and extension scores on top.
 * Flags must therefore come from the same start and end as the scoring call. The residue count and
 * the lateral score work on whole alignments and do not use the flags.
 */
#include "library/sp_scores.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "alphabet/matrix_scores.h"
#include "library/matrix_utils.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/residues.h"

namespace {

// The string terminator counts as a gap too.
bool residue(char c) { return c && !is_gap(c); }

// Length of the terminal gap run of each string, scanning from `from`
// towards `to` (step +1 or -1): columns of type 0 are skipped and not
// counted; the first other column decides which string holds the run.
void terminal_run(const char *s1, const char *s2, int from, int to, int step, int &run1, int &run2) {
  run1 = run2 = 0;
  int c = from;
  while (c != to + step && gap_type(s1[c], s2[c]) == 0) c += step;
  if (c == to + step) return;
  int t = gap_type(s1[c], s2[c]);
  // A residue pair at the edge means that neither row has a terminal gap.
  if (t == -1) return;
  int n = 0;
  for (; c != to + step; c += step) {
    int u = gap_type(s1[c], s2[c]);
    if (u == 0) continue;
    if (u != t) break;
    n++;
  }
  (t == 2 ? run1 : run2) = n;
}

// An empty range counts as all gaps.
bool only_gaps(const char *s, int start, int end) {
  for (int c = start; c <= end; c++)
    if (residue(s[c])) return false;
  return true;
}

}  // namespace

int gap_type(char a, char b) {
  bool ga = !residue(a), gb = !residue(b);
  if (ga && gb) return 0;
  if (!ga && !gb) return -1;
  return ga ? 2 : 1;
}

void evaluate_tgp_decoded_chromosome(Alignment *A, int **flags, int start, int end, int mode) {
  if (!A || !flags) return;
  int last = A->len_aln - 1;
  for (int r = 0; r < A->nseq; r++) {
    const char *s = A->seq_al[r];
    int left, right;
    if (mode == 11 || mode == 13 || mode == 14) {
      left = start == 0 ? -1 : residue(s[start - 1]) ? 1 : 0;
      right = end == last ? -1 : residue(s[end + 1]) ? 1 : 0;
    } else {
      left = 1;
      for (int c = 0; c < start && left; c++)
        if (residue(s[c])) left = 0;
      // left == 0 proves a residue before start, so start - 1 is a valid column. The flag then
      // encodes the gap running into the segment: "AC--GT" with start 4 has n = 2 and gets -3.
      // score_gap reads any magnitude above 1 as a gap that is already open.
      if (left == 0 && !residue(s[start - 1])) {
        int n = 0;
        for (int c = start - 1; c >= 0 && !residue(s[c]); c--) n++;
        left = -1 - n;
      }
      right = 1;
      for (int c = end + 1; c <= last && right; c++)
        if (residue(s[c])) right = 0;
    }
    flags[r][0] = left;
    flags[r][1] = right;
  }
}

int score_gap(int, const char *s1, const char *s2, int, int, int *f1, int *f2, int gop, int gep, int start, int end,
              int mode) {
  if (end < start || !s1 || !s2) return 0;
  int a = 0, b = 0, cost = 0;
  // a gap opens on one side unless its run is already the longer
  auto open = [&](int &mine, int &other) {
    if (mine > other) return;
    cost += gop;
    mine++;
    other = 0;
  };
  for (int c = start; c <= end; c++) {
    switch (gap_type(s1[c], s2[c])) {
      case 2:
        open(a, b);
        break;
      case 1:
        open(b, a);
        break;
      case 0:
        // Raising both keeps their difference, so a gap that continues behind a column of two gaps
        // is not charged again.
        a++;
        b++;
        break;
      default:
        a = b = 0;
    }
  }
  int lead1, lead2, trail1, trail2;
  terminal_run(s1, s2, start, end, 1, lead1, lead2);
  terminal_run(s1, s2, end, start, -1, trail1, trail2);
  bool all1 = only_gaps(s1, start, end), all2 = only_gaps(s2, start, end);
  auto G = [gop](int x) { return x > 0 ? gop : 0; };
  int P1 = std::abs(f1[0]), P2 = std::abs(f2[0]);
  if (mode == 0) {
    // The leading run continues the longer gap from before the segment, so its opening is taken
    // back.
    if (P1 > 1 && P1 > P2) cost -= G(lead1);
    if (P2 > 1 && P2 > P1) cost -= G(lead2);
  } else if (mode == 1 || mode == 2) {
    // The all1 and all2 tests keep a gap spanning the whole segment, which is both leading and
    // trailing, from having its one opening refunded twice.
    if (P1 > 1 && P1 > P2 && !(f1[1] == 1 && all1)) cost -= G(lead1);
    if (P2 > 1 && P2 > P1 && !(f2[1] == 1 && all2)) cost -= G(lead2);
    if (f1[0] > 0 && f2[0] == f1[0]) cost -= G(lead1) + G(lead2);
    if (f1[1] == 1 && (!all1 || f1[0] <= 0)) cost -= G(trail1);
    if (f2[1] == 1 && (!all2 || f2[0] <= 0)) cost -= G(trail2);
    // comp_pair charges gep per gap column, so mode 2 returns it for each column of the excused
    // terminal runs.
    if (mode == 2) {
      if (f1[0] > 0) cost -= gep * lead1;
      if (f2[0] > 0) cost -= gep * lead2;
      if (f1[1] > 0) cost -= gep * trail1;
      if (f2[1] > 0) cost -= gep * trail2;
    }
  }
  return cost;
}

int comp_pair(int len, const char *s1, const char *s2, int i, int j, int *f1, int *f2, int gop, int gep, int start,
              int end, int **matrix, int mode) {
  int score = score_gap(len, s1, s2, i, j, f1, f2, gop, gep, start, end, mode);
  for (int c = start; s1 && s2 && c <= end; c++) {
    int t = gap_type(s1[c], s2[c]);
    if (t == -1) score += matrix_cell(matrix, s1[c], s2[c]);
    else if (t != 0) score += gep;
  }
  return score;
}

int aln2n_res(Alignment *A, int start, int end) {
  if (!A || start >= end) return 0;
  int n = 0;
  for (int r = 0; r < A->nseq; r++)
    for (int c = start; c < end; c++) n += residue(A->seq_al[r][c]);
  return n;
}

int lat_sum_pair(Alignment *A, const char *matrix_name) {
  int **M = load_named_matrix(matrix_name);
  long long sum = 0, count = 0;
  // Each row also meets itself, which adds zero to the sum but one to the count. Two rows with a
  // single usable position and a difference of 3 give 100 * 18 / 4 = 450.
  for (int i = 0; A && i < A->nseq; i++)
    for (int j = 0; j < A->nseq; j++) {
      const char *a = A->seq_al[i], *b = A->seq_al[j];
      for (int k = 1; k < A->len_aln; k++) {
        if (!residue(a[k - 1]) || !residue(a[k]) || !residue(b[k - 1]) || !residue(b[k])) continue;
        long long d = matrix_cell(M, a[k - 1], a[k]) - matrix_cell(M, b[k - 1], b[k]);
        sum += d * d;
        count++;
      }
    }
  free_int(M, -1);
  return count ? real2int((double)(100 * sum / count)) : 0;
}
