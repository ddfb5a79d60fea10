// DNA steps: translation and back-translation, reverse complement,
// dinucleotide extension, cDNA clean-up, codon-position coding, threading
// DNA onto a protein alignment, codon-position removal, random mutation and
// the gene-prediction diagnostics.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "alnutil/aln_residues.h"
#include "alnutil/residue_filters.h"
#include "alphabet/dinucleotides.h"
#include "alphabet/seq_type.h"
#include "cdna/cdna_operations.h"
#include "dna/dna_translation.h"
#include "dna/gene_prediction.h"
#include "reformat/reformat_steps.h"
#include "reformat/special_outputs.h"
#include "reformat/step_support.h"
#include "base/accuracy_stats.h"
#include "records/alignment.h"
#include "base/errors.h"
#include "base/memory.h"
#include "base/program_info.h"
#include "records/sequence.h"
#include "base/strings.h"

namespace {

// Translates, reverses, trims, mutates or threads DNA held in the target. dna_step first handles
// the steps that find their own input and return, then requires an alignment for the rest. Those
// mostly change it in place and share the closing rebuild_target_seq, which keeps the sequence set
// in agreement with the rows.
bool is(const Reformat_step *s, const char *name) { return strcmp(s->name, name) == 0; }

// A set whose type is missing or empty is typed on the spot, so this test can write to S. A null
// set is not DNA.
bool is_dna_set(Sequence *S)
{
  if (!S) return false;
  if (!S->type || !S->type[0]) fast_get_sequence_type(S);
  return S->type && strcmp(S->type, "DNA") == 0;
}

// The DNA may be in either input. The target's sequences are tried first, against the other
// input's alignment, and the reverse pairing is used only if that fails. Either way the threaded
// result becomes the target.
void thread_dna(Reformat_step *s)
{
  Sequence *mine = s->target->S, *theirs = s->other ? s->other->S : nullptr;
  Alignment *T = nullptr;
  if (is_dna_set(mine) && s->other && s->other->A) T = thread_dnaseq_on_prot_aln(mine, s->other->A);
  else if (is_dna_set(theirs) && s->target->A) T = thread_dnaseq_on_prot_aln(theirs, s->target->A);
  else
    printf_exit(1, stderr, "Error: +thread_dna_on_prot_aln requires -in=<prot_aln> -in2=<dna sequence> [FATAL:%s]",
                PROGRAM);
  replace_target_aln(s, T);
  rebuild_target_seq(s);
}

// Positions are alignment columns, gaps included, not residues of each row. With 2, columns 2, 5,
// 8 and so on become gaps and the alignment keeps its length.
void remove_nuc(Reformat_step *s)
{
  const char *w = step_word(s, 1);
  // A missing or non-numeric word becomes 0, which the range check below refuses.
  const int p = w && is_number(w) ? atoi(w) : 0;
  if (p < 1 || p > 3)
    printf_exit(1, stderr, "Remove_nuc: indicate a number between 1 and 3\n[FATAL:%s]", PROGRAM);
  Alignment *A = step_aln(s);
  for (int i = 0; i < A->nseq; i++)
    for (int c = p - 1; c < A->len_aln && A->seq_al[i][c]; c += 3) A->seq_al[i][c] = '-';
  rebuild_target_seq(s);
}

void mutate(Reformat_step *s)
{
  const char *rate = s->n > 1 ? s->words[1] : "0";
  char *end = nullptr;
  const double r = strtod(rate, &end);
  // *end catches text after the number, such as "0.1x". The parsed value serves only this check;
  // mutate_aln receives the word itself.
  if (!rate[0] || *end || r < 0 || r > 1) step_fail(s, "the mutation rate %s is not a number within 0..1", rate);
  Alignment *A = step_aln(s);
  // mutate_aln frees A and returns its mutated copy
  s->target->A = mutate_aln(A, rate);
  rebuild_target_seq(s);
}

void genepred2acc(Reformat_step *s)
{
  if (!s->target->S || !s->other || !s->other->S) step_fail(s, "needs the predictions (-in) and the references (-in2)");
  // The references go first and the predictions second, the reverse of the input order.
  float *counts = genepred_seq2accuracy_counts(s->other->S, s->target->S, nullptr);
  display_accuracy(counts, stderr);
  vfree(counts);
  myexit(0);
}

void dna_step(Reformat_step *s)
{
  if (is(s, "thread_dna_on_prot_aln")) return thread_dna(s);
  if (is(s, "remove_nuc")) return remove_nuc(s);
  if (is(s, "mutate")) return mutate(s);
  if (is(s, "genepred2acc")) return genepred2acc(s);
  if (is(s, "test_dna2gene")) {
    if (!s->target->S || s->target->S->nseq < 1) step_fail(s, "needs a sequence");
    // Only the first sequence is tried, and the returned array is released unused.
    vfree(testdna2gene(s->target->S->seq[0]));
    return;
  }
  // From here on the steps work on the target's alignment, so a target without one ends the run.
  Alignment *A = step_aln(s);
  if (is(s, "translate")) translate_data_dna(s->target, A, s->n > 1 ? step_checked_int(s, 1, "the mode", 0, 4) : 0);
  else if (is(s, "back_translate") || is(s, "backtranslate")) back_translate_dna_aln(A);
  else if (is(s, "complement")) complement_aln(A);
  else if (is(s, "extend")) extend_seqaln(nullptr, A);
  else if (is(s, "unextend")) unextend_seqaln(nullptr, A);
  else if (is(s, "clean_cdna2")) replace_target_aln(s, clean_cdna_aln(A));
  else if (is(s, "code_dna_aln")) code_dna_aln(A);
  else if (is(s, "clean_cdna")) {
    for (int i = 0; i < A->nseq; i++) {
      const int f = get_longest_frame(A->seq_al[i], 3);
      const int len = (int)strlen(A->seq_al[i]);
      // Drops the first f characters and moves the rest left with its terminator; the ranges
      // overlap, hence memmove. With f = 2, "CCATGA" moves 5 bytes and becomes "ATGA". Limiting f
      // to the length leaves a shorter row empty instead of reading past it.
      if (f > 0) memmove(A->seq_al[i], A->seq_al[i] + (f < len ? f : len), len - (f < len ? f : len) + 1);
    }
    return;  // the sequences are not rebuilt
  }
  rebuild_target_seq(s);
}

}  // namespace

void connect_dna_steps() { set_reformat_step_family(REFORMAT_DNA, dna_step); }
