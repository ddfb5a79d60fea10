/*
 * Finds the best path through a banded, multi-state alignment model. Both engines hand run_model
 * their step, border and end costs; it fills score, run length and run origin for the cells in the
 * band, picks the best ending state and rebuilds the path run by run. The recurrence reads
 * predecessors from the model's lists, so these must be filled from the transitions before an
 * engine is called. The work tables are shared between calls, so two calls must not run at once.
 */
#include "pairwise/dp_model.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "alnutil/aln_convert.h"
#include "alnutil/idscore.h"
#include "records/alignment.h"
#include "base/array_stats.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "base/memory.h"
#include "base/program_info.h"

namespace {

// Work tables (state, row, band column): score, run length, run origin.
std::vector<int> w_score, w_len, w_origin;

void release_work() {
  std::vector<int>().swap(w_score);
  std::vector<int>().swap(w_len);
  std::vector<int>().swap(w_origin);
}

bool undefined(long v) { return v == UNDEFINED; }

using Cost = std::function<int(int s, int r, int x)>;

// The shared recurrence on the band of M (its sentinels already set); n
// band columns, border cells on columns 0..border_hi.
Dp_Result *run_model(Dp_Model *M, int l1, int l2, int n, int border_hi, const Cost &emit, const Cost &border,
                     const Cost &end_cost) {
  const int *band = M->band;
  const int ns_ = M->start, START = M->start, W = n + 2;
  const size_t cells = (size_t)ns_ * (size_t)(l1 + 1) * (size_t)W;
  if (w_score.size() < cells) w_score.resize(cells), w_len.resize(cells), w_origin.resize(cells);
  auto at = [&](int s, int r, int c) { return ((size_t)s * (size_t)(l1 + 1) + (size_t)r) * (size_t)W + (size_t)c; };
  std::fill(w_score.begin(), w_score.begin() + (long)cells, UNDEFINED);
  std::fill(w_len.begin(), w_len.begin() + (long)cells, UNDEFINED);
  std::fill(w_origin.begin(), w_origin.begin() + (long)cells, START);
  // Maps a band column to a position in the second sequence. With l1 = 5 and band[c] = 6, row 2
  // lies at position 3; down one column, row and position rise together.
  auto X = [&](int r, int c) { return r + band[c] - l1; };

  for (int r = 0; r <= l1; r++)
    for (int c = 0; c <= border_hi; c++) {
      const int x = X(r, c);
      if (x < 0 || (r != 0 && x != 0)) continue;
      for (int s = 0; s < ns_; s++) {
        const size_t k = at(s, r, c);
        if (r == 0 && x == 0) {
          // the origin stands for START: a path that begins in state s
          // there pays the step from START into s like any border cell
          w_score[k] = M->trans[START][s], w_len[k] = 0, w_origin[k] = START;
          continue;
        }
        if ((r == 0 && M->state[s][M->emits1_at]) || (x == 0 && M->state[s][M->emits2_at])) continue;
        const int tr = M->trans[START][s], b = border(s, r, x);
        if (undefined(tr) || undefined(b)) continue;
        // Either r or x is 0 here, so the larger is the length of the leading gap. A transition of
        // -10 and a cost of -5 over three residues give -25.
        const int steps = std::max(r, x);
        w_score[k] = tr + b * steps, w_len[k] = steps, w_origin[k] = START;
      }
    }

  int last_r = -1, last_c = -1;
  for (int r = 1; r <= l1; r++)
    for (int c = 1; c <= n; c++) {
      const int x = X(r, c);
      if (x < 1 || x > l2) continue;
      for (int s = 0; s < ns_; s++) {
        const int t = M->state[s][M->diag_step_at], rs = M->state[s][M->row_step_at];
        // Without a diagonal step the predecessor lies in the same column. Otherwise it lies in
        // another column, and one move crosses the whole distance between the two diagonals: from
        // 4 to 7 the span is 3, so the move stands for three residues and is charged three times.
        int pc = c, pr = r + rs, span = 0;
        if (t != 0) {
          pc = c + t;
          if (pc < 0 || pc > n) continue;
          span = abs(band[c] - band[pc]);
          pr = r + span * rs;
        }
        const int m = std::max(span, abs(pr - r));
        if (pr < 0 || pr > l1 || m == 0) continue;
        const int e = emit(s, r, x);
        if (undefined(e)) continue;
        int best = 0, bp = -1;
        const int *pred = M->pred[s];
        for (int k = 1; k <= pred[0]; k++) {
          const int p = pred[k], sc = w_score[at(p, pr, pc)], tr = M->trans[p][s];
          if (undefined(sc) || undefined(tr)) continue;
          const int cand = sc + tr + e * m;
          if (bp < 0 || cand > best) best = cand, bp = p;
        }
        if (bp < 0) continue;
        const size_t here = at(s, r, c), from = at(bp, pr, pc);
        w_score[here] = best;
        // Staying in a state extends its run and keeps the state that came before the run; a
        // change starts a new run that remembers bp. The traceback can then jump a whole run at a
        // time.
        if (bp == s) {
          w_len[here] = m + w_len[from], w_origin[here] = w_origin[from];
        } else {
          w_len[here] = m, w_origin[here] = bp;
        }
      }
      last_r = r, last_c = c;
    }

  Dp_Result *R = static_cast<Dp_Result *>(vcalloc(1, sizeof(Dp_Result)));
  R->path = static_cast<int *>(vcalloc((size_t)(l1 + l2 + 3), sizeof(int)));
  R->score = UNDEFINED;
  int best_state = -1;
  if (last_r >= 0) {
    const int x = X(last_r, last_c);
    for (int s = 0; s < ns_; s++) {
      const size_t k = at(s, last_r, last_c);
      const int sc = w_score[k], tr = M->trans[s][M->end];
      if (undefined(sc) || undefined(tr)) continue;
      const int tc = end_cost(s, last_r, x);
      if (undefined(tc)) continue;
      // The ending cost is charged per step of the last run: score 100, transition 0, cost 5 and a
      // run of 4 give 120.
      const int v = sc + tr + tc * w_len[k];
      if (best_state < 0 || v > R->score) R->score = v, best_state = s;
    }
  }
  std::vector<int> steps;
  int s = best_state, r = last_r, c = last_c;
  while (s >= 0 && s != START) {
    const size_t k = at(s, r, c);
    const int g = w_origin[k], m = w_len[k];
    if (undefined(m) || m < 0 || (int)steps.size() + m > l1 + l2) break;
    for (int q = 0; q < m; q++) steps.push_back(s);
    const int t = M->state[s][M->diag_step_at];
    if (t != 0 && g != START) {
      // A run may span several band columns, so walk in the state's direction until the diagonal
      // distance equals the run length.
      const int c0 = c;
      while (abs(band[c] - band[c0]) != m && c + t >= 0 && c + t <= n + 1) c += t;
    }
    r += m * M->state[s][M->row_step_at];
    s = g;
  }
  R->path[0] = START;
  // The steps were gathered from the end backwards: 2, 2, 0 becomes START, 0, 2, 2, END, with len
  // 4.
  for (size_t q = 0; q < steps.size(); q++) R->path[q + 1] = steps[steps.size() - 1 - q];
  R->len = (int)steps.size() + 1;
  R->path[R->len] = M->end;
  if (best_state < 0) R->score = UNDEFINED;
  return R;
}

}  // namespace

Dp_Result *make_fast_generic_dp_pair_wise(Alignment *A, int *ns, int **ls, Dp_Model *M) {
  if (!A) {
    release_work();
    return nullptr;
  }
  const int l1 = (int)strlen(A->seq_al[ls[0][0]]), l2 = (int)strlen(A->seq_al[ls[1][0]]);
  int *band = M->band;
  // n must be read before band[0] is replaced, because that slot then serves as the diagonal of
  // column 0. Column n + 1 repeats the last diagonal.
  const int n = band[0];
  band[0] = 1;
  band[n + 1] = band[n];
  Constraint_list *CL = M->CL;
  int **pos = aln2pos_simple(A, -1, ns, ls);
  // r and x count consumed columns, while the cost functions take indices from 0; on a border, the
  // side with nothing consumed is passed as -1.
  auto call = [&](int s, int at, int r, int x) {
    return M->cost_fn[s][at](A, pos, ns[0], ls[0], r - 1, pos, ns[1], ls[1], x - 1, CL);
  };
  Dp_Result *R = run_model(
      M, l1, l2, n, n + 1, [&](int s, int r, int x) { return call(s, M->cost_at, r, x); },
      [&](int s, int r, int x) { return call(s, M->start_cost_at, r, x); },
      [&](int s, int r, int x) { return call(s, M->term_cost_at, r, x); });
  free_int(pos, -1);
  return R;
}

Dp_Result *make_fast_dp_pair_wise(Alignment *A, int *ns, int **, Constraint_list *CL, Dp_Model *M) {
  if (ns[0] + ns[1] > 2) {
    fprintf(stderr, "\nERROR: function make_fasta_cdna_pair_wise can only handle two sequences at a time [FATAL:%s]",
            PROGRAM);
    crash("");
  }
  const int l1 = (int)strlen(A->seq_al[0]), l2 = (int)strlen(A->seq_al[3]);
  int *band = M->band;
  const int n = band[0];
  band[0] = 0;
  int len_row[6];
  for (int k = 0; k < 6; k++) len_row[k] = (int)strlen(A->seq_al[k]);
  // A stop codon scores minus the w-w value: read through the checked look-up.
  const int stop = -10 * matrix_score(CL->matrix, 'w', 'w', 'A');
  // Scores the residues in the two frames named by the state. A position past the end of its frame
  // row reads as 'x', which forbids the match unless the other residue is 'o', since stops are
  // tested first.
  auto frame_pair = [&](int s, int r, int x) {
    const int f1 = M->state[s][M->frame1_at], f2 = 3 + M->state[s][M->frame2_at];
    const char c1 = r - 1 < len_row[f1] ? A->seq_al[f1][r - 1] : 'x';
    const char c2 = x - 1 < len_row[f2] ? A->seq_al[f2][x - 1] : 'x';
    if (c1 == 'o' || c2 == 'o') return stop;
    if (c1 == 'x' || c2 == 'x') return (int)UNDEFINED;
    return 10 * matrix_score(CL->matrix, c1, c2, 'A');
  };
  auto fixed = [&](int s, int, int) { return M->state[s][M->term_cost_at]; };
  return run_model(
      M, l1, l2, n, n,
      [&](int s, int r, int x) {
        return M->state[s][M->type_at] == M->code_match ? frame_pair(s, r, x) : M->state[s][M->cost_at];
      },
      fixed, fixed);
}

void free_dp_result(Dp_Result *R) {
  if (!R) return;
  vfree(R->path);
  vfree(R);
}

void free_dp_model(Dp_Model *M) {
  if (!M) return;
  vfree(M->band);
  free_int(M->trans, -1);
  free_int(M->state, -1);
  free_int(M->pred, -1);
  free_char(M->state_name, -1);
  if (M->cost_fn) {
    for (int s = 0; s < M->start; s++) vfree(M->cost_fn[s]);
    vfree(M->cost_fn);
  }
  vfree(M);
}

// n_states counts START and END: three ordinary states mean n_states 5, start 3 and end 4.
// Transitions begin forbidden, so the caller enables the ones it wants.
Dp_Model *declare_dp_model(int n_states, int start) {
  Dp_Model *M = static_cast<Dp_Model *>(vcalloc(1, sizeof(Dp_Model)));
  M->n_states = n_states;
  M->start = start;
  M->end = start + 1;
  M->trans = declare_int(n_states + 1, n_states + 1);
  for (int a = 0; a <= n_states; a++)
    for (int b = 0; b <= n_states; b++) M->trans[a][b] = UNDEFINED;
  M->state = declare_int(n_states, 10);
  M->pred = declare_int(n_states, n_states + 1);
  M->cost_fn = static_cast<Dp_cost_func **>(vcalloc((size_t)std::max(start, 1), sizeof(Dp_cost_func *)));
  for (int s = 0; s < start; s++) M->cost_fn[s] = static_cast<Dp_cost_func *>(vcalloc(3, sizeof(Dp_cost_func)));
  return M;
}

// START is left out because run_model applies its transitions on the border cells. If states 0 and
// 1 may enter state 2, pred[2] holds 2, 0, 1.
void dp_model_fill_pred(Dp_Model *M) {
  for (int b = 0; b < M->n_states; b++) {
    M->pred[b][0] = 0;
    for (int a = 0; a < M->start; a++)
      if (M->trans[a][b] != UNDEFINED) M->pred[b][++M->pred[b][0]] = a;
  }
}
