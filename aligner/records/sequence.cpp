/*
 * Creates, grows, duplicates and releases sequence sets, whose tables run in parallel so that one
 * index means the same sequence in each. Comments and file names sit in rows sized to their text,
 * while residues and names have rows of a set width that limits what is copied in. Duplication
 * starts from a freshly declared set and closes any gaps, and lengths can be recomputed from the
 * residues after an edit.
 */
#include "records/sequence.h"

#include <cstring>

#include "base/arrays.h"
#include "base/memory.h"
#include "records/small_records.h"

namespace {

char **blocked_char(int rows, int cols) { return reinterpret_cast<char **>(declare_blocked_array(rows, cols, 1)); }

// A null table is made instead of grown, so callers need not test for one.
char **grow_char(char **t, int rows, int cols) {
  return t ? new_realloc_char(t, rows, cols) : declare_char(rows, cols);
}

void copy_text(char *dst, const char *src) {
  if (!dst || !src) return;
  size_t cap = (size_t)read_array_size(dst, 1);
  // Without this test, cap - 1 would wrap round for a zero capacity.
  if (cap == 0) return;
  strncpy(dst, src, cap - 1);
  dst[cap - 1] = '\0';
}

}  // namespace

Sequence *declare_sequence(int min_len, int max_len, int nseq) {
  Sequence *S = static_cast<Sequence *>(vcalloc(1, sizeof(Sequence)));
  S->seq_comment = declare_text_rows(nseq);
  S->aln_comment = declare_text_rows(nseq);
  S->file = declare_text_rows(nseq);
  S->seq = blocked_char(nseq, max_len + 1);
  S->name = blocked_char(nseq, 101);
  S->len = static_cast<int *>(vcalloc(nseq, sizeof(int)));
  S->max_len = max_len;
  S->min_len = min_len;
  S->nseq = S->max_nseq = nseq;
  S->type = static_cast<char *>(vcalloc(30, 1));
  S->templates = reinterpret_cast<Template **>(declare_blocked_array(nseq, 1, sizeof(Template)));
  S->fasta_coor = reinterpret_cast<int **>(declare_blocked_array(nseq, 2, sizeof(int)));
  return S;
}

Sequence *realloc_sequence(Sequence *S, int n, int l) {
  // An n equal to max_nseq still goes through, which lets a longer l widen the rows without adding
  // any.
  if (!S || n < S->max_nseq) return S;
  if (l < S->min_len) S->min_len = l;
  // Has to precede the growth of seq, whose width comes from max_len: 80 with an l of 120 gives
  // rows of 121.
  if (l > S->max_len) S->max_len = l;
  S->seq_comment = grow_text_rows(S->seq_comment, n);
  S->aln_comment = grow_text_rows(S->aln_comment, n);
  S->name = grow_char(S->name, n, 101);
  S->seq = grow_char(S->seq, n, S->max_len + 1);
  if (S->genomic_info)
    S->genomic_info = static_cast<Genomic_info *>(vrealloc(S->genomic_info, (size_t)n * sizeof(Genomic_info)));
  S->file = grow_text_rows(S->file, n);
  S->len = static_cast<int *>(vrealloc(S->len, (size_t)(n + 1) * sizeof(int)));
  S->templates = static_cast<Template **>(realloc_arrayN(2, S->templates, sizeof(Template), n, 1));
  S->fasta_coor = S->fasta_coor ? new_realloc_int(S->fasta_coor, n, 2) : declare_int(n, 2);
  // Only the capacity changes; nseq is left for the caller to raise.
  S->max_nseq = n;
  return S;
}

Sequence *duplicate_sequence(Sequence *S) {
  if (!S) return nullptr;
  Sequence *D = declare_sequence(S->min_len, S->max_len, S->nseq);
  if (S->genomic_info)
    D->genomic_info = static_cast<Genomic_info *>(vcalloc(S->nseq, sizeof(Genomic_info)));
  // j walks the source and i the packed copy: if row 1 of 3 has no residues, source row 2 lands in
  // row 1 and nseq ends at 2.
  int i = 0;
  for (int j = 0; S->seq && j < S->nseq; j++) {
    if (!S->seq[j]) continue;
    if (S->file) set_text_row(D->file, i, S->file[j]);
    if (S->seq_comment) set_text_row(D->seq_comment, i, S->seq_comment[j]);
    if (S->aln_comment) set_text_row(D->aln_comment, i, S->aln_comment[j]);
    copy_text(D->seq[i], S->seq[j]);
    if (S->name) copy_text(D->name[i], S->name[j]);
    if (S->genomic_info) {
      D->genomic_info[i] = S->genomic_info[j];
      const char *sn = S->genomic_info[j].seg_name;
      // The record assignment copied the source's pointer, so it is replaced by a separate copy of
      // the text.
      D->genomic_info[i].seg_name = nullptr;
      if (sn) {
        D->genomic_info[i].seg_name = static_cast<char *>(vcalloc(strlen(sn) + 1, 1));
        strcpy(D->genomic_info[i].seg_name, sn);
      }
    }
    if (S->fasta_coor) {
      D->fasta_coor[i][0] = S->fasta_coor[j][0];
      D->fasta_coor[i][1] = S->fasta_coor[j][1];
    }
    if (S->len) D->len[i] = S->len[j];
    if (S->templates) D->templates[i][0] = S->templates[j][0];
    i++;
  }
  D->max_len = S->max_len;
  D->min_len = S->min_len;
  D->nseq = i;
  // Capacity stays at the source's nseq, the number of rows declared, even when fewer were filled.
  D->max_nseq = S->nseq;
  if (S->weights) D->weights = duplicate_weights(S->weights);
  D->blastdb = S->blastdb;
  D->blastdb_seq = S->blastdb_seq;
  D->reserved_address = S->reserved_address;
  if (S->type) copy_text(D->type, S->type);
  memcpy(D->template_file, S->template_file, sizeof(D->template_file));
  return D;
}

void free_sequence(Sequence *S, int) {
  if (!S) return;
  free_char(S->file, -1);
  free_char(S->seq_comment, -1);
  free_char(S->aln_comment, -1);
  free_char(S->seq, -1);
  free_char(S->name, -1);
  free_int(S->fasta_coor, -1);
  free_arrayN(S->templates, 2);
  vfree(S->type);
  vfree(S->len);
  free_weights(S->weights);
  vfree(S);
}

// An empty set also returns null, so do not assign the result over the only pointer to S.
Sequence *reset_sequence_len(Sequence *S) {
  if (!S || S->nseq == 0) return nullptr;
  for (int i = 0; i < S->nseq; i++) {
    S->len[i] = S->seq[i] ? (int)strlen(S->seq[i]) : 0;
    // The first row replaces the old limits, so both can move either way. A null row counts as
    // length 0: lengths 5, null and 9 give max 9 and min 0.
    if (i == 0 || S->len[i] > S->max_len) S->max_len = S->len[i];
    if (i == 0 || S->len[i] < S->min_len) S->min_len = S->len[i];
  }
  return S;
}
