// Structure, RNA and template steps: template tags in names, template
// fetching, structural neighbourhoods, threading structure strings and
// profiles onto alignments, BLAST profiles, contact libraries, and the
// consensus RNA folds.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "alnutil/aln_residues.h"
#include "alnfiles/profile_files.h"
#include "alnfiles/template_fetch.h"
#include "alnutil/seq_names.h"
#include "alnutil/aln_ungap.h"
#include "structure/contacts.h"
#include "reformat/contact_libs.h"
#include "reformat/reformat_steps.h"
#include "formats/seq_input.h"
#include "reformat/step_support.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "library/constraint_list.h"
#include "library/rna_structure.h"
#include "records/sequence.h"

namespace {

bool is(const Reformat_step *s, const char *name) { return strcmp(s->name, name) == 0; }

void rm_tag(Reformat_step *s)
{
  char **names = nullptr;
  int count = 0;
  if (s->target->A) names = s->target->A->name, count = s->target->A->nseq;
  else if (s->target->S) names = s->target->S->name, count = s->target->S->nseq;
  char **entries = names ? rm_name_tag(names, count, nullptr) : nullptr;
  const char *w1 = step_word(s, 1);
  if (w1 && strcmp(w1, "template") == 0) {
    for (int i = 0; entries && i < count; i++)
      if (entries[i][0]) printf("%s\n", entries[i]);
    free_char(entries, -1);
    myexit(0);
  }
  free_char(entries, -1);
  // the run goes on with the names cut before their tag, in the rows and
  // in the sequence set alike
  auto cut = [](char *name) {
    for (const char *tag : {"_P_", "_G_"})
      if (char *at = strstr(name, tag)) {
        *at = '\0';
        return;
      }
  };
  for (int i = 0; i < count; i++) cut(names[i]);
  if (s->target->A && s->target->S && names == s->target->A->name)
    for (int i = 0; i < s->target->S->nseq; i++) cut(s->target->S->name[i]);
}

void add_template(Reformat_step *s)
{
  if (!s->target->S) rebuild_target_seq(s);
  for (int k = 1; k < s->n; k++) {
    Sequence *T = seq2template_seq(s->target->S, s->words[k], nullptr);
    if (!T) step_fail(s, "no template list came from %s", s->words[k]);
  }
  rebuild_target_aln(s, 1);
}

void struc2nb(Reformat_step *s)
{
  Sequence *S = s->target->S;
  if (!S) step_fail(s, "needs sequences with structure templates");
  const char *w1 = step_word(s, 1);
  char *end = nullptr;
  const float d = w1 ? strtof(w1, &end) : 0;
  if (!w1 || !w1[0] || *end || d < 0) step_fail(s, "the distance %s is not a positive number", w1 ? w1 : "");
  for (int i = 0; i < S->nseq; i++)
    struclist2nb(S->name[i], S->seq[i], S->seq_comment[i], d, s->n > 2 ? s->words[2] : nullptr,
                 s->n > 3 ? s->words[3] : nullptr);
  myexit(0);
}

void thread_struc(Reformat_step *s)
{
  Alignment *B = step_other_aln(s);
  if (!s->target->S) step_fail(s, "needs the structure strings as sequences (-in)");
  thread_seq_struc2aln(B, s->target->S);
  replace_target_aln(s, copy_aln(B, nullptr));
  rebuild_target_seq(s);
}

void thread_profile(Reformat_step *s)
{
  Alignment *A = step_aln(s);
  const char *list = step_word(s, 1);
  if (!list || !list[0]) step_fail(s, "needs a profile list file");
  // without a set the expansion reads the templates into a set of its own;
  // the data set's sequences are released by the rebuild
  A->S = nullptr;
  s->target->A = thread_profile_files2aln(A, list, nullptr);  // consumes A when it expands it
  rebuild_target_seq(s);
}

void contacts(Reformat_step *s)
{
  if (!s->target->S) rebuild_target_seq(s);
  Sequence *S = ungap_seq(s->target->S);
  Sequence *T = s->other ? s->other->S : nullptr;
  const char *mode = s->n > 1 ? s->words[1] : nullptr;
  if (is(s, "seq2contacts")) {
    s->target->CL = seq2contacts(S, T, s->target->CL, mode);
    return;
  }
  float dist = 0;
  if (s->n > 2) {
    char *end = nullptr;
    dist = strtof(s->words[2], &end);
    if (!s->words[2][0] || *end || dist < 0) step_fail(s, "the distance %s is not a positive number", s->words[2]);
  }
  s->target->CL = pdb2contacts(S, T, s->target->CL, mode, dist);
}

// Consensus RNA folds: predicted (RNAalifold), added as a row, their base
// pairs classified, two folds compared, and rows trimmed by their folds.
void rna_fold(Reformat_step *s)
{
  Alignment *A = step_aln(s);
  Alignment *F = s->other ? s->other->A : nullptr;
  if (is(s, "aln2alifold")) {
    replace_target_aln(s, aln2alifold(A));
    rebuild_target_seq(s);
  } else if (is(s, "add_alifold")) {
    s->target->A = add_alifold2aln(A, F);
  } else if (is(s, "alifold2analyze")) {
    s->target->A = alifold2analyze(A, F, step_word(s, 1));
    rebuild_target_seq(s);
  } else if (is(s, "RNAfold_cmp")) {
    s->target->A = compare_RNA_fold(A, step_other_aln(s));
  } else {  // trimRNA
    const int percent = s->n > 1 ? step_checked_int(s, 1, "the percentage", 0, 100) : 0;
    if (!s->other || !s->other->S) step_fail(s, "needs the reference folds as a second input (-in2)");
    s->target->A = trim_RNA(A, s->other->S, percent);
  }
}

void structure_step(Reformat_step *s)
{
  if (is(s, "rm_tag") || is(s, "rm_template")) return rm_tag(s);
  if (is(s, "add_template") || is(s, "swap_header") || is(s, "seq2template")) return add_template(s);
  if (is(s, "struc2nb")) return struc2nb(s);
  if (is(s, "thread_struc_on_aln")) return thread_struc(s);
  if (is(s, "thread_profile_on_msa")) return thread_profile(s);
  if (is(s, "seq2blast")) {
    if (!s->target->S) rebuild_target_seq(s);
    replace_target_aln(s, seq2blast(s->target->S));
    rebuild_target_seq(s);
    return;
  }
  if (is(s, "pdb2contacts") || is(s, "seq2contacts")) return contacts(s);
  if (is(s, "swap_lib_header")) {
    if (!s->target->CL) step_fail(s, "needs a library input");
    const char *file = step_word(s, 1);
    Sequence *H = file && file[0] ? main_read_seq(file) : nullptr;
    if (!H) step_fail(s, "could not read the sequences of %s", file ? file : "");
    // the library keeps its entries; the old set stays the data set's
    s->target->CL->S = H;
    return;
  }
  if (is(s, "aln2alifold") || is(s, "add_alifold") || is(s, "alifold2analyze") || is(s, "RNAfold_cmp") ||
      is(s, "trimRNA"))
    return rna_fold(s);
}

}  // namespace

void connect_structure_steps() { set_reformat_step_family(REFORMAT_STRUCTURE, structure_step); }
