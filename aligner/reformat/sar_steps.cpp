// Sequence-activity steps of the reformatting tool.
#include "reformat/sar_steps.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "activity/sar_columns.h"
#include "activity/sar_inputs.h"
#include "activity/sar_neighbours.h"
#include "activity/sar_or.h"
#include "activity/sar_scan.h"
#include "activity/sar_simpred.h"
#include "formats/aln_readers.h"
#include "reformat/reformat_actions.h"
#include "reformat/step_support.h"
#include "records/alignment.h"
#include "base/errors.h"
#include "system/file_utils.h"
#include "records/sequence.h"

namespace {

// Word k, "" when missing.
const char *word(const Reformat_step *s, int k)
{
  const char *w = step_word(s, k);
  return w ? w : "";
}

// The parameter string: word 1, or none when the step stands alone.
const char *parameters(const Reformat_step *s) { return step_word(s, 1); }

// Demands exactly n arguments: s->n also counts the step name, so "+sar_weight a b" has s->n 3 and
// passes with n 2, while one word fewer or more prints the usage and ends the run with status 1.
void need_words(const Reformat_step *s, int n, const char *usage)
{
  if (s->n - 1 != n) {
    fprintf(stderr, "%s", usage);
    myexit(1);
    exit(1);
  }
}

// Ends the run with status 0 from inside a step, so later actions, renaming and the output writing
// in seq_reformat are not reached.
[[noreturn]] void end_run()
{
  myexit(0);
  exit(0);
}

// Picks the routine by step name. The two steps handled first return early; the others share the
// alignments fetched below them.
void sar_step(Reformat_step *s)
{
  const char *name = s->name;
  if (!strcmp(name, "sar2subsar")) {
    if (s->n <= 1) {
      fprintf(stderr, "\nin=aln, in2=sar sar2subsar [filter value compound1 compound2...] | [jack1] | [file]\n");
      myexit(1);
      exit(1);
    }
    // the subset file is the second word; a lone word names it too
    const char *file = s->n > 2 ? word(s, 2) : word(s, 1);
    Alignment *subset = main_read_aln(file, nullptr);
    if (!subset) step_fail(s, "could not read the subset alignment %s", file);
    Alignment *A2 = nullptr, *M2 = nullptr;
    // The results go to A2 and M2, so both inputs stay intact while they are read; the data sets
    // take the new alignments only afterwards.
    sarset2subsarset(step_aln(s), step_other_aln(s), &A2, &M2, subset);
    free_sequence(free_aln(subset), -1);
    replace_target_aln(s, A2);
    replace_data_aln(s, s->other, M2);
    return;
  }
  // Runs without a second data set: the matrix argument is then null.
  if (!strcmp(name, "sar_weight")) {
    need_words(s, 2, "\nERROR: +sar_weight <sar_analyze> <compound>");
    aln2weighted_sar_score(step_aln(s), s->other ? s->other->A : nullptr, word(s, 1), word(s, 2));
    rebuild_target_seq(s);
    return;
  }
  // Word counts are checked before either alignment is fetched, so a malformed step stops on its
  // usage line.
  if (!strcmp(name, "weight2sar")) need_words(s, 2, "\nERROR: +weight2sar <weight_file> <limit>");
  if (!strcmp(name, "sar2simpred2")) need_words(s, 4, "\nERROR: +sar2simpred2 seqnamesfile posfile compound limit");

  Alignment *A = step_aln(s), *M = step_other_aln(s);
  if (!strcmp(name, "or_sar")) {
    or_sar(A, M, parameters(s), 34);
    rebuild_target_seq(s);
  } else if (!strcmp(name, "display_sar")) {
    display_sar(A, M, word(s, 1));
  } else if (!strcmp(name, "or_scan")) {
    HERE("OR SCAN");
    or_scan(A, M, parameters(s));
  } else if (!strcmp(name, "sar2simpred")) {
    // No word count is enforced here: a missing word arrives as "", which atoi turns into 0.
    sar2simpred(A, M, word(s, 1), word(s, 2), atoi(word(s, 3)), atoi(word(s, 4)));
  } else if (!strcmp(name, "sar2simpred2")) {
    sar2simpred2(A, M, word(s, 1), word(s, 2), word(s, 3), atoi(word(s, 4)));
  } else if (!strcmp(name, "weight2sar")) {
    weight2sar(A, M, word(s, 1), atoi(word(s, 2)));
  } else if (!strcmp(name, "sar_analyze")) {
    sar_analyze(A, M, parameters(s));
  } else if (!strcmp(name, "simple_sar_predict")) {
    simple_sar_predict(A, M, parameters(s));
    // The prediction is this step's whole result, so the run stops here.
    end_run();
  } else if (!strcmp(name, "display_sar_analyze")) {
    display_simple_sar_analyze_col(A, M, parameters(s));
    end_run();
  } else if (!strcmp(name, "display_sar_analyze_pc")) {
    display_simple_sar_analyze_pair_col(A, M, parameters(s));
    end_run();
  } else {
    step_not_built(s, name);
  }
}

}  // namespace

// Must run before the actions are interpreted, as seq_reformat does; each step of the family then
// reaches sar_step through run_keeping_case.
void connect_sar_steps(void) { set_reformat_step_family(REFORMAT_SAR, [](Reformat_step *s) { run_keeping_case(s, sar_step); }); }
