#pragma once
// State models of the Viterbi pairwise aligners (viterbi_aligners.h): named
// states with their step sizes, emissions and transitions, and the matrix
// cells with their process-wide pool. A model is built by declare_hmm (or
// one of the define_ functions), bounded once and freed with free_Hmm, which
// frees everything below it. Cells come from ManageMatState and go back to
// it; the pool frees them only with mode 8.

#include "library/constraint_list.h"

struct Hmm;
struct HmmState;

struct HmmTransition {
  char name[100];  // target state
  double cost;
};

struct HmmState {
  char name[100];
  int index;
  int DJ;  // characters of the second group consumed per step
  int DI;  // characters of the first group consumed per step
  double E;  // forbidden: scored by column_cost
  Dp_cost_func column_cost;
  double *emission_table;  // 256 entries
  double (*emission_fn)(Hmm *, HmmState *, int);
  int ntrans;
  HmmTransition **trans;  // nstate records, the first ntrans used
};

struct Hmm {
  double free;
  double forbidden;
  int start;
  int end;
  int nstate;
  HmmState **state;
  double **trans_cost;  // [from][to], set by bound_hmm
  int **from_list;      // [to]: count, then the states it is reached from
  int **to_list;        // [from]: count, then the states it goes to
};

struct MatState {
  int i, j;
  int st, pst;
  double sc;
  MatState *next, *prev, *checkpoint;
  MatState *heap_up, *heap_down, *mark_base;
  int Free;
};

Hmm *declare_hmm(int nstate);
Hmm *bound_hmm(Hmm *H);
Hmm *free_Hmm(Hmm *H);
void DisplayHmm(Hmm *H);

// The five-state pair model of the aligners, bounded.
Hmm *define_simple_model(Constraint_list *CL);
// Further bounded pair models.
Hmm *define_two_mat_model(Constraint_list *CL);
Hmm *define_mnm_model(Constraint_list *CL);
Hmm *define_probcons_model(Constraint_list *CL);
// A single-sequence model of n emitting states, not bounded.
Hmm *define_full_model(int n, const char *suffix, double (*emission_fn)(Hmm *, HmmState *, int));
// n + 2 names of 100 characters (START, END, then 'a', 'b' ... + suffix);
// free with free_char(names, -1).
char **produce_state_name(int n, const char *suffix, Hmm *H);
double gorbel_emission(Hmm *H, HmmState *S, int c);

// The cell pool: 3 take, 4 mark, 6 give back, 8 free all, 9 release up to
// a second mark, 10 report.
MatState *ManageMatState(int mode, MatState *cell);
// Copies the cell's position, states, score and links (not its pool marks).
void copy_mat_state_values(MatState *dst, const MatState *src);
MatState *CopyMatState(MatState *src, MatState *dst);
int MaxDeltaMatState(MatState *a, MatState *b);
int MinDeltaMatState(MatState *a, MatState *b);
int MatStateAreIdentical(MatState *a, MatState *b);
void testfunc(MatState *cell, const char *label);
// "<label>: i=.. j=.. st=.. pst=.. sc=.. Free .." on the standard error stream.
void print_mat_state(MatState *cell, const char *label);
