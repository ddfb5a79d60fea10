/*
 * Finds the structure template file of a sequence, appends file names to a growing set, and makes
 * a blank RNA numbering record. The functions share no state.
 */
#include "formats/set_utils.h"

#include <cstring>

#include "alnutil/templates.h"
#include "formats/similarity_files.h"
#include "base/arrays.h"
#include "base/memory.h"
#include "records/sequence.h"

char *seq_is_pdb_struc(Sequence *S, int i) {
  char *file = seq2P_template_file(S, i);
  return file && file[0] ? file : nullptr;
}

Sequence *add_file2file_list(const char *name, Sequence *list) {
  if (!name) return list;
  int len = (int)strlen(name);
  if (!list) {
    list = declare_sequence(len, len, 10);
    list->nseq = 0;
  }
  // Room grows ten entries at a time: the eleventh name finds nseq and max_nseq both 10 and raises
  // the limit to 20.
  if (list->nseq >= list->max_nseq) list = realloc_sequence(list, list->nseq + 10, len);
  int k = list->nseq++;
  list->name[k] = static_cast<char *>(vrealloc(list->name[k], (size_t)len + 1));
  memcpy(list->name[k], name, (size_t)len + 1);
  return list;
}

Rna_numbering *declare_rna_structure_num(Sequence *S) {
  // A missing or empty first sequence counts as length 0, and each table then still gets one row.
  int len = S && S->nseq > 0 && S->seq[0] ? (int)strlen(S->seq[0]) : 0;
  Rna_numbering *R = static_cast<Rna_numbering *>(vcalloc(1, sizeof(Rna_numbering)));
  R->pairs = declare_int(len > 0 ? len : 1, 3);
  R->helices = declare_int(len > 0 ? len : 1, 3);
  return R;
}
