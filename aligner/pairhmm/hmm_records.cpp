/*
 * Builds the state models of the pairwise aligners and runs the pool of matrix cells. A model
 * starts as blank states from declare_hmm, gets names, steps, costs and transitions by target
 * name, and is then resolved by bound_hmm into a cost matrix plus from and to lists. Names must
 * therefore be final before bounding. define_full_model is the exception that leaves bounding to
 * its caller. Cells move between two file-level lists, in use and free, which ManageMatState and
 * CopyMatState share, so a cell's Free flag must match the list it is on.
 */
#include "pairhmm/hmm_records.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "library/column_costs.h"
#include "base/array_stats.h"
#include "base/arrays.h"
#include "base/memory.h"

namespace {

// Compared with == and != throughout, which works because the value is only copied, never computed
// with; bound_hmm skips it when scaling for the same reason.
const double FORBIDDEN = (double)UNDEFINED;

// Cuts names to 99 characters plus the terminator, the size of the name fields.
void set_name(char *dst, const char *name) {
  snprintf(dst, 100, "%s", name);
}

using Trans = std::pair<const char *, double>;

// Transitions are appended after those already present, so filling the same state twice adds to
// its list. An E equal to H->forbidden leaves the score to cost.
HmmState *fill_state(Hmm *H, int index, const char *name, int DI, int DJ, double E, Dp_cost_func cost,
                     std::initializer_list<Trans> trans) {
  HmmState *S = H->state[index];
  set_name(S->name, name);
  S->index = index;
  S->DI = DI;
  S->DJ = DJ;
  S->E = E;
  S->column_cost = cost;
  for (const Trans &t : trans) {
    // declare_hmm allocates nstate records per state, so further transitions are dropped rather
    // than written past the array.
    if (S->ntrans >= H->nstate) break;
    set_name(S->trans[S->ntrans]->name, t.first);
    S->trans[S->ntrans]->cost = t.second;
    S->ntrans++;
  }
  return S;
}

// START and END of the pair models; START reaches the listed states.
void start_end(Hmm *H, std::initializer_list<Trans> from_start) {
  fill_state(H, H->start, "START", 0, 0, 0, nullptr, from_start);
  fill_state(H, H->end, "END", 0, 0, 0, nullptr, {});
}

// Leaves heap_up, heap_down and Free alone, so a cell can be reset while it is linked in a list.
void reset_cell(MatState *c) {
  c->i = c->j = 0;
  c->st = c->pst = UNDEFINED;
  c->sc = FORBIDDEN;
  c->next = c->prev = c->checkpoint = nullptr;
}

// The pool: in-use and free lists, linked by heap_up (towards the top) and
// heap_down.
MatState *in_use_top = nullptr;
MatState *free_top = nullptr;
int n_allocated = 0, n_free = 0;

MatState *new_cell(int is_free) {
  MatState *c = static_cast<MatState *>(vcalloc(1, sizeof(MatState)));
  reset_cell(c);
  c->Free = is_free;
  return c;
}

// Expects a cell that is on no list. Counters and the Free flag are the caller's job.
void push(MatState **top, MatState *c) {
  c->heap_up = nullptr;
  c->heap_down = *top;
  if (*top) (*top)->heap_up = c;
  *top = c;
}

// top must be the list that holds c, otherwise that list's head would keep pointing at a cell that
// has left.
void unlink_cell(MatState **top, MatState *c) {
  if (c->heap_up) c->heap_up->heap_down = c->heap_down;
  if (c->heap_down) c->heap_down->heap_up = c->heap_up;
  if (*top == c) *top = c->heap_down;
  c->heap_up = c->heap_down = nullptr;
}

void free_list(MatState *top) {
  while (top) {
    // Read before vfree, since the link lives in the cell being freed.
    MatState *down = top->heap_down;
    vfree(top);
    top = down;
  }
}

}  // namespace

// START is state 0 and END state 1, so models fill their own states from index 2 and nstate must
// be at least 2. The zeroed memory matters: ntrans starts at 0 and the null tables tell bound_hmm
// to allocate them.
Hmm *declare_hmm(int nstate) {
  Hmm *H = static_cast<Hmm *>(vcalloc(1, sizeof(Hmm)));
  H->free = 0.0;
  H->forbidden = FORBIDDEN;
  H->start = 0;
  H->end = 1;
  H->nstate = nstate;
  H->state = static_cast<HmmState **>(vcalloc(nstate, sizeof(HmmState *)));
  for (int a = 0; a < nstate; a++) {
    HmmState *S = static_cast<HmmState *>(vcalloc(1, sizeof(HmmState)));
    S->index = a;
    S->emission_table = static_cast<double *>(vcalloc(256, sizeof(double)));
    S->trans = static_cast<HmmTransition **>(vcalloc(nstate, sizeof(HmmTransition *)));
    for (int t = 0; t < nstate; t++) S->trans[t] = static_cast<HmmTransition *>(vcalloc(1, sizeof(HmmTransition)));
    H->state[a] = S;
  }
  return H;
}

// Call it once per model: trans_cost is rebuilt from the transition records on each call, but E is
// scaled in place and would grow tenfold again.
Hmm *bound_hmm(Hmm *H) {
  const int n = H->nstate;
  if (!H->trans_cost) H->trans_cost = declare_double(n, n);
  // One column more than there are states, because slot 0 holds the count.
  if (!H->from_list) H->from_list = declare_int(n, n + 1);
  if (!H->to_list) H->to_list = declare_int(n, n + 1);
  for (int a = 0; a < n; a++) {
    H->from_list[a][0] = H->to_list[a][0] = 0;
    for (int b = 0; b < n; b++) H->trans_cost[a][b] = H->forbidden;
  }
  for (int a = 0; a < n; a++) {
    HmmState *S = H->state[a];
    // Turns target names into indices. A name that fits no state is ignored, and a target listed
    // twice keeps the later cost.
    for (int t = 0; t < S->ntrans; t++)
      for (int b = 0; b < n; b++)
        if (strncmp(S->trans[t]->name, H->state[b]->name, 100) == 0) {
          H->trans_cost[a][b] = S->trans[t]->cost;
          break;
        }
  }
  for (int a = 0; a < n; a++)
    for (int b = 0; b < n; b++)
      if (H->trans_cost[a][b] != H->forbidden) {
        // The count is raised first, so the first entry lands in slot 1.
        H->from_list[b][++H->from_list[b][0]] = a;
        H->to_list[a][++H->to_list[a][0]] = b;
      }
  for (int a = 0; a < n; a++) {
    // Scales costs to tenths: a gap opening of -10 becomes -100 and an E of -1 becomes -10.
    // Forbidden values must stay exact to be recognised later.
    if (H->state[a]->E != H->forbidden) H->state[a]->E *= 10;
    for (int b = 0; b < n; b++)
      if (H->trans_cost[a][b] != H->forbidden) H->trans_cost[a][b] *= 10;
  }
  return H;
}

// Returns null so that the caller can clear its pointer in the same statement.
Hmm *free_Hmm(Hmm *H) {
  if (!H) return nullptr;
  const int n = H->nstate;
  if (H->trans_cost) free_double(H->trans_cost, -1);
  if (H->from_list) free_int(H->from_list, -1);
  if (H->to_list) free_int(H->to_list, -1);
  for (int a = 0; a < n; a++) {
    HmmState *S = H->state[a];
    vfree(S->emission_table);
    // Runs to nstate, not ntrans, because declare_hmm allocates the unused records too.
    for (int t = 0; t < n; t++) vfree(S->trans[t]);
    vfree(S->trans);
    vfree(S);
  }
  vfree(H->state);
  vfree(H);
  return nullptr;
}

// Before bound_hmm the lists are null and only the states print; afterwards E and the costs appear
// multiplied by ten.
void DisplayHmm(Hmm *H) {
  for (int a = 0; a < H->nstate; a++) {
    HmmState *S = H->state[a];
    fprintf(stderr, "\nSTATE %d: %s\n", a, S->name);
    fprintf(stderr, "\n\tDI %d", S->DI);
    fprintf(stderr, "\n\tDJ %d", S->DJ);
    fprintf(stderr, "\n\tE  %f", S->E);
    fprintf(stderr, "\nReached FROM: ");
    if (H->from_list)
      for (int k = 1; k <= H->from_list[a][0]; k++) {
        const int f = H->from_list[a][k];
        fprintf(stderr, "[ %s %f ] ", H->state[f]->name, H->trans_cost[f][a]);
      }
    fprintf(stderr, "\nGoes TO: ");
    if (H->to_list)
      for (int k = 1; k <= H->to_list[a][0]; k++) {
        const int t = H->to_list[a][k];
        fprintf(stderr, "[ %s %f ] ", H->state[t]->name, H->trans_cost[a][t]);
      }
  }
}

Hmm *define_simple_model(Constraint_list *CL) {
  Hmm *H = declare_hmm(5);
  const double F = H->forbidden;
  start_end(H, {{"MATCH", 0}, {"INSERT", 0}, {"DELETE", 0}, {"END", 0}});
  fill_state(H, 2, "MATCH", 1, 1, F, CL ? CL->get_dp_cost : nullptr,
             {{"MATCH", 0}, {"INSERT", -10}, {"DELETE", -10}, {"END", 0}});
  // The 10 towards END cancels the -10 paid from MATCH, so a closing gap has no net opening cost;
  // START enters gaps at 0 as well.
  fill_state(H, 3, "INSERT", 1, 0, -1, nullptr, {{"MATCH", 0}, {"INSERT", 0}, {"DELETE", 0}, {"END", 10}});
  fill_state(H, 4, "DELETE", 0, 1, -1, nullptr, {{"MATCH", 0}, {"DELETE", 0}, {"INSERT", 0}, {"END", 10}});
  return bound_hmm(H);
}

// MATCH1 and MATCH2 have no direct transition between them, so a path changes matrix only through
// INSERT or DELETE.
Hmm *define_two_mat_model(Constraint_list *) {
  Hmm *H = declare_hmm(8);
  const double F = H->forbidden;
  start_end(H, {{"MATCH1", 0}, {"MATCH2", 0}, {"INSERT", 0}, {"DELETE", 0}, {"END", 0}});
  fill_state(H, 2, "MATCH1", 1, 1, F, get_dp_cost_pam_matrix,
             {{"MATCH1", 0}, {"INSERT", -15}, {"DELETE", -15}, {"END", 0}});
  fill_state(H, 3, "MATCH2", 1, 1, F, get_dp_cost_blosum_matrix,
             {{"MATCH2", 0}, {"INSERT", -15}, {"DELETE", -15}, {"END", 0}});
  fill_state(H, 4, "INSERT", 1, 0, -2, nullptr,
             {{"MATCH2", 0}, {"MATCH1", 0}, {"INSERT", 0}, {"LINSERT", -6}, {"END", 15}});
  // Reached from INSERT and left only through it. Entering costs -6 but each step costs -1 instead
  // of -2, so six steps here (-6 - 6 = -12) equal six INSERT steps.
  fill_state(H, 5, "LINSERT", 1, 0, -1, nullptr, {{"INSERT", 0}, {"LINSERT", 0}});
  fill_state(H, 6, "DELETE", 0, 1, -2, nullptr,
             {{"MATCH2", 0}, {"MATCH1", 0}, {"DELETE", 0}, {"LDELETE", -6}, {"END", 15}});
  fill_state(H, 7, "LDELETE", 0, 1, -1, nullptr, {{"DELETE", 0}, {"LDELETE", 0}});
  return bound_hmm(H);
}

// MATCH has no transition to a gap state: a path must pass through NOMATCH first, and gaps return
// to MATCH the same way.
Hmm *define_mnm_model(Constraint_list *CL) {
  Hmm *H = declare_hmm(6);
  const double F = H->forbidden;
  start_end(H, {{"MATCH", 0}, {"NOMATCH", 0}, {"INSERT", 0}, {"DELETE", 0}, {"END", 0}});
  fill_state(H, 2, "MATCH", 1, 1, F, CL ? CL->get_dp_cost : nullptr, {{"MATCH", 0}, {"NOMATCH", 20}, {"END", 0}});
  fill_state(H, 3, "NOMATCH", 1, 1, 0, nullptr,
             {{"NOMATCH", 0}, {"MATCH", 0}, {"INSERT", 0}, {"DELETE", 0}, {"END", 0}});
  fill_state(H, 4, "INSERT", 1, 0, 0, nullptr, {{"NOMATCH", 0}, {"INSERT", 0}, {"END", 0}});
  fill_state(H, 5, "DELETE", 0, 1, 0, nullptr, {{"NOMATCH", 0}, {"DELETE", 0}, {"END", 0}});
  return bound_hmm(H);
}

Hmm *define_probcons_model(Constraint_list *CL) {
  Hmm *H = declare_hmm(7);
  const double F = H->forbidden;
  start_end(H, {{"MATCH", 0}, {"INSERT", 0}, {"DELETE", 0}, {"END", 0}});
  fill_state(H, 2, "MATCH", 1, 1, F, CL ? CL->get_dp_cost : nullptr,
             {{"MATCH", 0}, {"INSERT", -10}, {"DELETE", -10}, {"END", 0}});
  fill_state(H, 3, "INSERT", 1, 0, -1, nullptr, {{"MATCH", 0}, {"INSERT", 0}, {"LINSERT", -100}, {"END", 10}});
  // Has no transition to MATCH or END, so a path must step back to INSERT before it can leave the
  // gap.
  fill_state(H, 4, "LINSERT", 1, 0, -100, nullptr, {{"INSERT", 0}, {"LINSERT", 0}});
  fill_state(H, 5, "DELETE", 0, 1, -1, nullptr, {{"MATCH", 0}, {"DELETE", 0}, {"LDELETE", -100}, {"END", 10}});
  fill_state(H, 6, "LDELETE", 0, 1, -100, nullptr, {{"DELETE", 0}, {"LDELETE", 0}});
  return bound_hmm(H);
}

// Letters skip START and END: n = 3 with suffix "x" gives START, END, ax, bx, cx. A null suffix
// counts as empty.
char **produce_state_name(int n, const char *suffix, Hmm *H) {
  char **names = declare_char(n + 2, 100);
  set_name(names[H->start], "START");
  set_name(names[H->end], "END");
  int letter = 0;
  for (int a = 0; a < n + 2; a++) {
    if (a == H->start || a == H->end) continue;
    snprintf(names[a], 100, "%c%s", 'a' + (letter++ % 26), suffix ? suffix : "");
  }
  return names;
}

// Connects the states fully, except that nothing enters START, nothing leaves END and START cannot
// go straight to END. With n = 2, START gets 2 transitions and each emitting state 3, which fits
// the n + 2 records.
Hmm *define_full_model(int n, const char *suffix, double (*emission_fn)(Hmm *, HmmState *, int)) {
  Hmm *H = declare_hmm(n + 2);
  char **names = produce_state_name(n, suffix, H);
  for (int a = 0; a < n + 2; a++) {
    HmmState *S = H->state[a];
    set_name(S->name, names[a]);
    S->index = a;
    if (a != H->start && a != H->end) {
      S->DI = 1;
      S->DJ = 0;
      S->E = 0;
      for (int c = 0; c < 256; c++) S->emission_table[c] = H->free;
      S->emission_fn = emission_fn;
    }
  }
  for (int a = 0; a < n + 2; a++) {
    if (a == H->end) continue;
    HmmState *S = H->state[a];
    for (int b = 0; b < n + 2; b++) {
      if (b == H->start || (a == H->start && b == H->end)) continue;
      set_name(S->trans[S->ntrans]->name, names[b]);
      S->trans[S->ntrans]->cost = H->free;
      S->ntrans++;
    }
  }
  free_char(names, -1);
  return H;
}

// c is a byte value from 0 to 255. It is free only in a state whose name begins with that exact
// character, case included; '*' is also free in a state whose name begins with 'E', such as END.
double gorbel_emission(Hmm *H, HmmState *S, int c) {
  if (c == (unsigned char)S->name[0] || (c == '*' && S->name[0] == 'E')) return H->free;
  return H->forbidden;
}

// To release in bulk, fetch the current top with mode 4 and null, take cells, pass that top to
// mode 4 again, then give the returned cell to mode 9.
MatState *ManageMatState(int mode, MatState *cell) {
  if (!free_top) {
    push(&free_top, new_cell(1));
    n_free++;
  }
  // Refills while one free cell remains, so mode 3 always finds a cell and leaves the list
  // non-empty. The very first call ends with 1001 free cells.
  if (!free_top->heap_down) {
    // A bottom cell that is not counted in n_allocated, so a mark can be taken before any cell has
    // been handed out.
    if (!in_use_top) push(&in_use_top, new_cell(0));
    for (int k = 0; k < 1000; k++) push(&free_top, new_cell(1));
    n_free += 1000;
  }
  switch (mode) {
    case 3: {
      MatState *c = free_top;
      unlink_cell(&free_top, c);
      push(&in_use_top, c);
      c->Free = 0;
      reset_cell(c);
      n_free--;
      n_allocated++;
      return c;
    }
    case 4:
      if (!cell) return in_use_top;
      // Records the earlier mark on the present top, which makes the pair delimit the cells taken
      // in between.
      in_use_top->mark_base = cell;
      return in_use_top;
    case 6:
      // Null and cells already given back are ignored, so the counters move once per release.
      if (cell && !cell->Free) {
        reset_cell(cell);
        cell->Free = 1;
        unlink_cell(&in_use_top, cell);
        push(&free_top, cell);
        n_allocated--;
        n_free++;
      }
      return nullptr;
    case 8:
      free_list(in_use_top);
      free_list(free_top);
      in_use_top = free_top = nullptr;
      return nullptr;
    case 9: {
      // A mark equal to the cell means nothing was taken since. The base must still be in use
      // below the cell, as its heap_up gives the start of the stretch.
      if (!cell || cell->mark_base == cell || cell->Free || !cell->mark_base) return nullptr;
      MatState *base = cell->mark_base;
      MatState *above = cell->heap_up;
      // With base b and then x, y, z taken in that order and y marked, x and y are released, z
      // closes onto b, and b stays in use.
      MatState *lowest = base->heap_up;
      // The in-use list closes around the stretch lowest..cell.
      base->heap_up = above;
      if (above) above->heap_down = base;
      else in_use_top = base;
      lowest->heap_down = free_top;
      if (free_top) free_top->heap_up = lowest;
      cell->heap_up = nullptr;
      free_top = cell;
      // The old free cells below already have Free set, which stops the walk. Values are not
      // cleared here; mode 3 does that on the next take.
      for (MatState *c = cell; c && !c->Free; c = c->heap_down) {
        c->Free = 1;
        n_allocated--;
        n_free++;
      }
      return nullptr;
    }
    case 10:
      fprintf(stderr, "\nAllocated: %d Free %d", n_allocated, n_free);
      return nullptr;
    default:
      return nullptr;
  }
}

void copy_mat_state_values(MatState *dst, const MatState *src) {
  dst->i = src->i;
  dst->j = src->j;
  dst->st = src->st;
  dst->pst = src->pst;
  dst->sc = src->sc;
  dst->next = src->next;
  dst->prev = src->prev;
  dst->checkpoint = src->checkpoint;
}

// Use the returned cell, not dst: a null or given-back dst is replaced by a new one. A null or
// given-back src yields a blank cell.
MatState *CopyMatState(MatState *src, MatState *dst) {
  if (!dst || dst->Free) dst = ManageMatState(3, nullptr);
  if (src && !src->Free) {
    copy_mat_state_values(dst, src);
  } else {
    reset_cell(dst);
  }
  return dst;
}

// The larger step from a to b: from (2, 3) to (5, 9) it is 6, where MinDeltaMatState gives 3. The
// -1 for a null cell can also be a real difference when b lies before a.
int MaxDeltaMatState(MatState *a, MatState *b) {
  if (!a || !b) return -1;
  const int di = b->i - a->i, dj = b->j - a->j;
  return di > dj ? di : dj;
}

int MinDeltaMatState(MatState *a, MatState *b) {
  if (!a || !b) return -1;
  const int di = b->i - a->i, dj = b->j - a->j;
  return di < dj ? di : dj;
}

// Compares position and state only; score, previous state and links may differ.
int MatStateAreIdentical(MatState *a, MatState *b) {
  return a && b && a->i == b->i && a->j == b->j && a->st == b->st;
}

void print_mat_state(MatState *c, const char *label) {
  if (!c) fprintf(stderr, "%s: Cell is undefined", label);
  else
    fprintf(stderr, "%s: i=%d j=%d st=%d pst=%d sc=%d Free %d", label, c->i, c->j, c->st, c->pst, (int)c->sc, c->Free);
}

// Follows next until null, so the chain must not loop.
void testfunc(MatState *cell, const char *label) {
  if (!cell) return;
  fprintf(stderr, "\n#### %s ", label);
  for (MatState *c = cell; c; c = c->next) print_mat_state(c, "\n\t");
  fprintf(stderr, "\n");
}
