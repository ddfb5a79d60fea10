/*
 * Aligns two groups of rows by Viterbi over a state model, for the most part without holding the
 * full matrix. A forward pass keeps two rows of cells plus checkpoint copies and links the best
 * path's checkpoints from S to E. complete repeats the pass between neighbouring list cells that
 * lie further apart; traceback expands gap runs and turns the list into a state path, which
 * viterbipath2aln writes into the rows. The engines are shared and sized once, so they must be
 * released before the next pair. Separate full-table versions serve the two-matrix and
 * single-sequence models.
 */
#include "pairhmm/viterbi_aligners.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <vector>

#include "alnutil/aln_convert.h"
#include "library/constraint_list.h"
#include "records/alignment.h"
#include "base/array_stats.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "base/memory.h"
#include "base/program_info.h"
#include "base/residues.h"

namespace {

// Marks a score that does not exist. It is an ordinary number, so it has to be tested for before
// any addition; adding a cost to it would give a value that passes for a real score.
const double FORBIDDEN = (double)UNDEFINED;

// A state list as the UNDEFINED-terminated path the callers free with vfree.
int *states2path(const std::vector<int> &states) {
  int *path = static_cast<int *>(vcalloc(states.size() + 1, sizeof(int)));
  for (size_t k = 0; k < states.size(); k++) path[k] = states[k];
  path[states.size()] = UNDEFINED;
  return path;
}

// Row buffers of one engine, kept for one alignment.
struct Engine {
  // One slot per column and state, at column * nstate + state. e.cur is the row being computed,
  // e.prv the one above it.
  std::vector<MatState *> cur, prv;
  int **lists = nullptr;
  // Set once the rows fit len2 and the state count of this alignment. The later passes over parts
  // of it reuse them; another pair of sequences needs release_engine first.
  bool sized = false;
};
Engine engine_D, engine_L, engine_DGL;

void release_engine(Engine &e) {
  e.cur.clear();
  e.prv.clear();
  e.cur.shrink_to_fit();
  e.prv.shrink_to_fit();
  if (e.lists) free_int(e.lists, -1);
  e.lists = nullptr;
  e.sized = false;
}

// A null alignment asks for the engine's buffers and the cell pool back:
// true when it was one.
bool released_on_null(Engine &e, const Alignment *A) {
  if (A) return false;
  release_engine(e);
  ManageMatState(8, nullptr);
  return true;
}

// The first row stands for its whole group, so the rows of a group must share one length.
int group_len(Alignment *A, int **ls, int g) { return (int)strlen(A->seq_al[ls[g][0]]); }

void clear_links(MatState *c) {
  c->pst = UNDEFINED;
  c->sc = FORBIDDEN;
  c->next = c->prev = c->checkpoint = nullptr;
}

struct Entry {
  int col, pos;  // pos: place in the row's list, from 1
};

// The columns a pass visits in row i, within S.j..E.j.
void row_entries(const Engine &e, bool diag, int mode, int i, int lo, int hi, std::vector<Entry> &out) {
  out.clear();
  if (!diag) {
    for (int j = lo; j <= hi; j++) out.push_back({j, j + 1});
    return;
  }
  const int *list0 = e.lists[0], *list1 = e.lists[1];
  // Row 0 is visited in full, so that leading gaps can reach columns outside the band. Mode 1,
  // used when there is no band, does the same for every row.
  if (mode == 1 || i == 0) {
    for (int k = 1; k <= list0[0]; k++)
      if (list0[k] >= lo && list0[k] <= hi) out.push_back({list0[k], k});
    return;
  }
  // The offsets ascend, so the columns do too, which the caller's prev_col relies on. With offsets
  // -1, 0 and 2, row 5 visits columns 0, 4, 5 and 7, while row 1 visits 0, 1 and 3.
  for (int k = 1; k <= list1[0]; k++) {
    const int col = k == 1 ? 0 : i + list1[k];
    if (k > 1 && col <= 0) continue;  // column 0 is the list's first entry
    if (col >= lo && col <= hi) out.push_back({col, k});
  }
}

double step_score(Alignment *A, int *ns, int **ls, Hmm *H, Constraint_list *CL, MatState *a, MatState *b);

// glocal: every predecessor in the START state is a START cell at (0, 0)
// with score 0 (a path may begin anywhere), and no START cell is computed.
void forward_pass(Engine &e, bool diag, bool glocal, Alignment *A, int *ns, int **ls, Hmm *H, Constraint_list *CL,
                  MatState *S, MatState *E, int **band) {
  print_mat_state(S, "\n\tS");
  print_mat_state(E, "\n\tE");
  if (S->i == E->i && S->j == E->j && S->st == E->st) return;

  const int len1 = group_len(A, ls, 0), len2 = group_len(A, ls, 1), nst = H->nstate;
  if (!e.sized) {
    e.cur.assign((size_t)(len2 + 1) * nst, nullptr);
    e.prv.assign((size_t)(len2 + 1) * nst, nullptr);
    if (diag) e.lists = seglist2table(band, len1, len2);
    e.sized = true;
  }
  const int mode = band ? band[0][0] : 1;
  MatState *mark1 = ManageMatState(4, nullptr);
  MatState *origin = nullptr;
  if (glocal) {
    origin = ManageMatState(3, nullptr);
    clear_links(origin);
    origin->i = origin->j = 0;
    origin->st = H->start;
    origin->sc = 0;
    // the origin stands for the start: its copy is the earliest checkpoint
    MatState *mark = ManageMatState(3, nullptr);
    copy_mat_state_values(mark, origin);
    origin->checkpoint = mark;
  }
  std::vector<Entry> entries;

  for (int i = S->i; i <= E->i; i++) {
    row_entries(e, diag, mode, i, S->j, E->j, entries);
    int prev_col = -1;
    for (const Entry &en : entries) {
      const int j = en.col;
      // A state with DI 0 and DJ 0 reads predecessors in its own column of e.cur, so counting down
      // finishes those with higher numbers first.
      for (int st = nst - 1; st >= 0; st--) {
        if (glocal && st == H->start) continue;
        const size_t slot = (size_t)j * nst + st;
        MatState *c = e.cur[slot];
        if (!c || c->Free) c = ManageMatState(3, nullptr);
        clear_links(c);
        c->i = i;
        c->j = j;
        c->st = st;
        const bool is_start = i == S->i && j == S->j && st == S->st;
        if (is_start) {
          // S brings its score into the pass, so the scores of a partial pass continue those of
          // the enclosing one.
          copy_mat_state_values(c, S);
          c->prev = c->next = nullptr;
        } else if (!(i == E->i && j == E->j && E->st != H->end && st != E->st)) {
          // When E lies inside the path, its cell is computed for E's own state alone, because the
          // partial path must end there. When E is END the other states are needed too, since END
          // reads them.
          const HmmState *B = H->state[st];
          const int pi = i - B->DI;
          // With DI 0 the step comes from the column visited before, which in a band need not be j
          // - 1. In row 60, with -48 as the lowest offset, column 12 is reached from column 0 in
          // one jump.
          const int pj = B->DI == 1 ? j - B->DJ : (B->DJ == 0 ? j : prev_col);
          if (pi >= S->i && pj >= S->j && pj >= 0) {
            // A slot of e.prv keeps the last row that visited its column, which can lie further up
            // than i - 1. step_score works from the cell's own i and j, so such a step is charged
            // by its true length.
            std::vector<MatState *> &buf = B->DI == 0 ? e.cur : e.prv;
            for (int k = 1; k <= H->from_list[st][0]; k++) {
              const int p = H->from_list[st][k];
              MatState *pc = glocal && p == H->start ? origin : buf[(size_t)pj * nst + p];
              if (!pc || pc->Free) continue;
              // Outside the glocal engine START can be left at (0, 0) only. The next test lets END
              // be entered only where both groups are used up.
              if (!glocal && p == H->start && !(pi == 0 && pj == 0)) continue;
              if (st == H->end && !(pi == len1 && pj == len2)) continue;
              const double sc = step_score(A, ns, ls, H, CL, pc, c);
              // Only a strictly better score replaces the choice, so on a tie the predecessor
              // listed first in from_list wins.
              if (sc != FORBIDDEN && (c->sc == FORBIDDEN || sc > c->sc)) {
                c->sc = sc;
                c->pst = p;
                c->prev = pc;
              }
            }
          }
        }
        if (c->sc != FORBIDDEN) {
          c->checkpoint = c->prev ? c->prev->checkpoint : nullptr;
          // Rows are overwritten as the pass moves on, so cells the path may need are copied: the
          // middle row, all cells if the pass spans at most 50 rows, and those selected by column.
          // In a rectangle pass over rows 0 to 200, row 10 keeps columns up to 59; a path through
          // its column 60 carries on with its predecessor's checkpoint.
          const bool keep = i == S->i + (E->i - S->i) / 2 || E->i - S->i <= 50 ||
                            (diag ? en.pos < i + 50 : j < i + 50) || is_start;
          if (keep) {
            MatState *cp = ManageMatState(3, nullptr);
            // The copy is taken while c still holds its predecessor's checkpoint, and c is pointed
            // at the copy only afterwards. In this order the copies form a chain back to the
            // start.
            copy_mat_state_values(cp, c);
            c->checkpoint = cp;
          }
        }
        e.cur[slot] = c;
      }
      prev_col = j;
    }
    // The last row stays in e.cur, where the end cell is read below. Any other row moves to e.prv,
    // and e.cur gets a copy instead of the same pointer, so that writing the next row does not
    // overwrite the cells it reads.
    if (i < E->i)
      for (const Entry &en : entries)
        for (int st = 0; st < nst; st++) {
          const size_t slot = (size_t)en.col * nst + st;
          MatState *old = e.prv[slot];
          e.prv[slot] = e.cur[slot];
          e.cur[slot] = CopyMatState(e.prv[slot], old);
        }
  }

  MatState *mark2 = ManageMatState(4, mark1);
  MatState *last = e.cur[(size_t)E->j * nst + E->st];
  if (last && last->Free) last = nullptr;
  // Only END takes its score from this pass. An inner E keeps the one that the enclosing pass gave
  // it.
  if (E->st == H->end) {
    if (last) copy_mat_state_values(E, last);
    else clear_links(E);
  }

  // The checkpoints of the best path into E, latest first.
  MatState *a = ManageMatState(3, nullptr);
  if (last) copy_mat_state_values(a, last);
  MatState *from = a;
  bool unchanged = false;
  // A cell that was kept has a copy of itself at the head of its chain. Starting from that copy
  // avoids listing the end twice.
  if (a->checkpoint && MatStateAreIdentical(a->checkpoint, a)) {
    from = a->checkpoint;
    unchanged = !from->checkpoint;
  }
  if (!unchanged) {
    std::vector<MatState *> chain;
    for (MatState *c = from; c; c = c->checkpoint) chain.push_back(c);
    MatState *tail = S;
    // Both ends of the chain are left out, since E and S stand for them. A chain of four entries,
    // latest first, is walked at k = 2 and then k = 1, which gives S, the earlier checkpoint, the
    // later one, E.
    for (size_t k = chain.size() >= 2 ? chain.size() - 2 : 0; k >= 1 && k < chain.size(); k--) {
      MatState *copy = ManageMatState(3, nullptr);
      copy_mat_state_values(copy, chain[k]);
      copy->prev = tail;
      tail->next = copy;
      tail = copy;
    }
    tail->next = E;
    E->prev = tail;
  }
  ManageMatState(6, a);

  ManageMatState(9, mark2);
  // The next pass may cover other columns. A slot left filled would offer it a predecessor from
  // this pass, with coordinates and a score that do not belong to its path.
  std::fill(e.cur.begin(), e.cur.end(), nullptr);
  std::fill(e.prv.begin(), e.prv.end(), nullptr);
  for (MatState *c = S; c; c = c->next) {
    c->checkpoint = nullptr;
    if (c == E) break;
  }
}

enum Kind { RECTANGLE, DIAGONAL, GLOCAL_DIAGONAL };

MatState *complete(Kind kind, Alignment *A, int *ns, int **ls, Hmm *H, Constraint_list *CL, MatState *S,
                   MatState *E, int **band) {
  if (kind == DIAGONAL) viterbiD_hmm(A, ns, ls, H, CL, S, E, band);
  else if (kind == GLOCAL_DIAGONAL) viterbiDGL_hmm(A, ns, ls, H, CL, S, E, band);
  else viterbiL_hmm(A, ns, ls, H, CL, S, E);
  // An end the model cannot reach is linked straight to S: test it first.
  if (E->sc == FORBIDDEN) {
    DisplayHmm(H);
    printf_exit(1, stderr,
                "\nERROR: The Requested Model (Cf Above) Cannot Produce the Pair-Alignment\nYou must allow extra "
                "possible transitions\n[FATAL:%s]",
                PROGRAM);
  }
  // No checkpoint lies between the ends, so another pass over the same pair would bring the same
  // result and the recursion would not end. A glocal jump from (0, 0) stays like this until
  // traceback fills it.
  if (S->next == E) return S;
  for (MatState *a = S; a && a != E;) {
    // b is fetched first, because the recursive call links its cells in between a and b. Moving on
    // to b then skips them, as that call has already handled them.
    MatState *b = a->next;
    const int di = b->i - a->i, dj = b->j - a->j;
    // Single diagonal steps are done, and runs along one group are left to traceback. From (10,
    // 10) to (60, 55) the differences are 50 and 45, so another pass follows.
    if (!(std::min(di, dj) == 0 || (di == 1 && dj == 1))) complete(kind, A, ns, ls, H, CL, a, b, band);
    a = b;
  }
  return S;
}

// The band of the diagonal aligner: diagonals up to 48 off the main one on
// both sides, and the one through the end corner.
int **diagonal_band(int len1, int len2) {
  // Row 0 carries the mode that forward_pass reads. Each further row starts with a cell (i0, j0)
  // on its diagonal, from which seglist2table takes the offset j0 - i0; UNDEFINED ends the list.
  std::vector<std::vector<int>> rows;
  rows.push_back({3, 0, 0});
  // The extra diagonal keeps the end corner reachable when the lengths differ by more than 48. For
  // lengths 100 and 30 it is i0 = 71, offset 1 - 71 = -70, which meets column 30 in row 100.
  for (int i0 = len1; i0 >= 1; i0--)
    if (i0 < 50 || (len2 <= len1 && i0 == len1 - len2 + 1)) rows.push_back({i0, 1, std::min(len1 - i0, len2 - 1)});
  for (int j0 = 2; j0 <= len2; j0++)
    if (j0 < 50 || (len1 <= len2 && j0 == len2 - len1 + 1)) rows.push_back({1, j0, std::min(len1 - 1, len2 - j0)});
  rows.push_back({UNDEFINED, 0, 0});
  int **band = declare_int((int)rows.size(), 3);
  for (size_t r = 0; r < rows.size(); r++)
    for (int k = 0; k < 3; k++) band[r][k] = rows[r][(size_t)k];
  return band;
}

int viterbi_aligner(Kind kind, Alignment *A, int *ns, int **ls, Constraint_list *CL) {
  // Needed before the first pass, since step_score hands viterbi_pos to the column_cost of the
  // states.
  A->viterbi_pos = aln2pos_simple(A, -1, ns, ls);
  MatState *S = ManageMatState(3, nullptr);
  MatState *E = ManageMatState(3, nullptr);
  Hmm *H = define_simple_model(CL);
  const int len1 = group_len(A, ls, 0), len2 = group_len(A, ls, 1);
  S->i = S->j = 0;
  S->st = H->start;
  S->sc = 0;
  E->i = len1;
  E->j = len2;
  E->st = H->end;
  int **band = kind == RECTANGLE ? nullptr : diagonal_band(len1, len2);
  complete(kind, A, ns, ls, H, CL, S, E, band);
  int *path = traceback(A, ns, ls, H, CL, S);
  viterbipath2aln(A, ns, ls, path, H);
  // E is a pool cell and the pool is given back below, so its score is read first. The cast drops
  // the fraction.
  A->score_aln = A->score = (int)E->sc;
  vfree(path);
  // All three engines are released whatever the kind, because traceback runs the plain diagonal
  // one for the other aligners too.
  viterbiD_hmm(nullptr, ns, ls, H, CL, nullptr, nullptr, nullptr);
  viterbiL_hmm(nullptr, ns, ls, H, CL, nullptr, nullptr);
  viterbiDGL_hmm(nullptr, ns, ls, H, CL, nullptr, nullptr, nullptr);
  free_Hmm(H);
  if (band) free_int(band, -1);
  free_int(A->viterbi_pos, -1);
  A->viterbi_pos = nullptr;
  return A->score_aln;
}

}  // namespace

int viterbiD_pair_wise(Alignment *A, int *ns, int **ls, Constraint_list *CL) {
  return viterbi_aligner(DIAGONAL, A, ns, ls, CL);
}

int viterbiL_pair_wise(Alignment *A, int *ns, int **ls, Constraint_list *CL) {
  return viterbi_aligner(RECTANGLE, A, ns, ls, CL);
}

int viterbiDGL_pair_wise(Alignment *A, int *ns, int **ls, Constraint_list *CL) {
  return viterbi_aligner(GLOCAL_DIAGONAL, A, ns, ls, CL);
}

MatState *RviterbiDGL_hmm(Alignment *A, int *ns, int **ls, Hmm *H, Constraint_list *CL, MatState *S, MatState *E,
                          int **band) {
  return complete(GLOCAL_DIAGONAL, A, ns, ls, H, CL, S, E, band);
}

void viterbiDGL_hmm(Alignment *A, int *ns, int **ls, Hmm *H, Constraint_list *CL, MatState *S, MatState *E,
                    int **band) {
  if (!released_on_null(engine_DGL, A)) forward_pass(engine_DGL, true, true, A, ns, ls, H, CL, S, E, band);
}

double ***viterbi_hmm(Alignment *A, int *ns, int **ls, Hmm *H, Constraint_list *CL) {
  const int len1 = group_len(A, ls, 0), len2 = group_len(A, ls, 1), nst = H->nstate;
  double ***t = static_cast<double ***>(declare_arrayN(3, sizeof(double), 2 * nst, len1 + 2, len2 + 2));
  for (int s = 0; s < 2 * nst; s++)
    for (int i = 0; i <= len1 + 1; i++)
      for (int j = 0; j <= len2 + 1; j++) t[s][i][j] = s < nst ? FORBIDDEN : UNDEFINED;
  auto emission = [&](const HmmState *B, int i, int j) -> double {
    if (B->E != FORBIDDEN) return B->E;
    if (!B->column_cost) return FORBIDDEN;
    // Table index i counts the columns used so far, so the column being aligned is i - 1, and
    // likewise j - 1.
    const int c = B->column_cost(A, A->viterbi_pos, ns[0], ls[0], i - 1, A->viterbi_pos, ns[1], ls[1], j - 1, CL);
    return c == UNDEFINED ? FORBIDDEN : c;
  };
  for (int i = 0; i <= len1; i++)
    for (int j = 0; j <= len2; j++)
      for (int s = 0; s < nst; s++) {
        if (s == H->start || s == H->end) continue;
        const HmmState *B = H->state[s];
        const int pi = i - B->DI, pj = j - B->DJ;
        // States that consume nothing are skipped, so each predecessor lies in an earlier cell and
        // is final when it is read.
        if (pi < 0 || pj < 0 || (pi == i && pj == j)) continue;
        double best = FORBIDDEN;
        int from = UNDEFINED;
        // From (0, 0) START is the only predecessor considered, with the transition cost as the
        // whole score so far.
        if (pi == 0 && pj == 0) {
          best = H->trans_cost[H->start][s];
          from = H->start;
        } else {
          for (int k = 1; k <= H->from_list[s][0]; k++) {
            const int p = H->from_list[s][k];
            if (p == H->start || p == H->end) continue;
            if (t[p][pi][pj] == FORBIDDEN || H->trans_cost[p][s] == FORBIDDEN) continue;
            const double v = t[p][pi][pj] + H->trans_cost[p][s];
            if (best == FORBIDDEN || v > best) best = v, from = p;
          }
        }
        if (best == FORBIDDEN) continue;
        // Asked for only once a path arrives, which spares the column_cost call for unreachable
        // cells.
        const double em = emission(B, i, j);
        if (em == FORBIDDEN) continue;
        t[s][i][j] = best + em;
        t[nst + s][i][j] = from;
      }
  // END is filled at the corner alone, so the path must use up both groups. If no state gets
  // there, from stays UNDEFINED and viterbi2path returns an empty path.
  double best = FORBIDDEN;
  int from = UNDEFINED;
  for (int s = 0; s < nst; s++) {
    if (s == H->start || s == H->end) continue;
    if (t[s][len1][len2] == FORBIDDEN || H->trans_cost[s][H->end] == FORBIDDEN) continue;
    const double v = t[s][len1][len2] + H->trans_cost[s][H->end];
    if (best == FORBIDDEN || v > best) best = v, from = s;
  }
  t[H->end][len1][len2] = best;
  t[nst + H->end][len1][len2] = from;
  return t;
}

int *viterbi2path(int len1, int len2, Hmm *H, double ***table) {
  const int nst = H->nstate;
  std::vector<int> states;
  int s = (int)table[nst + H->end][len1][len2];
  for (int i = len1, j = len2; s != UNDEFINED && s != H->start && (i > 0 || j > 0);) {
    states.push_back(s);
    // The predecessor is stored at the cell where s ends, so it is read before i and j move back.
    // A state with DI 1 and DJ 1 at (5, 7) names the state that ends at (4, 6).
    const int p = (int)table[nst + s][i][j];
    i -= H->state[s]->DI;
    j -= H->state[s]->DJ;
    s = p;
  }
  std::reverse(states.begin(), states.end());
  return states2path(states);
}

int viterbi_pair_wise_OLD(Alignment *A, int *ns, int **ls, Constraint_list *CL) {
  A->viterbi_pos = aln2pos_simple(A, -1, ns, ls);
  Hmm *H = define_two_mat_model(CL);
  const int len1 = group_len(A, ls, 0), len2 = group_len(A, ls, 1);
  double ***t = viterbi_hmm(A, ns, ls, H, CL);
  int *path = viterbi2path(len1, len2, H, t);
  const double score = t[H->end][len1][len2];
  viterbipath2aln(A, ns, ls, path, H);
  A->score_aln = A->score = (int)score;
  vfree(path);
  free_arrayN(t, 3);
  free_Hmm(H);
  free_int(A->viterbi_pos, -1);
  A->viterbi_pos = nullptr;
  return A->score_aln;
}

MatState *RviterbiD_hmm(Alignment *A, int *ns, int **ls, Hmm *H, Constraint_list *CL, MatState *S, MatState *E,
                        int **band) {
  return complete(DIAGONAL, A, ns, ls, H, CL, S, E, band);
}

MatState *RviterbiL_hmm(Alignment *A, int *ns, int **ls, Hmm *H, Constraint_list *CL, MatState *S, MatState *E) {
  return complete(RECTANGLE, A, ns, ls, H, CL, S, E, nullptr);
}

void viterbiD_hmm(Alignment *A, int *ns, int **ls, Hmm *H, Constraint_list *CL, MatState *S, MatState *E, int **band) {
  if (!released_on_null(engine_D, A)) forward_pass(engine_D, true, false, A, ns, ls, H, CL, S, E, band);
}

void viterbiL_hmm(Alignment *A, int *ns, int **ls, Hmm *H, Constraint_list *CL, MatState *S, MatState *E) {
  if (!released_on_null(engine_L, A)) forward_pass(engine_L, false, false, A, ns, ls, H, CL, S, E, nullptr);
}

double lu_RviterbiD_hmm(Alignment *A, int *ns, int **ls, Hmm *H, Constraint_list *CL, MatState *a, MatState *b) {
  return step_score(A, ns, ls, H, CL, a, b);
}

double lu_RviterbiDGL_hmm(Alignment *A, int *ns, int **ls, Hmm *H, Constraint_list *CL, MatState *a, MatState *b) {
  return step_score(A, ns, ls, H, CL, a, b);
}

namespace {

double step_score(Alignment *A, int *ns, int **ls, Hmm *H, Constraint_list *CL, MatState *a, MatState *b) {
  if (a->sc == FORBIDDEN) return FORBIDDEN;
  const int di = b->i - a->i, dj = b->j - a->j;
  const HmmState *B = H->state[b->st];
  const double t = H->trans_cost[a->st][b->st];
  if (t == FORBIDDEN) return FORBIDDEN;
  // A step that advances in both groups is charged one transition and one emission, however far
  // apart the cells are. This is what makes the glocal jump from (0, 0) free of gap costs.
  if (std::min(di, dj) != 0) {
    double em = B->E;
    // FORBIDDEN as the fixed emission means that the state scores its columns through column_cost;
    // without such a function it cannot be entered here.
    if (em == FORBIDDEN) {
      if (!B->column_cost) return FORBIDDEN;
      em = B->column_cost(A, A->viterbi_pos, ns[0], ls[0], b->i - 1, A->viterbi_pos, ns[1], ls[1], b->j - 1, CL);
    }
    if (em == FORBIDDEN) return FORBIDDEN;
    return a->sc + t + em;
  }
  // A run of n gap columns costs one entry, n - 1 self transitions and n emissions. With t = -10,
  // self = -1, E = -2 and n = 4 it adds -10 - 3 - 8 = -21.
  const int n = std::max(di, dj);
  double sc = a->sc + t;
  const double self = H->trans_cost[b->st][b->st];
  if (self != FORBIDDEN) sc += (n - 1) * self;
  if (B->E != FORBIDDEN) sc += n * B->E;
  return sc;
}

}  // namespace

int *traceback(Alignment *A, int *ns, int **ls, Hmm *H, Constraint_list *CL, MatState *S) {
  std::vector<int> states;
  for (MatState *c = S; c && c->st != H->end;) {
    print_mat_state(c, "\n\tTraceback");
    MatState *n = c->next;
    // a glocal start may enter a gap state on (1, 1) in one jump
    const bool jump = n && n->st != H->end && n->i - c->i == 1 && n->j - c->j == 1 &&
                      !(H->state[n->st]->DI == 1 && H->state[n->st]->DJ == 1);
    if (n && (n->i - c->i > 1 || n->j - c->j > 1 || jump)) {
      // Without a band every column is visited. A run from (10, 10) to (10, 25) comes back with
      // its 14 inner cells linked in, and n becomes the first of them.
      RviterbiD_hmm(A, ns, ls, H, CL, c, n, nullptr);
      n = c->next;
    }
    states.push_back(c->st);
    // c goes back to the pool only after its successor has been read into n.
    ManageMatState(6, c);
    c = n;
  }
  return states2path(states);
}

Alignment *viterbipath2aln(Alignment *A, int *ns, int **ls, int *path, Hmm *H) {
  int ncol = 0;
  // Paths from traceback begin with START, which stands for no column, while those from
  // viterbi2path do not contain it. Both kinds are accepted.
  for (int k = 0; path[k] != UNDEFINED; k++)
    if (path[k] != H->start) ncol++;
  if (ncol >= A->declared_len) A = realloc_aln2(A, A->max_n_seq, 2 * ncol);
  // The new row is built apart from the text, since inserted gaps would otherwise overwrite
  // residues that are still to be read.
  std::vector<char> row((size_t)ncol + 1);
  for (int g = 0; g < 2; g++) {
    // Measured before the first row of the group is rewritten, as that row is the one measured.
    const int expected = group_len(A, ls, g);
    for (int r = 0; r < ns[g]; r++) {
      char *text = A->seq_al[ls[g][r]];
      int taken = 0, col = 0;
      for (int k = 0; path[k] != UNDEFINED; k++) {
        if (path[k] == H->start) continue;
        const HmmState *st = H->state[path[k]];
        const int step = g == 0 ? st->DI : st->DJ;
        // Gaps already in a row are taken like residues, so the group's columns stay together. For
        // steps (1,1), (1,0), (1,1) a second-group row "AC" becomes "A-C".
        row[(size_t)col++] = step ? text[taken++] : '-';
      }
      row[(size_t)col] = '\0';
      // A path that does not fit the row is reported, but the row is still written.
      if (taken != expected)
        fprintf(stderr, "\nERROR: Wrong Size Of Alignmnent (Real %d, Observed %d)[FATAL:%s]", expected, taken,
                PROGRAM);
      memcpy(text, row.data(), (size_t)col + 1);
    }
  }
  A->len_aln = ncol;
  A->nseq = ns[0] + ns[1];
  return A;
}

int **seglist2table(int **band, int len1, int len2) {
  (void)len1;
  std::set<int> offsets;
  if (band)
    for (int r = 1; band[r][0] != UNDEFINED; r++) offsets.insert(band[r][1] - band[r][0]);
  // Both lists hold their count at index 0. With len2 = 3 and offsets -1, 0, 2 they are 4, 0, 1,
  // 2, 3 and 4, 0, -1, 0, 2; the first entry of the second is column 0 itself, not an offset.
  int **lists = declare_int(2, std::max(len2 + 2, (int)offsets.size() + 2));
  lists[0][0] = len2 + 1;
  for (int j = 0; j <= len2; j++) lists[0][j + 1] = j;
  lists[1][0] = (int)offsets.size() + 1;
  lists[1][1] = 0;
  int k = 2;
  for (int d : offsets) lists[1][k++] = d;
  return lists;
}

int seq_viterbi_pair_wise(Alignment *A, int *, int **, Constraint_list *) {
  ungap(A->seq_al[0]);
  analyze_sequence(A->seq_al[0], nullptr);
  myexit(1);
  return 0;
}

double **seq_viterbi_hmm(const char *seq, Hmm *H) {
  const int len = (int)strlen(seq), nst = H->nstate;
  double **t = declare_double(2 * nst, len + 2);
  for (int s = 0; s < nst; s++)
    for (int i = 0; i <= len + 1; i++) {
      t[s][i] = FORBIDDEN;
      t[nst + s][i] = UNDEFINED;
    }
  t[H->start][0] = 0;
  for (int i = 0; i <= len; i++)
    for (int s = 0; s < nst; s++) {
      if (s == H->start || s == H->end) continue;
      const HmmState *S = H->state[s];
      if (i - S->DI < 0) continue;
      double best = FORBIDDEN;
      int from = UNDEFINED;
      // The state's first step can come from START alone, so from_list is not searched.
      if (i == S->DI) {
        best = H->trans_cost[H->start][s];
        from = H->start;
      } else {
        for (int k = 1; k <= H->from_list[s][0]; k++) {
          const int p = H->from_list[s][k];
          if (p == H->start || p == H->end) continue;
          if (t[p][i - S->DI] == FORBIDDEN || H->trans_cost[p][s] == FORBIDDEN) continue;
          const double v = t[p][i - S->DI] + H->trans_cost[p][s];
          if (best == FORBIDDEN || v > best) {
            best = v;
            from = p;
          }
        }
      }
      // With DI 1, position i reads residue i - 1. A state with DI 0 at the end of the sequence
      // has no residue left and gets code 0.
      const unsigned char c = (unsigned char)(i - S->DI < len ? seq[i - S->DI] : 0);
      // The table is preferred over the function. A state with neither cannot emit and stays
      // FORBIDDEN.
      const double em = S->emission_table ? S->emission_table[c]
                                          : (S->emission_fn ? S->emission_fn(H, H->state[s], c) : FORBIDDEN);
      if (best == FORBIDDEN || em == FORBIDDEN) continue;
      t[s][i] = em + best;
      t[nst + s][i] = from;
    }
  double best = FORBIDDEN;
  int from = UNDEFINED;
  for (int p = 0; p < nst; p++) {
    if (p == H->start || p == H->end) continue;
    if (t[p][len] == FORBIDDEN || H->trans_cost[p][H->end] == FORBIDDEN) continue;
    const double v = t[p][len] + H->trans_cost[p][H->end];
    if (best == FORBIDDEN || v > best) {
      best = v;
      from = p;
    }
  }
  t[H->end][len] = best;
  t[nst + H->end][len] = from;
  return t;
}

int *seq_viterbi2path(const char *seq, Hmm *H, double **table) {
  const int len = (int)strlen(seq), nst = H->nstate;
  std::vector<int> states;
  int s = (int)table[nst + H->end][len];
  int i = len;
  while (i > 0 && s != UNDEFINED && s != H->start) {
    states.push_back(s);
    // Read before i moves, because it is stored at the position where s ends.
    const int p = (int)table[nst + s][i];
    i -= H->state[s]->DI;
    s = p;
  }
  std::reverse(states.begin(), states.end());
  return states2path(states);
}

double analyze_sequence(const char *seq, Hmm *H) {
  // Holds the model only if it was built here, so a model passed in stays with the caller.
  Hmm *own = nullptr;
  if (!H) {
    H = own = bound_hmm(define_full_model(5, "_first", gorbel_emission));
    DisplayHmm(H);
  }
  double **t = seq_viterbi_hmm(seq, H);
  int *path = seq_viterbi2path(seq, H, t);
  // Taken out before the table is freed.
  const double score = t[H->end][strlen(seq)];
  vfree(path);
  free_double(t, -1);
  free_Hmm(own);
  return score;
}
