// Evaluation steps of the reformatting tool.
#include "formats/reformat/reformat_evaluation.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "alnutil/aln_convert.h"
#include "alnutil/aln_similarity.h"
#include "formats/alphabet/matrices.h"
#include "formats/matrix_writers.h"
#include "formats/reformat/reformat_actions.h"
#include "library/constraint_list.h"
#include "library/evaluation.h"
#include "library/hit_matrix.h"
#include "library/matrix_evaluation.h"
#include "library/matrix_utils.h"
#include "library/sp_scores.h"
#include "runtime/alignment.h"
#include "runtime/arrays.h"
#include "runtime/environment.h"
#include "runtime/errors.h"
#include "runtime/memory.h"
#include "runtime/program_info.h"
#include "runtime/sequence.h"
#include "runtime/strings.h"

namespace {

// A missing or null word reads as "", so callers can compare or convert it without a test of their
// own; atoi then gives 0.
const char *word(const Reformat_step *s, int k) { return k < s->n && s->words[k] ? s->words[k] : ""; }

Alignment *need_alignment(Reformat_step *s)
{
  if (!s->target || !s->target->A)
    printf_exit(1, stderr, "\nERROR: +%s needs an alignment [FATAL:%s]\n", s->name, PROGRAM);
  return s->target->A;
}

Sequence_data_struc *score_input(Reformat_step *s)
{
  if (!s->score) printf_exit(1, stderr, "\nERROR: +%s needs a score data set [FATAL:%s]\n", s->name, PROGRAM);
  return s->score;
}

// The score input takes E and a sequence set rebuilt from it; the set made
// by an earlier call of the same step is released.
void set_score_alignment(Sequence_data_struc *D, Alignment *E, Sequence **made)
{
  // The old alignment is freed unless it is E itself. A sequence set is freed only when made still
  // points to it, so on a step's first call the set the score input came with is left alone.
  if (D->A && D->A != E) free_aln(D->A);
  D->A = E;
  if (*made && D->S == *made) free_sequence(*made, -1);
  D->S = *made = aln2seq(E);
}

// Word 1 names a matrix (or "id"): the matrix evaluation.
bool matrix_evaluation(Reformat_step *s, Alignment *A, Sequence_data_struc *D, Sequence **made)
{
  const char *w1 = word(s, 1);
  const bool id = strcmp(w1, "id") == 0;
  if (!id && !is_matrix(w1)) return false;
  // A matrix in word 2 wins, then word 1 unless it is "id", then idmat: "id" alone uses idmat,
  // while "id pam250mt" and "pam250mt" both use pam250mt.
  const char *name = "idmat";
  if (s->n > 2 && is_matrix(word(s, 2))) name = word(s, 2);
  else if (!id) name = w1;
  Constraint_list *CL = static_cast<Constraint_list *>(vcalloc(1, sizeof(Constraint_list)));
  CL->matrix = read_matrice(name);
  Alignment *E = matrix_evaluate_output(A, CL);
  E->score = E->score_aln;
  // The evaluation's result goes to the score input; the target's alignment is given its score.
  A->score_aln = A->score = E->score_aln;
  set_score_alignment(D, E, made);
  free_int(CL->matrix, -1);
  vfree(CL);
  return true;
}

// Gives the score input a copy of the target's alignment with matching sequences, then evaluates
// by word 1: "id2" prints and ends the run, a matrix or "id" goes to matrix_evaluation, and the
// named modes go to main_zorvak_evaluate_output. The last two replace the copy by their result.
void evaluate(Reformat_step *s)
{
  Alignment *A = need_alignment(s);
  Sequence_data_struc *D = score_input(s);
  Sequence *made = nullptr;
  set_score_alignment(D, copy_aln(A, nullptr), &made);
  const char *w1 = word(s, 1);
  if (strcmp(w1, "id2") == 0) {
    printf("ID2: %d\n", aln2sim2(A));
    exit(0);
  }
  if (matrix_evaluation(s, A, D, &made)) return;
  // "boxshade" without a second word becomes "boxshade_30"; "boxshade 50" becomes "boxshade_50".
  std::string mode;
  if (strcmp(w1, "categories") == 0 || strcmp(w1, "sar") == 0) mode = w1;
  else if (strstr(w1, "boxshade")) mode = "boxshade_" + std::to_string(s->n == 2 ? 30 : atoi(word(s, 2)));
  else printf_exit(1, stderr, "\nERROR: +evaluate mode [%s] is unknown[FATAL]", w1);
  int **M = read_matrice("pam250mt");
  Constraint_list *CL = declare_constraint_list(D->S, nullptr, nullptr, 0, nullptr, M);
  Alignment *E = main_zorvak_evaluate_output(D->A, CL, mode.c_str());
  if (mode == "sar" && E) {
    E->score = E->score_aln;
    A->score_aln = A->score = E->score_aln;
    // score_seq[nseq] lies one past the rows' own entries, so it is touched only if the alignment
    // has room for a further row.
    if (E->score_seq && E->nseq < E->max_n_seq) E->score_seq[E->nseq] *= 10;
  }
  // The list was built on the score input's sequences, which set_score_alignment releases next, so
  // it is freed first.
  free_constraint_list(CL);
  if (E) set_score_alignment(D, E, &made);
}

void hit_matrix(Reformat_step *s)
{
  aln2hitMat(need_alignment(s), s->n > 1 ? word(s, 1) : nullptr);
  myexit(0);
}

void compare_matrices(Reformat_step *s)
{
  // The result holds R, R2 and the number of value pairs; null is printed as zeros.
  double *r = mat2cmp(s->target ? s->target->M : nullptr, s->other ? s->other->M : nullptr);
  if (r) printf("\nMATRIX COMPARISON: R=%.3f R2=%.3f On %d pairs of values\n", r[0], r[1], (int)r[2]);
  else printf("\nMATRIX COMPARISON: R=%.3f R2=%.3f On %d pairs of values\n", 0.0, 0.0, 0);
  vfree(r);
  myexit(0);
}

void sp_evaluate(Reformat_step *s)
{
  // The score input's alignment is preferred; the target's is needed only without it. Missing
  // words 2 and 3 count as 0.
  Alignment *A = s->score && s->score->A ? s->score->A : need_alignment(s);
  const int gop = s->n > 2 ? atoi(word(s, 2)) : 0, gep = s->n > 3 ? atoi(word(s, 3)) : 0;
  printf("SP Score: %.2f", sum_pair(A, word(s, 1), gop, gep));
  myexit(0);
}

void lat_evaluate(Reformat_step *s)
{
  printf("\nLAT_SCORE: %.2f", (float)lat_sum_pair(need_alignment(s), word(s, 1)));
  myexit(0);
}

void tree_settings(Reformat_step *s)
{
  // Without words the replicate count is 1, and a number in word 1 is the count. Otherwise the
  // words are pairs: "mode nj gap 0.5" sets TREE_MODE_4_ZORVAK to nj and TREE_GAP_4_ZORVAK to 0.5.
  // A key at the end without a value sets its variable to empty text.
  if (s->n <= 1) {
    cputenv("REPLICATES_4_ZORVAK=1");
    return;
  }
  if (is_number(word(s, 1))) {
    cputenv("REPLICATES_4_ZORVAK=%s", word(s, 1));
    return;
  }
  for (int k = 1; k < s->n; k += 2) {
    const char *key = word(s, k), *value = word(s, k + 1);
    const char *var = nullptr;
    if (!strcmp(key, "mode")) var = "TREE_MODE_4_ZORVAK";
    else if (!strcmp(key, "gap")) var = "TREE_GAP_4_ZORVAK";
    else if (!strcmp(key, "replicates")) var = "REPLICATES_4_ZORVAK";
    else if (!strcmp(key, "group")) var = "SGROUP_4_ZORVAK";
    else
      printf_exit(1, stderr,
                  "\nERROR: %s is not a known +tree parameter (replicates <int>|mode <string>|gap <float>|goup "
                  "<seqfile>)[FATAL]",
                  key);
    cputenv("%s=%s", var, value);
  }
}

void evaluation_step(Reformat_step *s)
{
  const std::string name = s->name;
  if (name == "evaluate") evaluate(s);
  else if (name == "aln2hitMat") hit_matrix(s);
  else if (name == "mat2cmp") compare_matrices(s);
  else if (name == "sp_evaluate") sp_evaluate(s);
  else if (name == "lat_evaluate") lat_evaluate(s);
  else if (name == "tree") tree_settings(s);
  else if (name == "color") cputenv("TREE_MODE_4_ZORVAK=%s", word(s, 1));
  else
    printf_exit(1, stderr, "action %s (evaluation steps) is not available in this version [FATAL:%s]", s->name,
                PROGRAM);
}

}  // namespace

void connect_evaluation_steps(void) { set_reformat_step_family(REFORMAT_EVALUATION, evaluation_step); }
