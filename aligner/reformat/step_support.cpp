// Helpers shared by the step families.
#include "reformat/step_support.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "alnutil/aln_convert.h"
#include "records/alignment.h"
#include "base/errors.h"
#include "base/program_info.h"
#include "records/sequence.h"
#include "base/strings.h"

namespace {

// Looks at each data set's own set and at the link of every alignment in its chain. Call it after
// the new pointers are in place; otherwise the set being replaced is found through its old owner
// and is never freed.
bool seq_in_use(const Reformat_step *s, const Sequence *S)
{
  for (const Sequence_data_struc *D : {s->first, s->second, s->score}) {
    if (!D) continue;
    if (D->S == S) return true;
    for (const Alignment *A = D->A; A; A = A->next)
      if (A->S == S) return true;
  }
  return false;
}

// Data sets may share an alignment, so one is freed only when no set still starts with it.
bool aln_in_use(const Reformat_step *s, const Alignment *A)
{
  for (const Sequence_data_struc *D : {s->first, s->second, s->score})
    if (D && D->A == A) return true;
  return false;
}

}  // namespace

const char *step_word(const Reformat_step *s, int k) { return k < s->n ? s->words[k] : nullptr; }

// The default covers a missing word only; atoi turns a word that is not a number into 0.
int step_int(const Reformat_step *s, int k, int def) { return k < s->n ? atoi(s->words[k]) : def; }

int step_checked_int(const Reformat_step *s, int k, const char *what, int lo, int hi)
{
  const char *w = step_word(s, k);
  // An empty word is refused here because strtol would read it as 0 with nothing left over.
  if (!w || !w[0]) step_fail(s, "%s is missing", what);
  char *end = nullptr;
  // strtol sets errno on overflow but does not clear it, so an older error would otherwise reject
  // a good number. "12x" is caught by *end, which is then 'x'.
  errno = 0;
  long v = strtol(w, &end, 10);
  if (*end || errno) step_fail(s, "%s %s is not an integer", what, w);
  // The range is tested on the long value, so the cast to int below loses nothing.
  if (v < lo || v > hi) {
    if (hi == INT_MAX)
      step_fail(s, "%s %s is below %d", what, w, lo);
    step_fail(s, "%s %s is outside %d..%d", what, w, lo, hi);
  }
  return (int)v;
}

void step_fail(const Reformat_step *s, const char *fmt, ...)
{
  char text[1000];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  // The text is passed as an argument, not as the format, so percent signs in a user's word are
  // printed as they are.
  printf_exit(1, stderr, "action %s: %s [FATAL:%s]\n", s->name, text, PROGRAM);
  // Callers go on to use the pointer or value they have just tested, so this function must not
  // return.
  abort();
}

void step_not_built(const Reformat_step *s, const char *what)
{
  step_fail(s, "%s is not available in this build", what);
}

Alignment *step_aln(const Reformat_step *s)
{
  if (!s->target->A) step_fail(s, "the data set holds no alignment or sequences");
  return s->target->A;
}

Alignment *step_other_aln(const Reformat_step *s)
{
  if (!s->other || !s->other->A) step_fail(s, "needs a second input with an alignment (-in2)");
  return s->other->A;
}

Alignment *step_score_aln(const Reformat_step *s)
{
  if (!s->score || !s->score->A) step_fail(s, "needs a score input with an alignment (-struc_in)");
  return s->score->A;
}

int step_row(Alignment *A, const char *name)
{
  if (!A || !name || !name[0]) return -1;
  // Names come before numbers: a row named "3" wins over the third row. Otherwise "2" gives index
  // 1, and "0" or a number above nseq gives -1.
  int r = name_is_in_list(name, A->name, A->nseq, 100);
  if (r >= 0) return r;
  if (is_number(name)) {
    long k = strtol(name, nullptr, 10);
    if (k >= 1 && k <= A->nseq) return (int)k - 1;
  }
  return -1;
}

void replace_target_seq(Reformat_step *s, Sequence *S) { replace_data_seq(s, s->target, S); }

void replace_target_aln(Reformat_step *s, Alignment *A) { replace_data_aln(s, s->target, A); }

void replace_data_seq(Reformat_step *s, Sequence_data_struc *T, Sequence *S)
{
  Sequence *old = T->S;
  Sequence *old_link = T->A ? T->A->S : nullptr;
  // Both links are changed before the in-use tests, so that only other holders count. The old set
  // and the alignment's old link may be the same object, and the old_link != old test prevents
  // freeing it twice.
  T->S = S;
  if (T->A) T->A->S = S;
  if (old && old != S && !seq_in_use(s, old)) free_sequence(old, -1);
  if (old_link && old_link != old && old_link != S && !seq_in_use(s, old_link)) free_sequence(old_link, -1);
}

void replace_data_aln(Reformat_step *s, Sequence_data_struc *T, Alignment *A)
{
  Alignment *old = T->A;
  // The new alignment is installed first so that aln_in_use does not find the old one here.
  // free_aln hands back the linked sequence set, which is freed only when nothing else holds it.
  T->A = A;
  if (old && old != A && !aln_in_use(s, old)) {
    Sequence *link = free_aln(old);
    if (link && link != T->S && !seq_in_use(s, link)) free_sequence(link, -1);
  }
}

void run_keeping_case(Reformat_step *s, Reformat_step_fn body)
{
  const int before = s->target->A ? s->target->A->residue_case : 0;
  body(s);
  // The body may have replaced the alignment, so it is fetched again. A case of 0 counts as unset:
  // 1 before and 0 after gives 1, while a case set by the body stays.
  Alignment *A = s->target->A;
  if (A && before && A->residue_case == 0) A->residue_case = before;
}

void rebuild_target_seq(Reformat_step *s)
{
  replace_target_seq(s, aln2seq(step_aln(s)));
}

void rebuild_target_aln(Reformat_step *s, int mode)
{
  Sequence *S = s->target->S;
  // With no sequences to build from, the target's alignment is dropped.
  if (!S) {
    replace_target_aln(s, nullptr);
    return;
  }
  Alignment *A = seq2aln(S, declare_aln(S), mode);
  replace_target_aln(s, A);
}
