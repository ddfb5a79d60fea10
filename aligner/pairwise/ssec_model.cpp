/*
 * Aligns two groups with a model of three classes, each with its own matrix and its own
 * substitution, deletion and insertion states. initialize_sseq_model lays out states, costs and
 * transitions; ssec_pwaln_maln runs the generic engine on them and rewrites the rows from the
 * returned state path. State numbers tie the two together: state / 3 is the class and state % 3
 * the operation, with 9 for start and 10 for end. The per-class cost functions are thin wrappers
 * around shared helpers.
 */
#include "pairwise/ssec_model.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "alnutil/aln_convert.h"
#include "alnutil/idscore.h"
#include "alphabet/matrices.h"
#include "library/matrix_utils.h"
#include "pairwise/dp_model.h"
#include "records/alignment.h"
#include "base/array_stats.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "base/memory.h"
#include "base/program_info.h"
#include "records/sequence.h"

namespace {

// Indexed by class and kept for the whole process: the first matrix read for a class goes on
// serving it, whatever name a later list holds.
int **class_matrix[3] = {nullptr, nullptr, nullptr};
bool class_read[3] = {false, false, false};

int sub_cost(int t, Alignment *A, int **pos1, int *list1, int col1, int **pos2, int *list2, int col2,
             Constraint_list *CL) {
  const char *name = CL->ssec_matrix ? CL->ssec_matrix[t] : nullptr;
  if (!name || !name[0]) return UNDEFINED;
  if (!class_read[t]) class_matrix[t] = read_matrice(name), class_read[t] = true;
  // The first row of each group stands for the whole group here.
  const int r1 = pos1[list1[0]][col1], r2 = pos2[list2[0]][col2];
  // Positions count residues from 1. A position of 0 or less scores 0, as does a sequence that is
  // absent or too short.
  if (r1 <= 0 || r2 <= 0 || !CL->S) return 0;
  const int s1 = A->order[list1[0]][0], s2 = A->order[list2[0]][0];
  if (s1 < 0 || s2 < 0 || s1 >= CL->S->nseq || s2 >= CL->S->nseq || r1 > CL->S->len[s1] || r2 > CL->S->len[s2])
    return 0;
  // Scaled by 10 like the gap costs: a matrix score of 4 becomes 40, next to -10 for a gep of -1.
  return 10 * matrix_score(class_matrix[t], CL->S->seq[s1][r1 - 1], CL->S->seq[s2][r2 - 1], 'A');
}

int gep_of(Constraint_list *CL) { return 10 * CL->gep; }
// In tg_mode 2 the start extension is free and the end term is the opposite of one extension, +10
// for a gep of -1. In other modes the start extension costs the full gep and the end term is 0.
int start_gep_of(Constraint_list *CL) { return CL->tg_mode == 2 ? 0 : 10 * CL->gep; }
int term_gep_of(Constraint_list *CL) { return CL->tg_mode == 2 ? -10 * CL->gep : 0; }

}  // namespace

int get_alpha_sub_cost(Alignment *A, int **pos1, int, int *list1, int col1, int **pos2, int, int *list2, int col2,
                       Constraint_list *CL) {
  return sub_cost(0, A, pos1, list1, col1, pos2, list2, col2, CL);
}
int get_beta_sub_cost(Alignment *A, int **pos1, int, int *list1, int col1, int **pos2, int, int *list2, int col2,
                       Constraint_list *CL) {
  return sub_cost(1, A, pos1, list1, col1, pos2, list2, col2, CL);
}
int get_turn_sub_cost(Alignment *A, int **pos1, int, int *list1, int col1, int **pos2, int, int *list2, int col2,
                       Constraint_list *CL) {
  return sub_cost(2, A, pos1, list1, col1, pos2, list2, col2, CL);
}
int get_alpha_gep_cost(Alignment *, int **, int, int *, int, int **, int, int *, int, Constraint_list *CL) {
  return gep_of(CL);
}
int get_beta_gep_cost(Alignment *, int **, int, int *, int, int **, int, int *, int, Constraint_list *CL) {
  return gep_of(CL);
}
int get_turn_gep_cost(Alignment *, int **, int, int *, int, int **, int, int *, int, Constraint_list *CL) {
  return gep_of(CL);
}
int get_alpha_start_gep_cost(Alignment *, int **, int, int *, int, int **, int, int *, int, Constraint_list *CL) {
  return start_gep_of(CL);
}
int get_beta_start_gep_cost(Alignment *, int **, int, int *, int, int **, int, int *, int, Constraint_list *CL) {
  return start_gep_of(CL);
}
int get_turn_start_gep_cost(Alignment *, int **, int, int *, int, int **, int, int *, int, Constraint_list *CL) {
  return start_gep_of(CL);
}
int get_alpha_term_gep_cost(Alignment *, int **, int, int *, int, int **, int, int *, int, Constraint_list *CL) {
  return term_gep_of(CL);
}
int get_beta_term_gep_cost(Alignment *, int **, int, int *, int, int **, int, int *, int, Constraint_list *CL) {
  return term_gep_of(CL);
}
int get_turn_term_gep_cost(Alignment *, int **, int, int *, int, int **, int, int *, int, Constraint_list *CL) {
  return term_gep_of(CL);
}
int get_ssec_no_cost(Alignment *, int **, int, int *, int, int **, int, int *, int, Constraint_list *) { return 0; }

Dp_Model *initialize_sseq_model(int, int, Constraint_list *CL) {
  Dp_Model *M = declare_dp_model(11, 9);
  M->type_at = 0, M->emits1_at = 1, M->emits2_at = 2, M->row_step_at = 3, M->diag_step_at = 4;
  M->cost_at = 0, M->term_cost_at = 1, M->start_cost_at = 2;
  M->tg_mode = CL->tg_mode;
  M->gop = 10 * CL->gop, M->gep = 10 * CL->gep;
  M->CL = CL;
  const int go = M->gop, ge = M->gep;
  static const Dp_cost_func sub[3] = {get_alpha_sub_cost, get_beta_sub_cost, get_turn_sub_cost};
  static const Dp_cost_func gep[3] = {get_alpha_gep_cost, get_beta_gep_cost, get_turn_gep_cost};
  static const Dp_cost_func start[3] = {get_alpha_start_gep_cost, get_beta_start_gep_cost, get_turn_start_gep_cost};
  static const Dp_cost_func term[3] = {get_alpha_term_gep_cost, get_beta_term_gep_cost, get_turn_term_gep_cost};
  M->state_name = declare_char(11, 100);
  for (int t = 0; t < 3; t++) {
    const char *name = CL->ssec_matrix ? CL->ssec_matrix[t] : "";
    if (t > 0 || name[0]) snprintf(M->state_name[3 * t], 100, "Substitution %s", name);
    snprintf(M->state_name[3 * t + 1], 100, "Deletion %s", name);
    snprintf(M->state_name[3 * t + 2], 100, "Insertion %s", name);
    // substitution, deletion (group 1 only), insertion (group 2 only)
    const int rows[3][5] = {{1, 1, -1, 0}, {1, 0, -1, 1}, {0, 1, 0, -1}};
    for (int k = 0; k < 3; k++) {
      int *st = M->state[3 * t + k];
      // For t = 1 and k = 2 this is state 5, which the path reader turns back into an insertion by
      // 5 % 3 = 2.
      st[0] = 3 * t + k, st[1] = rows[k][0], st[2] = rows[k][1], st[3] = rows[k][2], st[4] = rows[k][3];
      M->cost_fn[3 * t + k][0] = k == 0 ? sub[t] : gep[t];
      M->cost_fn[3 * t + k][1] = k == 0 ? get_ssec_no_cost : term[t];
      M->cost_fn[3 * t + k][2] = k == 0 ? get_ssec_no_cost : start[t];
    }
  }
  snprintf(M->state_name[9], 100, "START");
  snprintf(M->state_name[10], 100, "END");
  for (int t = 0; t < 3; t++) {
    const int S = 3 * t, D = S + 1, I = S + 2;
    // Opening is charged on entry to a gap, so extending or leaving it within the class adds
    // nothing here. No direct move between deletion and insertion is set.
    M->trans[S][S] = 0, M->trans[S][D] = go, M->trans[S][I] = go;
    M->trans[D][S] = 0, M->trans[D][D] = 0, M->trans[I][S] = 0, M->trans[I][I] = 0;
    for (int u = 0; u < 3; u++) {
      if (u == t) continue;
      const int S2 = 3 * u;
      // A change of class costs three extensions: with go = -100 and ge = -10, -30 into a
      // substitution and -130 into a gap. From a gap, another class is entered through its
      // substitution state.
      M->trans[S][S2] = 3 * ge, M->trans[S][S2 + 1] = 3 * ge + go, M->trans[S][S2 + 2] = 3 * ge + go;
      M->trans[D][S2] = 3 * ge, M->trans[I][S2] = 3 * ge;
    }
    M->trans[9][S] = 0, M->trans[9][D] = go, M->trans[9][I] = go;
    M->trans[S][10] = M->trans[D][10] = M->trans[I][10] = 0;
  }
  dp_model_fill_pred(M);
  return M;
}

int ssec_pwaln_maln(Alignment *A, int *ns, int **ls, Constraint_list *CL) {
  // This request rescales the second and third matrices and then ends the program instead of
  // aligning.
  if (CL->ssec_matrix && !strcmp(CL->ssec_matrix[0], "analyse") && CL->ssec_mode > 0) {
    int **m = rescale_two_mat(CL->ssec_matrix[1], CL->ssec_matrix[2], 1000, 100,
                              "acdefghiklmnpqrstvwy-ACDEFGHIKLMNPQRSTVWY");
    free_int(m, -1);
    myexit(0);
  }
  Dp_Model *M = initialize_sseq_model(0, 0, CL);
  const int l1 = (int)strlen(A->seq_al[0]), l2 = (int)strlen(A->seq_al[1]);
  // Clamped so that very short rows cannot give a negative count. Slot 0 of the band holds the
  // count, slots 1 to n the diagonals.
  const int n = l1 + l2 - 2 > 0 ? l1 + l2 - 2 : 0;
  M->band = static_cast<int *>(vcalloc((size_t)n + 2, sizeof(int)));
  M->band[0] = n;
  for (int d = 1; d <= n; d++) M->band[d] = d;
  Dp_Result *R = make_fast_generic_dp_pair_wise(A, ns, ls, M);

  // residues of every row of both groups, from their sequences
  std::vector<std::string> res[2];
  std::vector<size_t> next[2];
  for (int g = 0; g < 2; g++)
    for (int k = 0; k < ns[g]; k++) {
      // Rows are rebuilt from the full sequences, not from the characters now in A. A row with no
      // matching sequence gets an empty string and so ends up as gaps throughout.
      const int s = A->order[ls[g][k]][0];
      res[g].push_back(CL->S && s >= 0 && s < CL->S->nseq ? CL->S->seq[s] : "");
      next[g].push_back(0);
    }
  // The first path entry yields no column, so 8 entries give 7 columns.
  const int len = R->len - 1;
  if (A->declared_len <= len) realloc_aln2(A, A->max_n_seq, len + 1);
  for (int c = 0; c < len; c++) {
    const int s = R->path[c + 1], kind = s % 3;
    for (int g = 0; g < 2; g++)
      for (int k = 0; k < ns[g]; k++) {
        const bool takes = kind == 0 || (kind == 1 && g == 0) || (kind == 2 && g == 1);
        char ch = '-';
        // Each row has its own counter, so one that runs out of residues is padded with gaps while
        // the others go on.
        if (takes && next[g][(size_t)k] < res[g][(size_t)k].size()) ch = res[g][(size_t)k][next[g][(size_t)k]++];
        A->seq_al[ls[g][k]][c] = ch;
      }
  }
  for (int g = 0; g < 2; g++)
    for (int k = 0; k < ns[g]; k++) A->seq_al[ls[g][k]][len] = '\0';
  A->len_aln = len;
  // Neither object is freed here: the model stays reachable through the result, and the result
  // through the alignment.
  R->model = M;
  A->dp_result = R;
  return R->score;
}

Alignment *clean_maln(Alignment *A, Alignment *, int, int) {
  // The alignment is handed back unchanged; the warning is the sole effect.
  add_warning(stderr, "\nWARNING: -clean_aln is not supported anymore [PROGRAM:%s]\n", PROGRAM);
  return A;
}
