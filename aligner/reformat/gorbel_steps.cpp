// Gorbel steps of the reformatting tool.
#include "reformat/gorbel_steps.h"

#include <cstdlib>
#include <cstring>

#include "alnutil/aln_convert.h"
#include "reformat/output_dispatch.h"
#include "reformat/reformat_actions.h"
#include "msa/gorbel_actions.h"
#include "trees/tree_nodes.h"
#include "pairwise/gorbel_train.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "base/program_info.h"
#include "records/sequence.h"

namespace {

// Runs one gorbel action per step on the target data set, chosen by the step's name. Actions that
// give an alignment, a tree or changed sequences store it in the target for the steps that follow,
// while those that give a matrix release it and end the run with status 0. The word helpers hide
// missing arguments, and need_seq stops the run before an action sees an empty set.
const char *word(Reformat_step *s, int i) { return i < s->n && s->words[i] ? s->words[i] : ""; }
// Null tells the action that the argument was not given, where word would pass an empty string.
const char *word_or_null(Reformat_step *s, int i) { return i < s->n && s->words[i] ? s->words[i] : nullptr; }

Sequence *need_seq(Reformat_step *s) {
  if (!s->target->S || s->target->S->nseq == 0)
    printf_exit(1, stderr, "action %s needs sequences [FATAL:%s]", s->name, PROGRAM);
  return s->target->S;
}

void set_alignment(Sequence_data_struc *D, Alignment *A) {
  // The old alignment is released unless the action handed the same one back, which would
  // otherwise be stored after being freed.
  if (D->A && D->A != A) free_aln(D->A);
  D->A = A;
}

[[noreturn]] void end_run(int status) {
  myexit(status);
  // Keeps the promise not to return, whatever myexit does.
  exit(status);
}

}  // namespace

void gorbel_step(Reformat_step *s) {
  const char *a = s->name;
  Sequence_data_struc *D = s->target;
  if (strcmp(a, "gorbel_seq2random_seq") == 0) {
    gorbel_seq2random_seq(need_seq(s), word(s, 1));
    // The action worked on the sequences, so the alignment is rebuilt from them to keep both parts
    // of the data set in step.
    set_alignment(D, seq2aln(D->S, nullptr, 1));
  } else if (strcmp(a, "gorbel_seq2noisy_seq") == 0) {
    gorbel_seq2noisy_seq(need_seq(s), atoi(word(s, 1)), s->n > 2 ? word(s, 2) : nullptr);
    set_alignment(D, seq2aln(D->S, nullptr, 1));
  } else if (strcmp(a, "gorbel_seq2gorbel_mat") == 0) {
    int **M = gorbel_seq2trained_gorbel_mat(need_seq(s), s->n == 2 ? word(s, 1) : nullptr);
    if (M) free_int(M, -1);
    end_run(0);
  } else if (strcmp(a, "gorbel_seq2gorbel_aln") == 0) {
    free_double(gorbel_seq2gorbel_aln(need_seq(s), word(s, 1), s->n > 2 ? word(s, 2) : nullptr), -1);
    end_run(0);
  } else if (strcmp(a, "gorbel_seq2gorbel_dm") == 0) {
    if (s->n > 2 && strstr(word(s, 2), "_MSA_") && D->A) {
      Sequence *S = aln2seq_main(D->A, 0);
      // The old sequences are freed only when the alignment does not point to them as its own set;
      // otherwise it would be left with a dangling pointer.
      if (D->S && D->S != S && D->A->S != D->S) free_sequence(D->S, -1);
      D->S = S;
    }
    // Without a second argument the mode is "_MATDIST_", the one default that is not null in this
    // handler.
    free_double(gorbel_seq2gorbel_aln(need_seq(s), word(s, 1), s->n == 3 ? word(s, 2) : "_MATDIST_"), -1);
    end_run(0);
  } else if (strcmp(a, "gorbel_seq2gorbel_msa") == 0) {
    set_alignment(D, gorbel_seq2gorbel_msa(need_seq(s), word(s, 1), s->n == 3 ? word_or_null(s, 2) : nullptr));
  } else if (strcmp(a, "gorbel_seq2gorbel_tree") == 0) {
    tnode *T = gorbel_seq2gorbel_tree(need_seq(s), word(s, 1), s->n == 3 ? word_or_null(s, 2) : nullptr);
    if (D->T && D->T != T) free_tree(D->T);
    D->T = T;
  } else if (strcmp(a, "gorbel_seq2gorbel_sort") == 0) {
    set_alignment(D, gorbel_seq2gorbel_sort(need_seq(s), word(s, 1), s->n == 3 ? word_or_null(s, 2) : nullptr));
  } else {
    printf_exit(1, stderr, "action %s (%s steps) is not available in this version [FATAL:%s]", a,
                reformat_family_name(REFORMAT_GORBEL), PROGRAM);
  }
}

void connect_gorbel_steps(void) { set_reformat_step_family(REFORMAT_GORBEL, gorbel_step); }
