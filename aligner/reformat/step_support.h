#pragma once
// Helpers shared by the step families: the words of a step, numbers and
// indices checked against their range, the step's fatal messages, and the
// replacement of a target's sequences or alignment (an old record is freed
// when none of the three data sets still points to it).
#include "reformat/reformat_actions.h"

struct Alignment;
struct Sequence;

// Word k when k < n, else null.
const char *step_word(const Reformat_step *s, int k);
// atoi of word k when k < n, else def.
int step_int(const Reformat_step *s, int k, int def);
// Word k as an integer in [lo, hi]; anything else (not a number, out of
// range, missing) ends the run naming the step and what the word is.
int step_checked_int(const Reformat_step *s, int k, const char *what, int lo, int hi);
[[noreturn]] void step_fail(const Reformat_step *s, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
// "action %s: %s is not available in this build".
[[noreturn]] void step_not_built(const Reformat_step *s, const char *what);

// The target's alignment; ends the run when there is none.
Alignment *step_aln(const Reformat_step *s);
// The other data set's alignment, the score input's alignment: the same.
Alignment *step_other_aln(const Reformat_step *s);
Alignment *step_score_aln(const Reformat_step *s);
// The row of A named name (first 100 characters) or given as a 1-based
// number; -1 when none.
int step_row(Alignment *A, const char *name);

// D's sequences become S (D->A->S follows when D has an alignment); the
// old set is freed unless a data set still uses it.
void replace_data_seq(Reformat_step *s, Sequence_data_struc *D, Sequence *S);
// D's alignment becomes A; the old one is freed unless it is A or a data set
// still uses it.
void replace_data_aln(Reformat_step *s, Sequence_data_struc *D, Alignment *A);
// The same for the target.
void replace_target_seq(Reformat_step *s, Sequence *S);
void replace_target_aln(Reformat_step *s, Alignment *A);
// Runs a family's step so that a new target alignment keeps the output case
// of the one it replaces (inputs read with -keep_case keep their case).
void run_keeping_case(Reformat_step *s, Reformat_step_fn body);
// Sequences rebuilt from the target's alignment (aln2seq).
void rebuild_target_seq(Reformat_step *s);
// A new alignment made from the target's sequences by seq2aln in mode.
void rebuild_target_aln(Reformat_step *s, int mode);
