// Alignment type, mutation and threading.
#include "alnutil/aln_residues.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "alnutil/aln_convert.h"
#include "alnutil/aln_ungap.h"
#include "alphabet/seq_type.h"
#include "records/alignment.h"
#include "base/debug_env.h"
#include "base/memory.h"
#include "base/residues.h"
#include "records/sequence.h"
#include "base/strings.h"

// Types an alignment's sequence set, makes randomly mutated copies and writes per-residue strings
// over the rows. The three operations do not call one another. Typing keeps a type that is already
// set, while mutation types a temporary set of its own and frees its input, so callers must go on
// with the returned pointer. Threading edits the alignment and also strips gaps from the matching
// sequences of the set it is given.
Alignment *get_aln_type(Alignment *A)
{
  if (!A) return A;
  if (!A->S) {
    A->S = aln2seq(A);
    if (!A->S) return A;
  }
  // The new buffer is zeroed, so it reads as an empty type and the next line fills it.
  if (!A->S->type) A->S->type = (char *)vcalloc(30, sizeof(char));
  if (!A->S->type[0]) get_sequence_type(A->S);
  return A;
}

Alignment *mutate_aln(Alignment *A, const char *rate_text)
{
  if (!A) return A;
  const double kRange = 2147483647.0;
  double rate = rate_text && rate_text[0] ? atof(rate_text) : 0.01;
  double threshold = rate * kRange;

  Sequence *rows = get_sequence_type(aln2seq(A));
  const char *type = rows && rows->type ? rows->type : "";
  const char *alphabet = strcmp(type, "DNA") == 0 || strcmp(type, "RNA") == 0
                             ? "AGCT"
                             : "ACDEFGHIKLMNPQRSTVWY";  // also for a set of no known type
  free_sequence(rows, -1);
  int alphabet_len = (int)strlen(alphabet);

  int w = A->len_aln;
  Alignment *B = copy_aln(A, nullptr);
  B = realloc_aln2(B, B->max_n_seq, 2 * w + 1);
  for (int i = 0; i < A->nseq; i++) {
    // Every column gets an empty partner to its right, so "AC" becomes "a~c~" and an insertion
    // never shifts other rows.
    std::string row(2 * w, '~');
    for (int c = 0; c < w; c++) row[2 * c] = (char)tolower((unsigned char)A->seq_al[i][c]);
    memcpy(B->seq_al[i], row.c_str(), row.size() + 1);
  }
  B->len_aln = 2 * w;

  vsrand(0);
  for (int p = 0; p < 2 * w; p += 2)
    for (int i = 0; i < B->nseq; i++) {
      char *row = B->seq_al[i];
      if (is_gap(row[p])) continue;
      // A residue mutates when the draw does not exceed the threshold; a rate of 0.01 lets about 1
      // in 100 through.
      if (rand() % 2147483647 > threshold) continue;
      // Half of the mutations delete the residue; the others keep it and put an upper-case letter
      // in its partner column.
      if (rand() % 2 == 0)
        row[p] = '.';
      else
        row[p + 1] = (char)toupper((unsigned char)alphabet[rand() % alphabet_len]);
    }
  // Partner columns that no row used disappear here, so this must follow the mutation loop.
  // Lengths are recounted afterwards because rows gained and lost residues.
  ungap_aln(B);
  for (int i = 0; i < B->nseq; i++) B->len[i] = seq2res_len(B->seq_al[i]);
  free_aln(A);
  return B;
}

Alignment *thread_seq_struc2aln(Alignment *A, Sequence *ST)
{
  if (!A || !ST) return A;
  for (int i = 0; i < A->nseq; i++)
    for (int j = 0; j < ST->nseq; j++) {
      if (strcmp(A->name[i], ST->name[j]) != 0) continue;
      ungap(ST->seq[j]);
      const char *from = ST->seq[j];
      // a shorter string leaves the remaining residues as they are
      for (char *c = A->seq_al[i]; *c && *from; c++)
        if (!is_gap(*c)) *c = *from++;
    }
  for (int j = 0; j < ST->nseq; j++) {
    // The length is compared as the string now stands, after any ungapping above. Only the first
    // match is added.
    if (strncmp(ST->name[j], "Cons", 100) != 0 || (int)strlen(ST->seq[j]) != A->len_aln) continue;
    A = realloc_aln2(A, A->nseq + 1, A->len_aln + 1);
    snprintf(A->name[A->nseq], 101, "%s", "Cons");
    memcpy(A->seq_al[A->nseq], ST->seq[j], (size_t)A->len_aln + 1);
    A->nseq++;
    break;
  }
  return A;
}
