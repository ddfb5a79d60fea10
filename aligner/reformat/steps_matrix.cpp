// Matrix-training and read-simulation steps: substitution matrices from
// lists of alignments, the transition matrix of a sequence set and
// overlapping simulated reads.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "formats/matrix_writers.h"
#include "reformat/reformat_steps.h"
#include "reformat/step_support.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "records/sequence.h"

namespace {

bool is(const Reformat_step *s, const char *name) { return strcmp(s->name, name) == 0; }

// Reads of 50 characters every 5 positions while the start is below the
// length minus 50.
void seq2ngs(Reformat_step *s)
{
  Sequence *S = s->target->S;
  int read = 0;
  for (int i = 0; S && i < S->nseq; i++) {
    const int len = (int)strlen(S->seq[i]);
    for (int p = 0; p < len - 50; p += 5) printf(">%d\n%.50s\n", ++read, S->seq[i] + p);
  }
  exit(0);
}

void matrix_step(Reformat_step *s)
{
  if (is(s, "seq2ngs")) return seq2ngs(s);
  if (!s->target->S) rebuild_target_seq(s);
  Sequence *S = s->target->S;
  if (is(s, "seq2latmat")) free_int(seq2latmat(S, "stdout"), -1);
  else if (is(s, "aln2mat")) aln2mat(S);
  else if (is(s, "aln2proba_mat")) aln2proba_mat(S);
  else if (is(s, "aln2mat_diaa")) aln2mat_diaa(S);
  myexit(0);
}

}  // namespace

void connect_matrix_steps() { set_reformat_step_family(REFORMAT_MATRIX, matrix_step); }
