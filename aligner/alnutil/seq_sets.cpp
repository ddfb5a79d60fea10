#include "alnutil/seq_sets.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

#include "alnutil/alnutil_text.h"
#include "alnutil/pair_services.h"
#include "alnutil/msa_services.h"
#include "alnutil/profiles.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/debug_env.h"
#include "base/errors.h"
#include "base/memory.h"
#include "base/program_info.h"
#include "base/residues.h"
#include "records/sequence.h"
#include "records/small_records.h"
#include "base/text_case.h"

using alnutil::copy_text;
using alnutil::fit_text;

namespace {

bool same_name(const char *a, const char *b, size_t n) { return a && b && strncmp(a, b, n) == 0; }

// Index of the sequence of S whose profile has a row named name, and the row.
bool profile_member(Sequence *S, const char *name, int &seq, int &row) {
  for (int s = 0; S && s < S->nseq; s++) {
    Alignment *P = seq2R_template_profile(S, s);
    for (int r = 0; P && r < P->nseq; r++)
      if (same_name(P->name[r], name, 100)) {
        seq = s;
        row = r;
        return true;
      }
  }
  return false;
}

void copy_genomic(Genomic_info *to, const Genomic_info &from) {
  *to = from;
  to->seg_name = nullptr;
  if (from.seg_name) {
    size_t n = strlen(from.seg_name);
    to->seg_name = static_cast<char *>(vcalloc(n + 1, 1));
    memcpy(to->seg_name, from.seg_name, n);
  }
}

void put_residues(Sequence *S, int k, const char *residues) {
  int l = (int)strlen(residues);
  fit_text(S->seq[k], l);
  memcpy(S->seq[k], residues, (size_t)l + 1);
  S->len[k] = l;
  S->max_len = std::max(S->max_len, l);
  S->min_len = std::min(S->min_len, l);
}

void print_pair(const char *a, const char *b) {
  Alignment *P = align_two_sequences(a, b, "idmat", 0, 0, "fasta_pair_wise");
  for (int r = 0; r < 2; r++) fprintf(stderr, "%-10s %s\n", r ? "B" : "A", P->seq_al[r]);
  Sequence *S = P->S;
  free_aln(P);
  free_sequence(S, -1);
}

}  // namespace

Sequence *fill_sequence_struc(int n, char **seqs, char **names, Genomic_info *info) {
  if (seqs && n < 1) return nullptr;
  int lo = 0, hi = 0;
  for (int i = 0; seqs && i < n; i++) {
    int l = seqs[i] ? (int)strlen(seqs[i]) : 0;
    lo = i ? std::min(lo, l) : l;
    hi = i ? std::max(hi, l) : l;
  }
  Sequence *S = declare_sequence(lo, hi, n);
  for (int i = 0; i < n; i++) {
    if (seqs && seqs[i]) strcpy(S->seq[i], seqs[i]);
    if (names && names[i]) copy_text(S->name[i], names[i]);
    ungap(S->seq[i]);
    S->len[i] = (int)strlen(S->seq[i]);
  }
  if (info) {
    S->genomic_info = static_cast<Genomic_info *>(vcalloc((size_t)std::max(n, 1), sizeof(Genomic_info)));
    for (int i = 0; i < n; i++) copy_genomic(&S->genomic_info[i], info[i]);
  }
  S->nseq = n;
  return S;
}

Sequence *add_sequence(Sequence *from, Sequence *to, int i) {
  if (!from || i < 0 || i >= from->nseq) return to;
  if (!to) return duplicate_sequence(from);
  const char *name = from->name[i];
  int ps, pr;
  if (profile_member(to, name, ps, pr)) return to;
  int k = -1;
  for (int j = 0; j < to->nseq && k < 0; j++)
    if (same_name(to->name[j], name, 300)) k = j;
  if (k < 0) {
    int l = (int)strlen(from->seq[i]);
    to = realloc_sequence(to, to->nseq + 1, l);
    k = to->nseq++;
    copy_text(to->name[k], name);
    set_text_row(to->file, k, from->file ? from->file[i] : nullptr);
    set_text_row(to->seq_comment, k, from->seq_comment ? from->seq_comment[i] : nullptr);
    set_text_row(to->aln_comment, k, from->aln_comment ? from->aln_comment[i] : nullptr);
    put_residues(to, k, from->seq[i]);
    if (from->genomic_info) {
      if (!to->genomic_info)
        to->genomic_info = static_cast<Genomic_info *>(vcalloc((size_t)to->max_nseq, sizeof(Genomic_info)));
      copy_genomic(&to->genomic_info[k], from->genomic_info[i]);
    }
    if (from->templates && from->templates[i] && to->templates && to->templates[k])
      to->templates[k][0] = from->templates[i][0];
    return to;
  }
  const char *a = from->seq[i], *b = to->seq[k];
  if (case_insensitive_strcmp(a, b)) return to;
  fprintf(stderr, "[DEBUG_RECONCILIATION:add_sequence]\n%s\n%s\n", a, b);
  if (getenv4debug("DEBUG_RECONCILIATION")) fprintf(stderr, "[DEBUG_RECONCILIATION:add_sequence]\n%s\n%s\n", a, b);
  add_warning(stderr, "DISCREPANCY:%s in [%s] and  [%s]\n", name, from->file ? from->file[i] : "",
              to->file ? to->file[k] : "");
  char *cons = build_consensus(a, b, "cfasta_pair_wise");
  if (!cons) cons = build_consensus(a, b, "myers_miller_pair_wise");
  if (!cons) {
    fprintf(stderr, "IMPOSSIBLE TO RECONCILIATE SOME SEQUENCES[FATAL:%s]\n", PROGRAM);
    print_pair(a, b);
    myexit(1);
    return to;
  }
  put_residues(to, k, cons);
  vfree(cons);
  return to;
}

Sequence *merge_seq(Sequence *from, Sequence *to) {
  if (!from) return to;
  if (!to) return duplicate_sequence(from);
  std::unordered_map<std::string, int> seen;
  for (int i = 0; i < from->nseq; i++) seen[from->name[i]]++;
  for (int i = 0; i < from->nseq; i++)
    if (seen[from->name[i]] > 1)
      printf_exit(1, stderr, "\nERROR: %s is duplicated in file %s[FATAL]\n", from->name[i],
                  from->nseq && from->file ? from->file[0] : "");
  for (int i = 0; i < from->nseq; i++) to = add_sequence(from, to, i);
  return to;
}

Structure *seq2struc(Sequence *S, Structure *T) {
  for (int k = 0; S && T && k < S->nseq && k < T->nseq; k++)
    for (int j = 0; S->seq[k][j] && j < T->len[k]; j++) T->struc[k][j + 1][T->n_fields - 1] = S->seq[k][j];
  return T;
}

int **index_seq_name(Sequence *S, Sequence *S2) {
  if (!S) return nullptr;
  int **index = declare_int(std::max(S->nseq, 1), 2);
  for (int k = 0; k < S->nseq; k++) {
    index[k][0] = index[k][1] = -1;
    for (int j = 0; S2 && j < S2->nseq; j++)
      if (same_name(S2->name[j], S->name[k], 100)) index[k][0] = j;
    int s, r;
    if (profile_member(S2, S->name[k], s, r)) {
      index[k][0] = s;
      index[k][1] = r;
    }
  }
  return index;
}

int **index_seq_res(Sequence *S, Sequence *S2, int **index) {
  if (!S || !index) return nullptr;
  int **pos = static_cast<int **>(vcalloc((size_t)std::max(S->nseq, 1), sizeof(int *)));
  for (int k = 0; k < S->nseq; k++) {
    int s = index[k][0], r = index[k][1];
    const char *str = nullptr;
    if (S2 && s >= 0 && s < S2->nseq) {
      Alignment *P = r >= 0 ? seq2R_template_profile(S2, s) : nullptr;
      str = r < 0 ? S2->seq[s] : P && r < P->nseq ? P->seq_al[r] : nullptr;
    }
    int n = 0;
    for (const char *p = str; p && *p; p++) n += !is_gap(*p);
    pos[k] = static_cast<int *>(vcalloc((size_t)std::max(n, 1), sizeof(int)));
    for (int p = 0, j = 0; str && str[p]; p++)
      if (!is_gap(str[p])) pos[k][j++] = p;
  }
  return pos;
}
