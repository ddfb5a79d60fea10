/*
 * Ties profiles to sequences through the R template stored with each sequence, and builds sequence
 * sets from profiles or groups of files. The functions share no state of their own; what one
 * attaches to a Sequence, another finds again with seq2R_template_profile. Templates must
 * therefore be loaded before an alignment is expanded.
 */
#include "alnfiles/profile_files.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "alnutil/aln_convert.h"
#include "alnutil/aln_ungap.h"
#include "alnutil/column_counts.h"
#include "alnutil/derived_similarity.h"
#include "alnfiles/template_fetch.h"
#include "alnfiles/template_files.h"
#include "alnutil/profiles.h"
#include "alnutil/seq_sets.h"
#include "alnutil/templates.h"
#include "formats/aln_readers.h"
#include "formats/format_identify.h"
#include "formats/list_files.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "system/file_access.h"
#include "system/file_utils.h"
#include "base/memory.h"
#include "base/program_info.h"
#include "records/sequence.h"
#include "base/strings.h"
#include "system/tmp_files.h"

Alignment *seq2profile(Sequence *S, int i) {
  if (!S || i < 0 || i >= S->nseq) return nullptr;
  if (Alignment *P = seq2R_template_profile(S, i)) return P;
  // Without a stored profile, the sequence is written as a one-entry FASTA file, and a template
  // built from it is attached and asked again.
  std::string file = vtmpnam(nullptr);
  FILE *fp = vfopen(file.c_str(), "w");
  fprintf(fp, ">%s\n%s\n", S->name[i], S->seq[i]);
  // The file must be closed before the template is built, or its text might still sit in the
  // buffer.
  vfclose(fp);
  set_seq_template(S, i, fill_R_template(S->name[i], file.c_str(), S));
  return seq2R_template_profile(S, i);
}

Sequence *profile_seq2template_seq(Sequence *S, const char *mode, Fname *F) {
  for (int i = 0; S && i < S->nseq; i++) {
    Alignment *P = seq2R_template_profile(S, i);
    if (!P) continue;
    Sequence *old = P->S;
    // The old set's templates go before the set itself, since they are reached through it.
    free_seq_templates(old);
    free_sequence(old, -1);
    P->S = aln2seq_main(P, 1);
    // The first failure stops the loop; profiles handled earlier keep their new sets.
    if (!seq2template_seq(P->S, mode, F)) return nullptr;
  }
  return S;
}

Alignment *thread_profile_files2aln(Alignment *A, const char *mode, Fname *F) {
  if (!A) return nullptr;
  // Remembers that the set is made here, so that it and its templates are released before
  // returning.
  bool own_set = !A->S;
  if (own_set && !mode) return A;  // no set, no templates: no profile row
  if (own_set) A->S = aln2seq_main(A, 1);
  Sequence *S = A->S;
  if (mode && !seq2template_seq(S, mode, F)) add_warning(stderr, "no template of mode %s could be read", mode);
  for (int i = 0; i < A->nseq && i < S->nseq; i++) {
    Alignment *P = seq2R_template_profile(S, i);
    if (!P) continue;
    P->expand = 1;
    if (P->nseq > 0) strcpy(P->name[0], A->name[i]);
  }
  Alignment *E = expand_aln(A);
  if (own_set) {
    // When the expansion is A itself, the set is detached first; otherwise E would point to freed
    // memory.
    if (E == A) E->S = nullptr;
    free_seq_templates(S);
    free_sequence(S, -1);
  }
  return E;
}

Sequence *add_prf2seq(const char *file, Sequence *S) {
  if (!file || !check_file_exists(file) || !(is_aln(file) || is_seq(file))) return S;
  X_template *X = fill_R_template(file, file, S);
  if (!X || !X->R) {
    // The file gave no profile, so the half-built template is released and S goes back unchanged.
    free_X_template(X);
    return S;
  }
  X->R->expand = 1;
  char *cons = sub_aln2cons_seq_mat(X->R, X->R->nseq, nullptr, "blosum62mt");
  // a path longer than a sequence name goes by its last component, so that
  // profiles of one long folder keep distinct names
  const char *name = file;
  if (strlen(file) >= 100 && strrchr(file, '/')) name = strrchr(file, '/') + 1;
  char *seqs[1] = {cons}, *names[1] = {const_cast<char *>(name)};
  Sequence *one = fill_sequence_struc(1, seqs, names, nullptr);
  vfree(cons);
  S = add_sequence(one, S, 0);
  // The new sequence is taken to be the last one: a set of 4 grows to 5 and the template goes to
  // index 4.
  set_seq_template(S, S->nseq - 1, X);
  free_sequence(one, -1);
  return S;
}

Alignment *aln2sub_seq(Alignment *A, int argc, char **argv) {
  if (argc == 0) return A;
  char ***groups = nullptr;
  if (argc == 1) {
    if (!file_exists(nullptr, argv[0]))
      printf_exit(1, stderr, "\nERROR: file <%s> does not exist [FATAL:%s]\n", argv[0], PROGRAM);
    groups = read_group(argv[0]);
  } else {
    std::string all;
    for (int i = 0; i < argc; i++) all += (i ? " " : "") + std::string(argv[i]);
    // Several arguments form one group; the second, zeroed pointer ends the list.
    groups = static_cast<char ***>(vcalloc(2, sizeof(char **)));
    groups[0] = string2list(all.c_str());
  }
  Sequence *result = nullptr;
  for (int g = 0; groups && groups[g]; g++) {
    if (atoi(groups[g][0]) < 2) continue;  // row 0 counts itself
    // Only the first name of a group is opened.
    const char *file = groups[g][1];
    Alignment *G = main_read_aln(file, nullptr);
    if (!G) continue;
    int best = aln2most_similar_sequence(G, "idmat");
    Sequence *one = extract_one_seq(G->name[best], 0, 0, G, 1);
    if (!result) result = declare_sequence(1, 1, 0);
    result = add_sequence(one, result, 0);
    free_sequence(one, -1);
    // The set pointer is saved first because G cannot be read once it is freed.
    Sequence *read = G->S;
    free_aln(G);
    free_sequence(read, -1);
    // The group's file is deleted once its representative is taken, so nothing later may rely on
    // it.
    vremove(file);
  }
  for (int g = 0; groups && groups[g]; g++) free_char(groups[g], -1);
  vfree(groups);
  if (!result) result = declare_sequence(1, 1, 0);
  Alignment *B = seq2aln(result, nullptr, 1);
  // The returned alignment carries the result set, which must live as long as it is used.
  B->S = result;
  return B;
}
