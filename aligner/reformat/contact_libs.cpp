// Contact libraries from templates.
#include "reformat/contact_libs.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "alnfiles/template_fetch.h"
#include "alnutil/templates.h"
#include "structure/contacts.h"
#include "alphabet/seq_type.h"
#include "formats/seq_writers.h"
#include "library/lib_file.h"
#include "system/environment.h"
#include "base/errors.h"
#include "records/sequence.h"
#include "system/tmp_files.h"

namespace {

// Builds contact libraries in three ways that share one path: a template list is attached to S,
// the sequence type is settled where the mode depends on it, the environment is set for the fold
// script, and read_contact_lib turns the contacts into a library. Structure modes pass through
// structure_contacts, which has pdb2lib write a file first; fold modes call seq2template_seq with
// "RNA" and then read without a file. The environment must be set before either call, and the
// template list attached before contacts are computed.
bool is_structure_mode(const char *mode)
{
  for (const char *m : {"all", "best", "count", "closest", "distances"})
    if (mode && strcmp(mode, m) == 0) return true;
  return false;
}

// Any distance other than 0 is kept, so 8 stays 8, while 0 gives 20 for "distances" and 1.2 for
// the other modes. The mode must not be null here; the callers make sure of it by testing
// is_structure_mode first.
float default_distance(const char *mode, float dist)
{
  if (dist != 0) return dist;
  return strcmp(mode, "distances") == 0 ? 20 : 1.2f;
}

// The template list T becomes S's templates (list mode on a FASTA copy).
void attach_templates(Sequence *S, Sequence *T)
{
  char *file = vtmpnam(nullptr);
  output_fasta_seqS(file, T);
  seq2template_seq(S, file, nullptr);
}

bool is_rna(Sequence *S)
{
  // The type is worked out before it is read; a set left without a type counts as not RNA.
  fast_get_sequence_type(S);
  return S->type && strcmp(S->type, "RNA") == 0;
}

Constraint_list *structure_contacts(Sequence *S, Constraint_list *CL, const char *mode, float dist)
{
  char *file = pdb2lib(S, mode, default_distance(mode, dist), nullptr);
  return read_contact_lib(S, file, CL);
}

}  // namespace

Constraint_list *pdb2contacts(Sequence *S, Sequence *T, Constraint_list *CL, const char *mode, float dist)
{
  if (mode && strcmp(mode, "RNAplfold") == 0 && !T) {
    fast_get_sequence_type(S);
  } else {
    if (!T) printf_exit(1, stderr, "+pdb2contact requires a template:  -in2 <template_file> [FATAL]");
    attach_templates(S, T);
    fast_get_sequence_type(S);
  }
  // A null mode leaves both variables as the run already has them, so a null mode folds with the
  // current setting.
  if (mode) {
    cputenv("SEQ2TEMPLATE4_F_=no");
    cputenv("PDB2TEMPLATE4_F_=%s", mode);
  }
  if (is_structure_mode(mode)) return structure_contacts(S, CL, mode, dist);
  const bool fold_mode = !mode || !strcmp(mode, "find_pair") || !strcmp(mode, "RNAplfold") ||
                         !strcmp(mode, "find_pair-p") || !strcmp(mode, "x3dna-ssr");
  // The fold modes hold for RNA only, so a set of another type ends the run here even when the
  // mode is known.
  if (!fold_mode || !S->type || strcmp(S->type, "RNA") != 0)
    printf_exit(1, stderr, "+pdb2contact %s: unknown mode [FATAL]", mode ? mode : "");
  seq2template_seq(S, "RNA", nullptr);
  return read_contact_lib(S, nullptr, CL);
}

Constraint_list *seq2contacts(Sequence *S, Sequence *T, Constraint_list *CL, const char *mode)
{
  if (!S || S->nseq == 0 || !is_rna(S)) return CL;
  if (T) attach_templates(S, T);
  cputenv("SEQ2TEMPLATE4_F_=%s", mode ? mode : "RNAplfold");
  cputenv("PDB2TEMPLATE4_F_=no");
  // The loop stops at the first sequence without a structure template. When none lacks one there
  // is nothing to fold, and CL goes back unchanged, for "join" as well.
  bool all_structures = true;
  for (int i = 0; i < S->nseq && all_structures; i++) all_structures = seq2P_template_file(S, i) != nullptr;
  if (all_structures) return CL;
  if (!mode || !strcmp(mode, "RNAplfold")) seq2template_seq(S, "RNA", nullptr);
  else if (strcmp(mode, "join") != 0)
    printf_exit(1, stderr, "+seq2contact %s: unknown mode [FATAL]", mode);
  return read_contact_lib(S, nullptr, CL);
}

Constraint_list *seq2distance_list_old(Sequence *S, Sequence *T, const char *mode, float dist)
{
  if (T) attach_templates(S, T);
  if (!mode || !mode[0]) {
    fprintf(stderr, "HERE: +seq2contacts <X3DNA|PFOLD|contacts|contacts_best> <Max Distance|probe in Angstrom>\n");
    myexit(0);
  }
  if (!strcmp(mode, "find_pair") || !strcmp(mode, "RNAplfold")) {
    if (!strcmp(mode, "find_pair")) {
      if (!T) printf_exit(1, stderr, "+seq2contact X3DNA requires a template file provides via -in2 [FATAL]");
      attach_templates(S, T);
    }
    // The library is read on the set the fold call returns, or on S itself when it returns none.
    Sequence *F = seq2template_seq(S, "RNA", nullptr);
    return read_contact_lib(F ? F : S, nullptr, nullptr);
  }
  if (is_structure_mode(mode)) {
    if (!T) printf_exit(1, stderr, "+seq2contact %s requires a template file provides via -in2 [FATAL]", mode);
    attach_templates(S, T);
    return structure_contacts(S, nullptr, mode, dist);
  }
  printf_exit(1, stderr, "+seq2contact %s: unknown mode [FATAL]", mode);
  return nullptr;
}
