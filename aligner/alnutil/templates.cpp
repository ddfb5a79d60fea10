/*
 * Builds, attaches, queries, prints and frees the template records that hang from the sequences of
 * a set. Two helpers carry the lookup: holder checks the set and index and gives the sequence's
 * Template, and slot turns a tag into the address of the matching field in it. A record starts in
 * fill_X_template, is attached by set_seq_template and ends in free_X_template. Profiles nest: the
 * member sequences of a "_R_" payload can carry templates of their own, so freeing, flagging and
 * the list file also go down into them.
 */
#include "alnutil/templates.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "records/alignment.h"
#include "base/errors.h"
#include "system/file_access.h"
#include "system/file_utils.h"
#include "base/memory.h"
#include "system/output_report.h"
#include "base/program_info.h"
#include "records/sequence.h"
#include "records/small_records.h"
#include "base/strings.h"
#include "system/tmp_files.h"

namespace {

struct Tag_names {
  const char *tag, *name, *short_name;
};

// In the order in which the name functions test them.
const Tag_names kTags[] = {
    {"_P_", "PDB struc", "pdb"},
    {"_F_", "RNA Fold", "rfold"},
    {"_S_", "Sequeence", "seq"},
    {"_R_", "Profile", "prf"},
    {"_G_", "Genomic", "genome"},
    {"_E_", "Protein Secondary Structure", "ssp"},
    {"_T_", "Protein Transmembrane Topology", "tmp"},
    {"_U_", "Unicode and strings", "unicode"},
};

// The field must hold null or a string it owns, because the old text goes to vfree before the copy
// takes its place.
void set_text(char *&field, const std::string &s) {
  vfree(field);
  field = new_string(s);
}

// Null stands for every missing step alike: no set, an index out of range, no template table or no
// row for this sequence. Callers can therefore treat all of them as "no template".
Template *holder(Sequence *S, int i) {
  if (!S || i < 0 || i >= S->nseq || !S->templates || !S->templates[i]) return nullptr;
  return &S->templates[i][0];
}

// Gives the address of the field, so callers can read, fill or clear it. The tag must match
// exactly; "_P_ x" finds nothing here, although the name functions accept it as a substring.
X_template **slot(Template *T, const char *tag) {
  if (!T || !tag) return nullptr;
  if (!strcmp(tag, "_P_")) return &T->P;
  if (!strcmp(tag, "_F_")) return &T->F;
  if (!strcmp(tag, "_S_")) return &T->S;
  if (!strcmp(tag, "_R_")) return &T->R;
  if (!strcmp(tag, "_G_")) return &T->G;
  if (!strcmp(tag, "_T_")) return &T->T;
  if (!strcmp(tag, "_E_")) return &T->E;
  if (!strcmp(tag, "_U_")) return &T->U;
  return nullptr;
}

// free_seq_templates walks this list, so a tag known to slot but absent here would keep its
// records after the set is freed.
const char *const kAllTags[] = {"_P_", "_F_", "_S_", "_R_", "_G_", "_T_", "_E_", "_U_"};

}  // namespace

// The first row of kTags found in s wins, not the leftmost tag: "_S_ x _P_" gives "PDB struc".
// Without a tag the caller's own pointer comes back, null included.
const char *template_type2type_name(const char *s) {
  for (const Tag_names &t : kTags)
    if (s && strstr(s, t.tag)) return t.name;
  return s;
}

const char *template_type2short_type_name(const char *s) {
  if (!s) return "";
  for (const Tag_names &t : kTags)
    if (strstr(s, t.tag)) return t.short_name;
  return s;
}

// The order differs from kTags in testing "_F_" after "_G_": a string with both "_F_" and "_S_"
// gives "_S_" here but "RNA Fold" from template_type2type_name.
const char *string_contains_template_tag(const char *s) {
  static const char *const order[] = {"_P_", "_S_", "_R_", "_G_", "_F_", "_T_", "_E_", "_U_"};
  for (const char *tag : order)
    if (s && strstr(s, tag)) return tag;
  return nullptr;
}

// With "_P_ 1abc.pdb x" and tag "_P_", the tag is found at 0, the word starts at 4 and ends before
// 12, so template_name is "1abc.pdb". An empty tag keeps the whole of str.
X_template *fill_X_template(const char *name, const char *str, const char *tag) {
  X_template *X = static_cast<X_template *>(vcalloc(1, sizeof(X_template)));
  std::string s = str ? str : "", t = tag ? tag : "";
  std::string template_name = s;
  size_t p = t.empty() ? std::string::npos : s.find(t);
  if (p != std::string::npos) {
    // A tag with nothing behind it gives an empty name. So does a line end right after it, since
    // only blanks and tabs are skipped and the word then has length zero.
    size_t b = s.find_first_not_of(" \t", p + t.size());
    size_t e = b == std::string::npos ? b : s.find_first_of(" \t\n\r", b);
    template_name = b == std::string::npos ? "" : s.substr(b, e == std::string::npos ? e : e - b);
  }
  set_text(X->seq_name, name ? name : "");
  set_text(X->template_type, t);
  set_text(X->template_format, "");
  set_text(X->template_name, template_name);
  set_text(X->template_file, "");
  if (t == "_P_") set_text(X->P, "");
  return X;
}

// The templates of each payload set go before the set itself, because they are reached through its
// holders. The null result lets a caller clear its pointer in the same assignment.
X_template *free_X_template(X_template *X) {
  if (!X) return nullptr;
  for (char *f : {X->seq_name, X->template_type, X->template_format, X->template_name, X->template_file, X->P})
    vfree(f);
  for (Sequence *S : {X->S, X->G, X->T, X->E}) {
    free_seq_templates(S);
    free_sequence(S, -1);
  }
  // The member set is detached first, so that free_aln does not meet a pointer to a set that is
  // already freed.
  if (X->R) {
    Sequence *members = X->R->S;
    X->R->S = nullptr;
    free_seq_templates(members);
    free_sequence(members, -1);
    free_aln(X->R);
  }
  vfree(X);
  return nullptr;
}

// Each slot is emptied as its record goes, so a second call finds nothing to free. Another set
// that shares the records keeps its pointers to them, so only one of the sharing sets may be
// passed here.
Sequence *free_seq_templates(Sequence *S) {
  for (int i = 0; S && i < S->nseq; i++) {
    Template *T = holder(S, i);
    for (const char *tag : kAllTags) {
      X_template **x = slot(T, tag);
      if (x && *x) *x = free_X_template(*x);
    }
  }
  return S;
}

// X comes back even when it was not stored, as with a bad index or an unknown tag. A record
// already in the slot is replaced without being freed.
X_template *set_seq_template(Sequence *S, int i, X_template *X) {
  X_template **x = X ? slot(holder(S, i), X->template_type) : nullptr;
  if (x) *x = X;
  return X;
}

X_template *seq_has_template(Sequence *S, int i, const char *tag) {
  X_template **x = slot(holder(S, i), tag);
  return x ? *x : nullptr;
}

int seq2n_template(Sequence *S, const char *tag) {
  int n = 0;
  for (int i = 0; S && tag && i < S->nseq; i++) n += seq_has_template(S, i, tag) != nullptr;
  return n;
}

// "_T_", "_E_" and "_U_" give 0 and do not enter the "_*_" total. A sequence with both "_P_" and
// "_R_" counts twice under "_*_".
int seq2n_X_template(Sequence *S, const char *tag) {
  static const char *const five[] = {"_P_", "_F_", "_S_", "_R_", "_G_"};
  if (!S || !tag) return 0;
  int n = 0;
  for (const char *t : five)
    if (!strcmp(tag, "_*_") || !strcmp(tag, t)) n += seq2n_template(S, t);
  return n;
}

// The texts returned belong to the record, so callers must not free them.
char *seq2T_value(Sequence *S, int i, const char *key, const char *tag) {
  static char address[100];
  X_template *X = seq_has_template(S, i, tag);
  if (!X || !key) return nullptr;
  if (!strcmp(key, "template_file")) return X->template_file;
  if (!strcmp(key, "template_name")) return X->template_name;
  if (!strcmp(key, "seq_name")) return X->seq_name;
  // tag cannot be null from here on, because seq_has_template finds no record for a null tag.
  if (!strcmp(tag, "_P_") && !strcmp(key, "pdb_id")) return X->P;
  if (!strcmp(tag, "_R_") && !strcmp(key, "A")) {
    if (!X->R) return nullptr;
    snprintf(address, sizeof address, "%ld", (long)X->R);
    return address;
  }
  return nullptr;
}

char *seq2P_template_file(Sequence *S, int i) { return seq2T_value(S, i, "template_file", "_P_"); }

char *seq2P_pdb_id(Sequence *S, int i) {
  X_template *X = seq_has_template(S, i, "_P_");
  return X ? X->template_name : nullptr;
}

namespace {

char *first_string(X_template *X, Sequence *X_template::*field) {
  Sequence *T = X ? X->*field : nullptr;
  return T && T->nseq > 0 ? T->seq[0] : nullptr;
}

}  // namespace

char *seq2T_template_string(Sequence *S, int i) { return first_string(seq_has_template(S, i, "_T_"), &X_template::T); }

char *seq2E_template_string(Sequence *S, int i) { return first_string(seq_has_template(S, i, "_E_"), &X_template::E); }

void *seq2U_template(Sequence *, int) { return nullptr; }  // the "_U_" holder is never filled

// Writes eight flag characters and a terminator, so seq_type needs nine bytes. "_S_" and "_R_"
// without "_P_" give a blank, then SsR, then four blanks; with "_P_" present the small s stays
// blank. "_F_" has no flag.
Sequence *seq2template_type(Sequence *S) {
  for (int i = 0; S && i < S->nseq; i++) {
    Template *T = holder(S, i);
    if (!T) continue;
    char *f = T->seq_type;
    memset(f, ' ', 8);
    f[8] = '\0';
    if (T->P) f[0] = 'P';
    if (T->S) f[1] = 'S';
    if (T->S && !T->P) f[2] = 's';
    if (T->R) f[3] = 'R';
    if (T->G) f[4] = 'G';
    if (T->T) f[5] = 'T';
    if (T->E) f[6] = 'E';
    if (T->U) f[7] = 'U';
    if (T->R && T->R->R && T->R->R->S) seq2template_type(T->R->R->S);
  }
  return S;
}

FILE *display_X_template(X_template *X, FILE *fp) {
  if (!X || !strcmp(X->template_type, "_S_")) return fp;
  fprintf(fp, "\n\t%s: Template=%s, File=%s", template_type2type_name(X->template_type), X->template_name,
          X->template_file);
  return fp;
}

FILE *display_sequence_templates(Sequence *S, int i, FILE *fp) {
  Template *T = holder(S, i);
  if (!T) return fp;
  for (X_template *X : {T->P, T->F, T->S, T->R, T->G, T->T, T->E}) display_X_template(X, fp);
  return fp;
}

// A sequence with none of the three kinds gets no line. Sequence a with "_P_" file x.pdb gives ">a
// _P_ x.pdb ", with two blanks after the name.
int seq2template_file2(Sequence *S, const char *file, const char *mode) {
  FILE *fp = vfopen(file, mode);
  for (int i = 0; S && i < S->nseq; i++) {
    Template *T = holder(S, i);
    if (!T) continue;
    std::string line;
    for (X_template *X : {T->P, T->R, T->G})
      if (X) line += std::string(" ") + X->template_type + " " + X->template_file + " ";
    if (!line.empty()) fprintf(fp, ">%s %s\n", S->name[i], line.c_str());
  }
  vfclose(fp);
  return 1;
}

char *seq2template_file(Sequence *S, char *file) {
  if (!S) return file;
  if (!file) file = vtmpnam(nullptr);
  // This call must come first: mode "w" starts the file afresh, and the profile members are then
  // appended behind the lines of S.
  seq2template_file2(S, file, "w");
  for (int i = 0; i < S->nseq; i++) {
    X_template *R = seq_has_template(S, i, "_R_");
    if (R && R->R && R->R->S) seq2template_file2(R->R->S, file, "a");
  }
  return file;
}

int handle_X_template_files(X_template *X, const char *mode) {
  if (!X) return 0;
  if (mode && !strcmp(mode, "remove")) {
    vremove(X->template_file);
    vremove(X->template_name);
  } else if (mode && !strcmp(mode, "display")) {
    std::string kind = std::string("Template ") + template_type2type_name(X->template_type);
    if (check_file_exists(X->template_name))
      display_output_filename(stderr, kind.c_str(), X->template_format, X->template_name, 3);
  } else {
    printf_exit(1, stderr, "\nUnkonwn mode %s for template handling [FATAL:%s]", mode ? mode : "(null)", PROGRAM);
  }
  return 1;
}

Sequence *handle_seq_template_file(Sequence *S, const char *mode) {
  for (int i = 0; S && i < S->nseq; i++) {
    Template *T = holder(S, i);
    if (!T) continue;
    // "_S_" and "_G_" records are not in this list, so their files are neither displayed nor
    // removed. Empty slots may be passed, since a null record is skipped.
    for (X_template *X : {T->P, T->F, T->R, T->T, T->E}) handle_X_template_files(X, mode);
  }
  return S;
}

Sequence *display_seq_template_files(Sequence *S) { return handle_seq_template_file(S, "display"); }

Sequence *vremove_seq_template_files(Sequence *S) { return handle_seq_template_file(S, "remove"); }
