/*
 * Turns a template string into a filled X_template, one routine per template kind, with
 * fill_template_of_type choosing the routine from the tag. A fill starts from fill_X_template,
 * resolves the template name to a file or to the sequence's own record, checks it, and loads the
 * kinds whose contents are kept in memory; a refused record goes through free_X_template, whose
 * result is returned. Structures must also pass the run variables pdb_min_sim and pdb_min_cov
 * against the sequence. trim_template_file belongs after the fills, because it asks S which
 * structure templates were attached.
 */
#include "alnfiles/template_files.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "alnutil/aln_convert.h"
#include "alnutil/aln_similarity.h"
#include "alnutil/gap_trim.h"
#include "alnutil/pair_services.h"
#include "alnutil/profiles.h"
#include "alnutil/seq_sets.h"
#include "alnutil/templates.h"
#include "formats/aln_readers.h"
#include "formats/aln_writers.h"
#include "formats/format_identify.h"
#include "formats/pdb_struc.h"
#include "formats/seq_input.h"
#include "formats/seq_readers.h"
#include "formats/seq_writers.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "system/file_access.h"
#include "system/file_utils.h"
#include "base/memory.h"
#include "base/residues.h"
#include "records/sequence.h"
#include "records/small_records.h"
#include "base/strings.h"
#include "system/tmp_files.h"
#include "system/var_store.h"

namespace {

// The text arrives as a std::string, so it is already a copy when the old value is freed and may
// come from the same field. A null char pointer must not be passed, hence the fallbacks to "" at
// the callers.
void set_text(char *&field, const std::string &s) {
  vfree(field);
  field = new_string(s);
}

// Index of sequence name in S: at when that is its place, else the last
// sequence of that name.
int seq_index(Sequence *S, const char *name, int at = -1) {
  if (!S || !name) return -1;
  // Names are compared on their first 100 characters. With duplicate names, a correct at keeps a
  // sequence on its own record instead of the last one so named.
  if (at >= 0 && at < S->nseq && S->name[at] && strncmp(S->name[at], name, 100) == 0) return at;
  return name_is_in_list(name, S->name, S->nseq, 100);
}

bool is_file(const char *name) { return name && name[0] && check_file_exists(name); }

// A new temporary FASTA file holding sequence name of S ("" when S lacks it).
std::string own_fasta_file(Sequence *S, const char *name, int at) {
  int i = seq_index(S, name, at);
  return i < 0 ? std::string() : std::string(output_fasta_seqX(nullptr, "w", S, nullptr, i));
}

// A one-record set of sequence i of S, as get_fasta_sequence reads it from
// the record written as ">name comment" and the residues.
Sequence *own_record(Sequence *S, int i) {
  char *seqs[1] = {S->seq[i]}, *names[1] = {S->name[i]};
  Sequence *one = fill_sequence_struc(1, seqs, names, nullptr);
  std::string comment = std::string(" ") + (S->seq_comment && S->seq_comment[i] ? S->seq_comment[i] : "");
  // The text starts with a space even when the sequence has no comment, and the cut to 999
  // characters counts that space.
  if (comment.size() > 999) comment.resize(999);
  reserve_rows(one->seq_comment, 1, comment.size() + 1);  // room for this row only
  set_text_row(one->seq_comment, 0, comment.c_str());
  return one;
}

// Identity and residue coverage of the sequence by the structure.
void pdb_fit(const char *seq, const char *pdb_seq, int &sim, int &cov) {
  Alignment *A = align_two_sequences(seq, pdb_seq, "idmat", -3, 0, "fasta_pair_wise");
  strcpy(A->name[0], "seq");
  strcpy(A->name[1], "pdb");
  // j counts the sequence's residues and g those that face a structure residue: 50 residues with
  // 40 faced give 100 * 40 / 50 = 80. Columns where the sequence has a gap are skipped, so a
  // longer structure costs no coverage.
  int j = 0, g = 0;
  for (int c = 0; c < A->len_aln; c++) {
    if (is_gap(A->seq_al[0][c])) continue;
    j++;
    for (int r = 1; r < A->nseq; r++)
      if (!is_gap(A->seq_al[r][c])) {
        g++;
        break;
      }
  }
  cov = j ? 100 * g / j : 0;
  sim = sub_aln2sim(A, nullptr, nullptr, "idmat");
  // The alignment is printed under the same condition that makes fill_P_template refuse the
  // structure.
  if (sim <= get_int_variable("pdb_min_sim") || cov <= get_int_variable("pdb_min_cov")) print_aln(A);
  // The set is taken out of A first, because it is freed separately once A is gone.
  Sequence *AS = A->S;
  free_aln(A);
  free_sequence(AS, -1);
}

}  // namespace

// A name equal to str means that the sequence is its own template. This fill has no refusal: X
// comes back even when neither a record nor a file supplied X->S.
X_template *fill_S_template(const char *name, const char *str, Sequence *S, int at) {
  X_template *X = fill_X_template(name, str, "_S_");
  if (name && str && !strcmp(name, str)) {
    // the sequence itself: its record as its FASTA file would give it back,
    // made in memory (nothing reads the file; a file per sequence made the
    // sets of many sequences slow to read)
    const int i = seq_index(S, name, at);
    if (i >= 0) X->S = own_record(S, i);
    return X;
  }
  if (is_seq(X->template_name)) set_text(X->template_file, X->template_name);
  if (is_file(X->template_file)) X->S = get_fasta_sequence(X->template_file, nullptr);
  return X;
}

X_template *fill_G_template(const char *name, const char *str, Sequence *S, int at) {
  X_template *X = fill_X_template(name, str, "_G_");
  set_text(X->template_format, "fasta_seq");
  if (name && str && !strcmp(name, str)) {
    set_text(X->template_file, own_fasta_file(S, name, at));
  } else {
    // In "SEQFILE_G_genes.fa" the tag takes 10 characters, so seqfile + 10 is "genes.fa".
    const char *seqfile = str ? strstr(str, "SEQFILE_G_") : nullptr;
    Sequence *G = seqfile && is_file(seqfile + 10) ? main_read_seq(seqfile + 10) : nullptr;
    // seq_index also gives -1 for a null G, so a string that names no sequence file falls through
    // to the branch that takes the template name as the file.
    int k = seq_index(G, name);
    if (k >= 0) {
      set_text(X->template_file, output_fasta_seqX(nullptr, "w", G, nullptr, k));
      set_text(X->template_name, name);
    } else {
      set_text(X->template_file, X->template_name);
    }
    free_sequence(G, -1);
  }
  // own_fasta_file gives "" for a name that S lacks; that fails here and ends in the report below.
  if (is_file(X->template_file) && is_seq(X->template_file)) {
    X->G = get_fasta_sequence(X->template_file, nullptr);
    return X;
  }
  add_information(stderr, "_G_ Template %s Could Not Be Found \n", str ? str : "");
  return free_X_template(X);
}

namespace {

// Shared by the _T_ and _E_ kinds: the member pointer decides which field of X receives the loaded
// set. Alignment and sequence files are both accepted.
X_template *fill_strings(const char *name, const char *str, const char *tag, Sequence *X_template::*field) {
  X_template *X = fill_X_template(name, str, tag);
  set_text(X->template_format, "fasta_seq");
  if (!is_file(X->template_name) || !(is_aln(X->template_name) || is_seq(X->template_name))) {
    add_information(stderr, "%s Template %s Could Not Be Found\n", tag, X->template_name);
    return free_X_template(X);
  }
  X->*field = main_read_seq(X->template_name);
  set_text(X->template_file, X->template_name);
  return X;
}

}  // namespace

X_template *fill_T_template(const char *name, const char *str) {
  return fill_strings(name, str, "_T_", &X_template::T);
}

X_template *fill_E_template(const char *name, const char *str, Sequence *) {
  return fill_strings(name, str, "_E_", &X_template::E);
}

X_template *fill_F_template(const char *name, const char *str, Sequence *) {
  X_template *X = fill_X_template(name, str, "_F_");
  set_text(X->template_format, "ZORVAK_LIBRARY");
  // Existence is the whole check for this kind; the contents are not read here.
  if (is_file(X->template_name)) {
    set_text(X->template_file, X->template_name);
    return X;
  }
  fprintf(stderr, "Could Not Fill _F_ (Fold) template for sequence |%s|", name ? name : "");
  return free_X_template(X);
}

X_template *fill_U_template(const char *name, const char *str) {
  X_template *X = fill_X_template(name, str, "_U_");
  set_text(X->template_format, "string list");
  if (is_file(X->template_name)) {
    set_text(X->template_file, X->template_name);
    return X;
  }
  add_information(stderr, "_U_ Template %s Could Not Be Found\n", X->template_name);
  return free_X_template(X);
}

X_template *fill_P_template(const char *name, const char *str, Sequence *S, int at) {
  X_template *X = fill_X_template(name, str, "_P_");
  set_text(X->template_format, "pdb");
  int i = seq_index(S, name, at);
  // An existing file that is no structure ends here, while a name that is no file goes on to the
  // is_pdb_struc lookup.
  if (is_file(X->template_name) && !is_pdb_file(X->template_name)) {
    fprintf(stderr, "Could Not Fill _P_ template for sequence |%s|", name ? name : "");
    return free_X_template(X);
  }
  if (is_file(X->template_name)) {
    std::string path = check_file_exists(X->template_name);
    set_text(X->template_file, path);
    char *base = path2filename(path.c_str());
    set_text(X->template_name, base);
    vfree(base);
  } else if (char *found = is_pdb_struc(X->template_name)) {
    set_text(X->template_file, found);
  }
  // A null result becomes "", which is_file rejects. The structure test is repeated below because
  // template_file may now differ from the file tested above.
  char *fixed = fix_pdb_file(X->template_file);
  set_text(X->template_file, fixed ? fixed : "");
  vfree(fixed);
  if (!is_file(X->template_file) || !is_pdb_file(X->template_file)) {
    if (str || name) add_warning(stderr, "_P_ Template | %s | Could Not Be Found\n", str ? str : name);
    return free_X_template(X);
  }
  char *id = get_pdb_id(X->template_file);
  set_text(X->P, id ? id : "");
  vfree(id);
  Sequence *P = get_pdb_sequence(X->template_file);
  if (!P || P->nseq < 1 || i < 0) {
    add_warning(stderr, "_P_  Template |%s| Could Not be Used for Sequence |%s|: Structure Not Found",
                X->template_name, name ? name : "");
    free_sequence(P, -1);
    return free_X_template(X);
  }
  int min_sim = get_int_variable("pdb_min_sim"), min_cov = get_int_variable("pdb_min_cov"), sim, cov;
  // The check above guarantees a valid i. The first sequence read from the structure file is the
  // one compared.
  pdb_fit(S->seq[i], P->seq[0], sim, cov);
  free_sequence(P, -1);
  // Both values must exceed their minimum: with a minimum of 50, a similarity of 50 is refused.
  // When both fall short, similarity is the one reported.
  if (sim > min_sim && cov > min_cov) return X;
  if (sim <= min_sim) {
    add_information(stderr, "_P_  Template %s Could Not be Used for Sequence %s: Similarity too low [%d, Min=%d]",
                    X->template_name, name, sim, min_sim);
    add_information(stderr, "If you want to include %s in anycase,add -pdb_min_sim=%d to the command line", name,
                    sim);
  } else {
    add_information(stderr, "_P_  Template |%s| Could Not be Used for Sequence |%s|: Coverage too low [%d, Min=%d]",
                    X->template_name, name, cov, min_cov);
    add_information(stderr, "If you want to include this sequence in anycase add -pdb_min_cov=%d to the command line",
                    cov);
  }
  return free_X_template(X);
}

X_template *fill_R_template(const char *name, const char *str, Sequence *S, int at) {
  X_template *X = fill_X_template(name, str, "_R_");
  set_text(X->template_format, "fasta_aln");
  if (!is_file(X->template_name) || !(is_aln(X->template_name) || is_seq(X->template_name))) {
    add_information(stderr, "_R_ Template %s Could Not Be Found\n", X->template_name);
    return free_X_template(X);
  }
  Alignment *P = main_read_aln(X->template_name, nullptr);
  int i = seq_index(S, name, at);
  if (P && i >= 0) {
    char *seqs[1] = {S->seq[i]}, *names[1] = {S->name[i]};
    Sequence *one = fill_sequence_struc(1, seqs, names, nullptr);
    Alignment *row = seq2aln(one, nullptr, 1);
    // P is about to be replaced by the trimmed alignment, so the set that came with the file is
    // remembered here and freed after the trim has used it.
    Sequence *read = P->S;
    P = trim_aln_with_seq(row, P);
    free_sequence(read, -1);
    free_sequence(one, -1);
    // The trimmed alignment gets its own temporary file, so template_file matches the rows the
    // profile is built from and the input file stays as it was.
    set_text(X->template_file, vtmpnam(nullptr));
    output_clustal_aln(X->template_file, P);
  } else {
    set_text(X->template_file, X->template_name);
  }
  X->R = aln2profile(P);
  return X;
}

// Tags must match exactly. at is passed to the kinds that look the sequence up in S; the others
// work from the template file.
X_template *fill_template_of_type(const char *tag, const char *name, const char *str, Sequence *S, int at) {
  if (!tag) return nullptr;
  if (!strcmp(tag, "_P_")) return fill_P_template(name, str, S, at);
  if (!strcmp(tag, "_F_")) return fill_F_template(name, str, S);
  if (!strcmp(tag, "_S_")) return fill_S_template(name, str, S, at);
  if (!strcmp(tag, "_R_")) return fill_R_template(name, str, S, at);
  if (!strcmp(tag, "_G_")) return fill_G_template(name, str, S, at);
  if (!strcmp(tag, "_T_")) return fill_T_template(name, str);
  if (!strcmp(tag, "_E_")) return fill_E_template(name, str, S);
  if (!strcmp(tag, "_U_")) return fill_U_template(name, str);
  return nullptr;
}

char *trim_template_file(char *file, Sequence *S) {
  // The list is read completely before the same path is opened for writing, which empties it. A
  // file that cannot be found is left alone.
  Sequence *L = is_file(file) ? get_fasta_sequence(file, nullptr) : nullptr;
  if (!L) return file;
  FILE *fp = vfopen(file, "w");
  for (int k = 0; k < L->nseq; k++) {
    const char *comment = L->seq_comment[k];
    if (strstr(comment, "_P_")) {
      int i = seq_index(S, L->name[k]);
      char *pdb = i >= 0 ? seq2P_template_file(S, i) : nullptr;
      if (!pdb || !pdb[0]) {
        HERE("SKIPPED:%s %s", L->name[k], comment);
        continue;
      }
    }
    // Records go back as header lines without residues; those with no "_P_" in their comment are
    // kept unchecked.
    fprintf(fp, ">%s %s\n", L->name[k], comment);
  }
  vfclose(fp);
  free_sequence(L, -1);
  return file;
}
