/*
 * Finds repeated occurrences of a domain profile in a long sequence and rewrites the alignment
 * with one set of rows per occurrence. domain_pair_wise fills the score rows and a full trace
 * table, walks the trace back into a list of steps, and cuts that list into matches wherever the
 * path is outside the domain. domain_match_list2aln then turns the match table into rows, opening
 * gap columns wide enough for the longest insertion at each place.
 */
#include "pairwise/domain_pair.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "alnutil/aln_convert.h"
#include "library/constraint_list.h"
#include "records/alignment.h"
#include "base/array_stats.h"
#include "base/arrays.h"
#include "base/residues.h"
#include "records/small_records.h"

namespace {

// One step of the traced path, with 1-based i in the long sequence and j in the domain; j is 0
// outside any match.
struct Step {
  int i, j;
  int long_state;    // 1 residue, 3 gap
  int domain_state;  // 1 residue, 2 outside any match, 3 gap
};

// Empties the rows in place and keeps their storage.
void clear_rows(Alignment *A, int *ns, int **ls) {
  for (int g = 0; g < 2; g++)
    for (int k = 0; k < ns[g]; k++) A->seq_al[ls[g][k]][0] = '\0';
  A->nseq = 0;
  A->len_aln = 0;
}

}  // namespace

int domain_pair_wise(Alignment *A, int *ns, int **ls, Constraint_list *CL) {
  // L1 measures the long sequence, which is group 2, and L2 the domain, which is group 1. Rows of
  // the recursion therefore follow the long sequence.
  const int L1 = (int)strlen(A->seq_al[ls[1][0]]), L2 = (int)strlen(A->seq_al[ls[0][0]]);
  const int scale = CL->fennic ? CL->fennic->scale : 0;
  const int gop = 10 * CL->gop, gep = 10 * CL->gep;
  const int T = 10 * scale * L2;
  const int maximise = CL->maximise;
  auto better = [maximise](int a, int b) { return maximise == 1 ? a > b : maximise == 0 ? a < b : false; };
  // a later candidate replaces the best only when strictly better; an
  // undefined one never replaces a defined one
  auto replaces = [&](int cand, int best) {
    if (cand == UNDEFINED) return false;
    return best == UNDEFINED || better(cand, best);
  };

  int **pos = aln2pos_simple(A, -1, ns, ls);
  const size_t W = (size_t)L2 + 2;
  // Scores need only the previous and the current row, but the trace is kept for all cells. A
  // value of 0 is a diagonal step, t > 0 a gap over t domain columns, t < 0 a gap over -t
  // long-sequence residues, and UNDEFINED a return to the outside state.
  std::vector<int> trace(((size_t)L1 + 2) * W, 0);
  auto tr = [&](int i, int j) -> int & { return trace[(size_t)i * W + (size_t)j]; };
  std::vector<int> Mp((size_t)L2 + 1, 0), Mc((size_t)L2 + 1, 0);
  std::vector<int> Hp((size_t)L2 + 1, gop), Hc((size_t)L2 + 1, gop);
  std::vector<int> Hlp((size_t)L2 + 1, 0), Hlc((size_t)L2 + 1, 0);

  tr(0, 0) = 1;
  for (int j = 1; j <= L2; j++) tr(0, j) = -1;
  for (int i = 1; i <= L1; i++) {
    // outside state: stay outside, or close the match ending at row i - 1
    int best = Mp[0], bj = 0;
    for (int j = 1; j <= L2; j++)
      if (Mp[(size_t)j] + T > best) best = Mp[(size_t)j] + T, bj = j;
    Mc[0] = best;
    // The domain column where the match closed at row i - 1 ended, or 0 to stay outside. If tr(7,
    // 0) is 4, residue 7 is outside and residue 6 belongs to a match ending at column 4.
    tr(i, 0) = bj;
    int V = gop, Vl = 0;
    for (int j = 1; j <= L2; j++) {
      const size_t J = (size_t)j;
      // Gap that skips residues of the long sequence. A run of n costs gop + (n - 1) * gep, and
      // its length is carried along so the traceback can take the whole run at once.
      const int hopen = Mp[J] + gop, hext = Hp[J] + gep;
      if (better(hopen, hext)) Hc[J] = hopen, Hlc[J] = 1;
      else Hc[J] = hext, Hlc[J] = Hlp[J] + 1;
      // Gap that skips domain columns, extended along the current row and so kept in plain
      // variables.
      const int vopen = Mc[J - 1] + gop, vext = V + gep;
      if (better(vopen, vext)) V = vopen, Vl = 1;
      else V = vext, Vl = Vl + 1;
      const int s = CL->get_dp_cost(A, pos, ns[0], ls[0], j - 1, pos, ns[1], ls[1], i - 1, CL);
      // A forbidden pair breaks both kinds of gap run and leaves the cell with the outside score,
      // so no match passes through it.
      if (s == UNDEFINED) {
        Hc[J] = V = -10000;
        Hlc[J] = Vl = 0;
        Mc[J] = Mc[0];
        tr(i, j) = UNDEFINED;
        continue;
      }
      const int diag = Mp[J - 1] == UNDEFINED ? UNDEFINED : Mp[J - 1] + s;
      int m = Hc[J], t = -Hlc[J];
      if (replaces(diag, m)) m = diag, t = 0;
      if (replaces(V, m)) m = V, t = Vl;
      // When being outside scores better than any way of continuing, the cell restarts from there,
      // and a match can begin on the next diagonal step.
      if (replaces(Mc[0], m)) m = Mc[0], t = UNDEFINED;
      Mc[J] = m;
      tr(i, j) = t;
    }
    Mp.swap(Mc);
    Hp.swap(Hc);
    Hlp.swap(Hlc);
  }
  const int score = Mp[0];
  free_int(pos, -1);

  std::vector<Step> path;
  // Starts in the outside state at the last row. Row 0 ends the walk, so its trace values are
  // never followed.
  for (int i = L1, j = 0; i > 0;) {
    if (j == 0) {
      path.push_back({i, 0, 1, 2});
      j = tr(i, 0);
      i--;
      continue;
    }
    const int t = tr(i, j);
    // Tested first because it is a marker and not a run length. Only j changes; the next turn
    // records row i as outside.
    if (t == UNDEFINED) {
      j = 0;
    } else if (t == 0) {
      path.push_back({i, j, 1, 1});
      i--, j--;
    } else if (t > 0) {
      for (int k = 0; k < t && j > 0; k++, j--) path.push_back({i, j, 3, 1});
    } else {
      for (int k = 0; k < -t && i > 0; k++, i--) path.push_back({i, j, 1, 3});
    }
  }
  std::reverse(path.begin(), path.end());

  std::vector<std::vector<int>> matches;
  std::vector<int> current((size_t)L2, -1);
  int filled = 0;
  for (const Step &st : path) {
    // Closing one match and starting another both pass through an outside step, so two matches
    // never touch in the path and this test is enough to separate them.
    if (st.domain_state == 2) {
      if (filled) {
        matches.push_back(current);
        current.assign((size_t)L2, -1);
        filled = 0;
      }
    } else if (st.domain_state == 1) {
      // A domain column facing a gap gets -1. Residues inserted between domain columns are not
      // stored; they show later as a jump between neighbouring table values.
      current[(size_t)st.j - 1] = st.long_state == 1 ? st.i - 1 : -1;
      filled++;
    }
  }
  if (filled) matches.push_back(current);

  if (matches.empty() || L2 == 0) {
    clear_rows(A, ns, ls);
    return score;
  }
  int **table = declare_int((int)matches.size(), L2);
  for (size_t m = 0; m < matches.size(); m++) std::copy(matches[m].begin(), matches[m].end(), table[m]);
  domain_match_list2aln(A, ns, ls, table, (int)matches.size(), L2);
  free_int(table, -1);
  return score;
}

Alignment *domain_match_list2aln(Alignment *A, int *ns, int **ls, int **matches, int n_matches, int L2) {
  // The rows are read from this copy, since the originals are overwritten below.
  Alignment *B = copy_aln(A, nullptr);
  const int nd = ns[0], nl = ns[1];

  // next[m][c]: the next aligned column of match m right of domain column c, or -1
  std::vector<std::vector<int>> next((size_t)n_matches, std::vector<int>((size_t)L2, -1));
  std::vector<int> width((size_t)L2, 0);
  for (int m = 0; m < n_matches; m++) {
    // Sweeping from the right lets each column pick up the nearest aligned position after it,
    // across columns that hold -1.
    int after = -1;
    for (int c = L2 - 1; c >= 0; c--) {
      next[(size_t)m][(size_t)c] = after;
      if (matches[m][c] >= 0) after = matches[m][c];
    }
    for (int c = 0; c < L2; c++) {
      const int p = matches[m][c], q = next[(size_t)m][(size_t)c];
      // Columns 3, 4 and 8 in one match mean 8 - 4 - 1 = 3 inserted residues after the second
      // domain column; the widest such need over all matches is kept.
      if (p >= 0 && q > p) width[(size_t)c] = std::max(width[(size_t)c], q - p - 1);
    }
  }
  int total = L2;
  for (int w : width) total += w;

  std::vector<std::string> rows;
  for (int k = 0; k < nd; k++) {
    const char *src = B->seq_al[ls[0][k]];
    std::string out;
    for (int c = 0; c < L2; c++) {
      out += src[c];
      // The domain rows get gaps where matches have insertions, so every row ends up total
      // characters long.
      out.append((size_t)width[(size_t)c], '-');
    }
    rows.push_back(out);
  }
  for (int m = 0; m < n_matches; m++)
    for (int g = 0; g < nl; g++) {
      const char *src = B->seq_al[ls[1][g]];
      std::string out;
      for (int c = 0; c < L2; c++) {
        const int p = matches[m][c], q = next[(size_t)m][(size_t)c];
        out += p >= 0 ? src[p] : '-';
        std::string stretch;
        if (p >= 0 && q > p) stretch.assign(src + p + 1, (size_t)(q - p - 1));
        // Pads a shorter insertion with gaps on its right up to the common width.
        stretch.resize((size_t)width[(size_t)c], '-');
        out += stretch;
      }
      rows.push_back(out);
    }

  const int nrows = nd + n_matches * nl;
  A = realloc_aln2(A, nrows, std::max(B->len_aln + L2 + 1, total + 1));
  for (int k = 0; k < nd; k++) {
    const int from = ls[0][k];
    snprintf(A->name[k], 101, "%s", B->name[from]);
    memcpy(A->order[k], B->order[from], 5 * sizeof(int));
  }
  for (int m = 0; m < n_matches; m++)
    for (int g = 0; g < nl; g++) {
      const int row = nd + m * nl + g, from = ls[1][g];
      const char *src = B->seq_al[from];
      int first = -1;
      for (int c = 0; c < L2 && first < 0; c++) first = matches[m][c];
      // Counts the residues before the match, so that the start offset of the row moves along:
      // with "AC-GT" and first = 3 it grows by 2. With no aligned column, first stays -1 and
      // nothing is added.
      int before = 0;
      for (int k = 0; k < first && src[k]; k++) before += !is_gap(src[k]);
      memset(A->order[row], 0, 5 * sizeof(int));
      A->order[row][0] = B->order[from][0];
      A->order[row][1] = B->order[from][1] + before;
      // The number is the row index, so with two domain rows the first match row is Repeat_2.
      snprintf(A->name[row], 101, "Repeat_%d", row);
    }
  for (int r = 0; r < nrows; r++) {
    memcpy(A->seq_al[r], rows[(size_t)r].c_str(), rows[(size_t)r].size() + 1);
    // The row length counts residues only, without the gaps just inserted.
    int n = 0;
    for (char ch : rows[(size_t)r]) n += !is_gap(ch);
    A->len[r] = n;
  }
  A->nseq = nrows;
  A->len_aln = (int)strlen(A->seq_al[0]);
  free_aln(B);
  return A;
}
