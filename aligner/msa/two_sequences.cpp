/*
 * Aligns two plain strings by building a temporary Sequence and Constraint_list around them and
 * sending both rows through pair_wise. prepare normalises each string, engine_of settles the
 * dp_mode, and the finished Alignment is detached from the temporary structures before they are
 * released. The case switch and the last matrix persist between calls.
 */
#include "msa/two_sequences.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "alnutil/pair_services.h"
#include "alphabet/matrices.h"
#include "library/column_costs.h"
#include "library/constraint_list.h"
#include "msa/pair_dispatch.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/memory.h"
#include "base/residues.h"
#include "records/sequence.h"
#include "base/strings.h"

namespace {

int keep_case = 0;
std::string kept_name;
int **kept_matrix = nullptr;

// A null string gives an empty one. The cast matters because tolower is undefined for negative
// values other than EOF.
std::string prepare(const char *s) {
  std::string out;
  for (const char *p = s ? s : ""; *p; p++) {
    if (is_gap(*p)) continue;
    out += keep_case == 2 ? *p : (char)tolower((unsigned char)*p);
  }
  return out;
}

const char *engine_of(const char *dp_mode) {
  static const char *const banded[] = {"fasta_pair_wise", "cfasta_pair_wise", "very_fast_pair_wise"};
  for (const char *b : banded)
    if (vstrcmp(dp_mode, b) == 0) return "gotoh_pair_wise";
  return dp_mode ? dp_mode : "default";
}

}  // namespace

int toggle_case_in_align_two_sequences(int value) {
  const int old = keep_case;
  keep_case = value;
  return old;
}

Alignment *align_two_sequences_with_engines(const char *s1, const char *s2, const char *matrix, int gap_open,
                                            int gap_extension, const char *dp_mode) {
  const char *name = matrix ? matrix : "";
  // The matrix is read again when the name differs from the last one; a null name counts as the
  // empty name.
  if (!kept_matrix || kept_name != name) {
    free_int(kept_matrix, -1);
    kept_matrix = read_matrice(name);
    kept_name = name;
  }
  Constraint_list *CL = static_cast<Constraint_list *>(vcalloc(1, sizeof(Constraint_list)));
  CL->pw_parameters_set = 1;
  CL->ssec_matrix = declare_char(10, 10);
  CL->matrix = kept_matrix;
  CL->evaluate_residue_pair = evaluate_matrix_score;
  CL->get_dp_cost = get_dp_cost;
  CL->extend_jit = 0;
  CL->maximise = 1;
  CL->gop = gap_open;
  CL->gep = gap_extension;
  CL->tg_mode = 2;
  snprintf(CL->sim_matrix, sizeof CL->sim_matrix, "%s", "torvanel");
  CL->diag_mode = 0;
  CL->ktup = 3;
  CL->diagonal_threshold = 0;
  snprintf(CL->dp_mode, sizeof CL->dp_mode, "%s", engine_of(dp_mode));

  const std::string a = prepare(s1), b = prepare(s2);
  // Both rows get room for the longer string: "AC-GT" and "acg" become "acgt" and "acg", so
  // longest is 4 and a row needs 5 characters with its terminator.
  const int longest = (int)(a.size() > b.size() ? a.size() : b.size());
  Sequence *S = declare_sequence(longest, longest, 2);
  snprintf(S->name[0], 101, "A");
  snprintf(S->name[1], 101, "B");
  memcpy(S->seq[0], a.c_str(), a.size() + 1);
  memcpy(S->seq[1], b.c_str(), b.size() + 1);
  S->len[0] = (int)a.size();
  S->len[1] = (int)b.size();
  CL->S = S;

  Alignment *A = declare_aln(S);
  A = realloc_aln2(A, 2, longest + 1);
  for (int r = 0; r < 2; r++) {
    snprintf(A->name[r], 101, "%s", S->name[r]);
    memcpy(A->seq_al[r], S->seq[r], (size_t)S->len[r] + 1);
    A->len[r] = S->len[r];
    A->order[r][0] = r;
  }
  A->nseq = 2;
  A->len_aln = longest;
  int *ns = static_cast<int *>(vcalloc(2, sizeof(int)));
  int **ls = declare_int(2, 1);
  ns[0] = ns[1] = 1;
  ls[0][0] = 0;
  ls[1][0] = 1;
  A->score = A->score_aln = pair_wise(A, ns, ls, CL);
  A->nseq = 2;
  vfree(ns);
  free_int(ls, -1);
  // ssec_matrix belongs to this call and goes before the struct that points to it. The scoring
  // matrix is borrowed from kept_matrix and must survive for the next call.
  free_char(CL->ssec_matrix, -1);
  vfree(CL);
  // The alignment outlives S, so its pointer is cleared before S is released.
  A->S = nullptr;
  free_sequence(S, -1);
  return A;
}

void connect_pair_services(void) { set_align_two_sequences(align_two_sequences_with_engines); }
