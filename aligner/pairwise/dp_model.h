#pragma once
// State-model dynamic programming: a Dp_Model describes states, allowed
// transitions, moves and costs as data; two banded engines find the best
// state path (Dp_Result). The generic engine takes every cost from the
// model's cost functions; the cDNA engine takes state costs from numbers in
// the model and scores match states on translated frame rows.
// Models are built and freed by their owners (free_dp_model); results
// belong to the caller (free_dp_result). The engines keep their work tables
// between calls; make_fast_generic_dp_pair_wise(NULL, ...) releases them.
// A model's band is spent by one call (its [0] and [n + 1] are overwritten).
// Every path begins with a step from START into its first state, also at the
// origin cell.

#include "library/constraint_list.h"

struct Alignment;

struct Dp_Model {
  int *band;  // [0] = n, [1..n] ascending diagonals, room for [n + 1]
  int tg_mode;
  int fs_tg_mode;
  int gop, gep, f_gop, f_gep;  // x 10
  int n_states;                // START and END included
  int start;                   // = number of ordinary states
  int end;                     // start + 1
  char **state_name;           // 100 characters per state, or null
  int **trans;                 // [from][to]; UNDEFINED forbids
  int **state;                 // n_states rows of 10 properties
  int **pred;                  // per state: [0] count, then ordinary predecessors
  Dp_cost_func **cost_fn;      // per ordinary state: three cost functions (generic engine)
  int emits1_at, emits2_at, row_step_at, diag_step_at, cost_at, start_cost_at, term_cost_at;
  Constraint_list *CL;
  int type_at, frame1_at, frame2_at;
  int code_other, code_ins, code_del, code_match, code_codon2, code_codon3;
};

struct Dp_Result {
  int *path;  // START, one state per step, then END just after the counted part
  int len;    // steps counted in path, START included
  int score;
  Dp_Model *model;  // set by callers that hand the result on
};

// Generic engine on A's groups; null A releases the work tables (returns null).
Dp_Result *make_fast_generic_dp_pair_wise(Alignment *A, int *ns, int **ls, Dp_Model *M);
// cDNA engine: group 1 reads frame rows 0-2 of A, group 2 rows 3-5; more
// than two sequences in the two groups stop the run.
Dp_Result *make_fast_dp_pair_wise(Alignment *A, int *ns, int **ls, Constraint_list *CL, Dp_Model *M);
// Null accepted. free_dp_result leaves the model alone.
void free_dp_result(Dp_Result *R);
void free_dp_model(Dp_Model *M);
// A model of n_states states with zeroed tables (trans all UNDEFINED), its
// state rows, pred lists and (for n_ordinary > 0) cost_fn arrays allocated.
Dp_Model *declare_dp_model(int n_states, int start);
// Fills M->pred from M->trans.
void dp_model_fill_pred(Dp_Model *M);
