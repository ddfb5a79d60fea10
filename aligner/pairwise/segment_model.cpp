/*
 * Realigns one row's stretch of columns against the other rows, in two ways that both work on a
 * cut-out copy of those columns. realign_segment_old runs the generic engine on a two-state model
 * and writes the residues back within the same width. realign_segment runs the Myers-Miller engine
 * and rebuilds every row, so the alignment may change length. The private lists outlive the calls:
 * each call lends its list a Sequence made from the cut-out and detaches it before freeing it.
 */
#include "pairwise/segment_model.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "alnutil/aln_convert.h"
#include "alphabet/matrices.h"
#include "library/column_costs.h"
#include "library/matrix_scores.h"
#include "pairwise/dp_model.h"
#include "pairwise/myers_miller.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/memory.h"
#include "base/residues.h"
#include "records/sequence.h"

namespace {

// The private list of each operation, made on first use.
Constraint_list *private_list(Constraint_list *&CL, const char *dp_mode) {
  // CL refers to old_list or new_list, so the list made here serves later calls and callers must
  // not free it.
  if (CL) return CL;
  CL = declare_constraint_list_simple(nullptr);
  CL->matrix = read_matrice("blosum62mt");
  CL->gop = -20;
  CL->gep = -1;
  CL->evaluate_residue_pair = evaluate_matrix_score;
  CL->pw_parameters_set = 1;
  if (dp_mode) snprintf(CL->dp_mode, sizeof CL->dp_mode, "%s", dp_mode);
  return CL;
}
Constraint_list *old_list = nullptr, *new_list = nullptr;

std::string residues_in(const char *row, int c, int w) {
  std::string r;
  for (int k = c; k < c + w && row[k]; k++)
    if (!is_gap(row[k])) r += row[k];
  return r;
}

// Set by initialize_seg2prf_model and read by the cost functions below, whose signature has no
// room for them. Build a model just before running it, as building another one changes both modes.
int lead_mode = 0, tail_mode = 0;

// Rows: group 1 every row but s, group 2 row s.
struct Groups {
  // Owns both arrays, so copying a Groups would release them twice.
  int *ns;
  int **ls;
  Groups(int nseq, int s) {
    ns = static_cast<int *>(vcalloc(2, sizeof(int)));
    ls = declare_int(2, nseq + 1);
    for (int i = 0; i < nseq; i++)
      if (i != s) ls[0][ns[0]++] = i;
    ls[1][0] = s;
    ns[1] = 1;
  }
  ~Groups() {
    vfree(ns);
    free_int(ls, -1);
  }
};

}  // namespace

int get_gep_cost(Alignment *, int **, int, int *, int, int **, int, int *, int, Constraint_list *CL) {
  return 10 * CL->gep;
}
int get_start_gep_cost(Alignment *, int **, int, int *, int, int **, int, int *, int, Constraint_list *) { return 0; }
int get_term_gep_cost(Alignment *, int **, int, int *, int, int **, int, int *, int, Constraint_list *CL) {
  return -10 * CL->gep;
}

namespace {

int segment_end_cost(Alignment *, int **, int, int *, int, int **, int, int *, int, Constraint_list *CL) {
  return tail_mode == 2 ? -10 * CL->gep : 10 * CL->gep;
}
int segment_border_cost(Alignment *, int **, int, int *, int, int **, int, int *, int, Constraint_list *CL) {
  return lead_mode == 2 ? 0 : 10 * CL->gep;
}
int no_cost(Alignment *, int **, int, int *, int, int **, int, int *, int, Constraint_list *) { return 0; }

}  // namespace

Dp_Model *initialize_seg2prf_model(int lead, int tail, Constraint_list *CL) {
  lead_mode = lead, tail_mode = tail;
  Dp_Model *M = declare_dp_model(4, 2);
  M->type_at = 0, M->emits1_at = 1, M->emits2_at = 2, M->row_step_at = 3, M->diag_step_at = 4;
  M->cost_at = 0, M->term_cost_at = 1, M->start_cost_at = 2;
  M->tg_mode = 1;
  M->gop = 10 * CL->gop, M->gep = 10 * CL->gep;
  M->CL = CL;
  const int go = M->gop;
  // substitution; gap in the segment (a column of group 1 only)
  const int rows[2][5] = {{5, 1, 1, -1, 0}, {6, 1, 0, -1, 1}};
  for (int s = 0; s < 2; s++)
    for (int k = 0; k < 5; k++) M->state[s][k] = rows[s][k];
  M->cost_fn[0][0] = cw_profile_get_dp_cost, M->cost_fn[0][1] = no_cost, M->cost_fn[0][2] = no_cost;
  M->cost_fn[1][0] = get_gep_cost, M->cost_fn[1][1] = segment_end_cost, M->cost_fn[1][2] = segment_border_cost;
  M->trans[0][0] = 0, M->trans[0][1] = go, M->trans[1][0] = 0, M->trans[1][1] = 0;
  M->trans[2][0] = 0, M->trans[2][1] = lead == 2 ? 0 : go;
  // Opening is charged on entry to the gap state. For a free trailing gap the move to the end
  // state refunds it: with go = -200, -200 on entry and +200 on exit.
  M->trans[0][3] = 0, M->trans[1][3] = tail == 2 ? -go : 0;
  dp_model_fill_pred(M);
  return M;
}

void realign_segment_old(int s, int c, int w, Alignment *A, Alignment *A2) {
  Constraint_list *CL = private_list(old_list, nullptr);
  if (!A || !A2 || s < 0 || s >= A->nseq || s >= A2->nseq || c < 0 || w <= 0 || c + w > A->len_aln ||
      c + w > A2->len_aln)
    return;
  const std::string r = residues_in(A->seq_al[s], c, w);
  // No gaps inside the stretch means that nothing can move.
  if ((int)r.size() == w) return;
  // the cut-out: columns c..c+w-1 of A2, row s holding the segment's residues
  Alignment *B = copy_aln(A2, nullptr);
  for (int i = 0; i < B->nseq; i++) {
    memmove(B->seq_al[i], B->seq_al[i] + c, (size_t)w);
    B->seq_al[i][w] = '\0';
  }
  snprintf(B->seq_al[s], (size_t)B->declared_len, "%s", r.c_str());
  B->len_aln = w;
  Sequence *S = aln2seq(B);
  CL->S = S;
  // End gaps are made free where the stretch touches an end of the alignment; elsewhere they pay
  // like inner ones.
  Dp_Model *M = initialize_seg2prf_model(c == 0 ? 2 : 0, c + w == A->len_aln ? 2 : 0, CL);
  // A grid of w by r.size() cells has this many diagonals, and the band lists them all: 5 by 3
  // gives 7.
  const int n = w + (int)r.size() - 1;
  M->band = static_cast<int *>(vcalloc((size_t)n + 2, sizeof(int)));
  M->band[0] = n;
  for (int d = 1; d <= n; d++) M->band[d] = d;
  Groups g(B->nseq, s);
  update_aln_random_tag(B);
  Dp_Result *R = make_fast_generic_dp_pair_wise(B, g.ns, g.ls, M);
  size_t next = 0;
  for (int t = 0; t < w; t++) {
    // State 1 is the gap in the segment, so states 0, 1, 0 with residues CG give C-G. A column
    // past the end of the path or of the residues also gets a gap.
    const bool gap = t + 1 >= R->len || R->path[t + 1] == 1 || next >= r.size();
    const char ch = gap ? '-' : r[next++];
    A->seq_al[s][c + t] = A2->seq_al[s][c + t] = ch;
  }
  free_dp_result(R);
  free_dp_model(M);
  // The list lives on, so it must not keep a pointer to the sequences freed next.
  CL->S = nullptr;
  free_sequence(S, -1);
  free_aln(B);
}

Alignment *realign_segment(int s, int c, int w, Alignment *A) {
  Constraint_list *CL = private_list(new_list, "myers_miller_pair_wise");
  if (!A || A->nseq < 2 || s < 0 || s >= A->nseq || c < 0 || w <= 0 || c + w > A->len_aln) return A;
  // The flanks are saved first, because the rows of A are overwritten when they are rebuilt.
  std::vector<std::string> left, right;
  for (int i = 0; i < A->nseq; i++) {
    const std::string row = A->seq_al[i];
    left.push_back(row.substr(0, (size_t)c));
    right.push_back(row.substr((size_t)(c + w)));
  }
  Alignment *B = copy_aln(A, nullptr);
  for (int i = 0; i < B->nseq; i++) {
    memmove(B->seq_al[i], B->seq_al[i] + c, (size_t)w);
    B->seq_al[i][w] = '\0';
  }
  ungap(B->seq_al[s]);
  B->len_aln = w;
  // The matrix scores read the residues of the cut-out's own sequences.
  Sequence *S = aln2seq(B);
  // Row i now maps to sequence i of the cut-out, counted from its start, to match the S lent to
  // the list.
  for (int i = 0; i < B->nseq; i++) B->order[i][0] = i, B->order[i][1] = 0;
  CL->S = S;
  Groups g(B->nseq, s);
  if (!CL->get_dp_cost) CL->get_dp_cost = get_dp_cost;
  update_aln_random_tag(B);
  // An empty segment has nothing to align; its row becomes w gaps so that it matches the others.
  if (B->seq_al[s][0]) {
    myers_miller_pair_wise(B, g.ns, g.ls, CL);
  } else {
    memset(B->seq_al[s], '-', (size_t)w);
    B->seq_al[s][w] = '\0';
  }
  // Flanks of 10 and 20 around a stretch that grew from 5 to 7 give 37. The terminator needs one
  // more character, hence the <= in the next test.
  const int len = c + (int)strlen(B->seq_al[s]) + (int)right[0].size();
  if (A->declared_len <= len) realloc_aln2(A, A->max_n_seq, len + 1);
  for (int i = 0; i < A->nseq; i++)
    snprintf(A->seq_al[i], (size_t)A->declared_len, "%s%s%s", left[(size_t)i].c_str(), B->seq_al[i],
             right[(size_t)i].c_str());
  A->len_aln = len;
  CL->S = nullptr;
  free_sequence(S, -1);
  free_aln(B);
  return A;
}
