#pragma once
// The entry store of the residue-pair library: the rows of
// Constraint_list.residue_index, the entry vector through which entries are
// passed, and the operations that add, find, insert, remove, sort, walk,
// count and check entries.
//
// A row (one per sequence s and residue slot r, 0..len) is an int block whose
// first int counts the ints in use, itself included; then come entries of
// five ints (s2, r2, weight, cons, misc) sorted by (s2, r2), no two with the
// same (s2, r2). Rows keep spare capacity (the block may be longer than its
// used count). The entry vector is an int array of CL->entry_len + 1 ints:
// 0 s2, 1 r2, 2 weight, 3 cons, 4 misc, 5 s1, 6 r1, 7 index.
//
// Ownership: get_undefined_list, seq2defined_residues and aln2defined_residues
// return int tables (free_int); list2residue_total_weight a ragged table
// (free_int); canonical_constraint_list a string (vfree). The vectors returned
// by extract_entry and main_search_in_list_constraint are process-wide
// buffers, overwritten by the next call and never freed by the caller.
#include <cstdio>

struct Alignment;
struct Constraint_list;
struct Sequence;

enum { SEQ2 = 0, R2 = 1, WE = 2, CONS = 3, MISC = 4, SEQ1 = 5, R1 = 6, INDEX = 7 };
enum { ENTRY_FIELDS = 5 };  // ints of one stored entry

// Bytes that the library of pair methods run on every pair of nseq
// sequences of these lengths takes at its largest: the entries of the
// likely residue pairs, stored at both residues, the spare room of their
// rows and the copy that relaxation works on. Follows the entry store:
// change it with the store.
double library_bytes_estimate(int nseq, const int *len);

// Entry store.
Constraint_list *add_entry2list(int *entry, Constraint_list *CL);
Constraint_list *add_entry2list2(int *entry, Constraint_list *CL);
// n pairs (field position, value); more than 7 is fatal.
Constraint_list *add_list_entry2list(Constraint_list *CL, int n, ...);
int get_entry_index_dico(int *entry, Constraint_list *CL);
int get_entry_index_serial(int *entry, Constraint_list *CL);
int get_entry_index(int *entry, Constraint_list *CL);
int *main_search_in_list_constraint(int *entry, int *p, int n, Constraint_list *CL);
Constraint_list *update_entry(int *entry, Constraint_list *CL, int pos);
Constraint_list *reset_entry(int *entry, Constraint_list *CL, int pos);
Constraint_list *insert_entry(int *entry, Constraint_list *CL, int pos);
Constraint_list *remove_entry(int *entry, Constraint_list *CL, int pos);

// Walking, sorting and housekeeping.
int *extract_entry(Constraint_list *CL);
Constraint_list *sort_constraint_list(Constraint_list *CL, int start, int len);
Constraint_list *sort_constraint_list_inv(Constraint_list *CL, int start, int len);
int compare_constraint_list_entry(const void *a, const void *b);
Constraint_list *empty_constraint_list(Constraint_list *CL);
Constraint_list *freeze_constraint_list(Constraint_list *CL);
void unfreeze_constraint_list(Constraint_list *CL);
Constraint_list *invert_constraint_list(Constraint_list *CL, int start, int len);
// 1 at (s, r) when any entry of that residue has the weight UNDEFINED.
int **get_undefined_list(Constraint_list *CL);

// Statistics.
int constraint_list2max(Constraint_list *CL);
int constraint_list2ne(Constraint_list *CL);
int constraint_list2avg(Constraint_list *CL);
int **seq2defined_residues(Sequence *S, Constraint_list *CL);
int **aln2defined_residues(Alignment *A, Constraint_list *CL);
int **list2residue_total_weight(Constraint_list *CL);
float constraint_list2connectivity(Constraint_list *CL);

// Debugging aids.
FILE *display_constraint_list(Constraint_list *CL, FILE *fp, const char *prefix);
int CLisCompacted(Constraint_list *CL, const char *label);
// For a scratch table of one cell per residue slot: true, with nseq and
// width set, when the table must be remade for S (width the longest length
// + 1, at least min_width); false when it already fits.
bool refit_residue_slots(const Sequence *S, int *nseq, int *width, int min_width = 1);
int checkCL(Constraint_list *CL, const char *label);

// Canonical dump: every stored entry on one line
// "name1 r1 name2 r2 weight cons misc", sorted; equal libraries give equal
// text whatever the order in which their entries were added.
FILE *dump_canonical_constraint_list(Constraint_list *CL, FILE *fp);
char *canonical_constraint_list(Constraint_list *CL);

// The entries of a row that a hand-back carries: all of them (old null), or
// for a frozen library those that changed since the freeze (old: the row at
// the freeze), each with its cons, or the cons added since the freeze.
// emit(const int *entry, int cons) is called in row order.
template <class Emit>
void row_changes(const int *row, const int *old, Emit emit)
{
  int o = 1, oc = old ? old[0] : 1;
  for (int g = 1; g < row[0]; g += ENTRY_FIELDS) {
    const int *x = row + g;
    if (!old) {
      emit(x, x[CONS]);
      continue;
    }
    while (o < oc && (old[o] < x[SEQ2] || (old[o] == x[SEQ2] && old[o + 1] < x[R2]))) o += ENTRY_FIELDS;
    if (o < oc && old[o] == x[SEQ2] && old[o + 1] == x[R2]) {
      const int *y = old + o;
      if (x[WE] != y[WE] || x[CONS] != y[CONS] || x[MISC] != y[MISC]) emit(x, x[CONS] - y[CONS]);
    } else {
      emit(x, x[CONS]);
    }
  }
}
// The row of (s, r) at the freeze (an empty row when it was empty), or null
// when the library is not frozen.
const int *frozen_row(Constraint_list *CL, int s, int r);
