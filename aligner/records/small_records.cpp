/*
 * Allocates, copies and releases the small records that alignments, sequence sets and their
 * callers use. Each record is made by vcalloc and handed back with vfree after the arrays it owns,
 * so a record and its duplicate are released separately. The file name helpers split a path at its
 * last slash and last dot, and get_pwd returns the working directory in the caller's buffer or in
 * a new one.
 */
#include "records/small_records.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/array_stats.h"
#include "system/environment.h"
#include "base/arrays.h"
#include "base/memory.h"

namespace {

// No constructor runs, so T must be a plain data type.
template <class T> T *new_record() { return static_cast<T *>(vcalloc(1, sizeof(T))); }

// size has to include the terminator.
char *new_text(size_t size) { return static_cast<char *>(vcalloc(size, 1)); }

size_t home_length() { return strlen(get_home_4_zorvak()) + 1; }

}  // namespace

Weights *declare_weights(int nseq) {
  Weights *W = new_record<Weights>();
  W->comment = new_text(1000);
  W->mode = new_text(500);
  W->nseq = nseq;
  // Two name rows per sequence, each with room for 199 characters.
  W->seq_name = declare_char(2 * nseq, 200);
  W->pair_score_a = declare_int(nseq, nseq);
  W->pair_score_b = declare_int(nseq, nseq);
  W->seq_weight = static_cast<float *>(vcalloc(nseq, sizeof(float)));
  return W;
}

Weights *duplicate_weights(Weights *W) {
  if (!W) return nullptr;
  Weights *D = declare_weights(W->nseq);
  // strcpy has no limit of its own, so the source texts must keep to the sizes set in
  // declare_weights: 1000, 500 and 200 bytes.
  strcpy(D->comment, W->comment);
  strcpy(D->mode, W->mode);
  for (int i = 0; i < W->nseq; i++) {
    // A sequence without a name row is passed over together with its weight and its pair scores.
    if (!W->seq_name || !W->seq_name[i]) continue;
    strcpy(D->seq_name[i], W->seq_name[i]);
    D->seq_weight[i] = W->seq_weight[i];
    ga_memcpy_int(W->pair_score_a[i], D->pair_score_a[i], W->nseq);
    ga_memcpy_int(W->pair_score_b[i], D->pair_score_b[i], W->nseq);
  }
  return D;
}

int free_weights(Weights *W) {
  if (!W) return 0;
  vfree(W->comment);
  vfree(W->mode);
  free_char(W->seq_name, -1);
  free_int(W->pair_score_a, -1);
  free_int(W->pair_score_b, -1);
  vfree(W->seq_weight);
  vfree(W);
  return 0;
}

Profile *declare_profile(const char *alphabet, int len) {
  Profile *P = new_record<Profile>();
  // A null alphabet counts as empty, which still leaves two rows in count; an alphabet of 4
  // letters gives 6.
  P->alp_size = alphabet ? (int)strlen(alphabet) : 0;
  P->max_len = len;
  P->alphabet = new_text((size_t)P->alp_size + 2);
  if (alphabet) strcpy(P->alphabet, alphabet);
  P->count = declare_int(P->alp_size + 2, len);
  P->count2 = declare_int(100, len);
  P->cons_count = declare_int(100, len);
  return P;
}

Profile *copy_profile(Profile *P) {
  if (!P) return nullptr;
  Profile *C = declare_profile(P->alphabet, P->max_len);
  // The tables just declared serve as targets, and the pointers that copy_int returns replace
  // them.
  C->count = copy_int(P->count, C->count, -1, -1);
  C->count2 = copy_int(P->count2, C->count2, -1, -1);
  C->cons_count = copy_int(P->cons_count, C->cons_count, -1, -1);
  return C;
}

void free_profile(Profile *P) {
  if (!P) return;
  vfree(P->alphabet);
  free_int(P->count, -1);
  free_int(P->count2, -1);
  free_int(P->cons_count, -1);
  vfree(P);
}

Structure *declare_structure(int n, char **strings) {
  Structure *S = new_record<Structure>();
  S->n_fields = 1;
  S->nseq = n;
  S->len = static_cast<int *>(vcalloc(n, sizeof(int)));
  S->struc = static_cast<int ***>(vcalloc(n, sizeof(int **)));
  for (int i = 0; i < n; i++) {
    S->len[i] = strings && strings[i] ? (int)strlen(strings[i]) : 0;
    // Two positions more than the string, each with one field: a string of 4 characters gets 6
    // rows of one int.
    S->struc[i] = declare_int(S->len[i] + 2, 1);
  }
  return S;
}

Structure *extend_structure(Structure *S) {
  if (!S) return S;
  // Covers the len + 2 rows that declare_structure allocates; the two bounds must change together.
  for (int i = 0; i < S->nseq; i++)
    for (int r = 0; r < S->len[i] + 2; r++)
      S->struc[i][r] = static_cast<int *>(vrealloc(S->struc[i][r], (size_t)(S->n_fields + 1) * sizeof(int)));
  // Raised only after the loops, which size every row from the old count: the first call takes
  // rows from 1 int to 2.
  S->n_fields++;
  return S;
}

void free_structure(Structure *S) {
  if (!S) return;
  for (int i = 0; i < S->nseq; i++) free_int(S->struc[i], -1);
  vfree(S->struc);
  vfree(S->len);
  vfree(S);
}

Fname *declare_fname(int size) {
  Fname *F = new_record<Fname>();
  // All four buffers get the same size, because a part of a name can be no longer than the whole.
  // A negative size counts as 0.
  size_t n = (size_t)(size > 0 ? size : 0) + home_length() + 501;
  F->name = new_text(n);
  F->path = new_text(n);
  F->suffix = new_text(n);
  F->full = new_text(n);
  return F;
}

// Splits "/data/run.1/seq.aln.gz" into path "/data/run.1/", name "seq.aln" and suffix "gz", with
// full keeping the whole. A null name is parsed as empty text.
Fname *parse_fname(const char *name) {
  std::string t = name ? name : "";
  Fname *F = declare_fname((int)t.size() > 8 ? (int)t.size() : 8);
  strcpy(F->full, t.c_str());
  size_t slash = t.find_last_of('/');
  std::string path = slash == std::string::npos ? "" : t.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? t : t.substr(slash + 1);
  strcpy(F->path, path.c_str());
  // Searching after the slash keeps a dot in a directory name from counting as a suffix. A leading
  // dot does count: ".conf" gives an empty name and suffix "conf".
  size_t dot = base.find_last_of('.');
  if (dot != std::string::npos) {
    // The suffix is copied out before resize cuts it off the base.
    strcpy(F->suffix, base.c_str() + dot + 1);
    base.resize(dot);
  }
  strcpy(F->name, base.c_str());
  return F;
}

void free_fname(Fname *F) {
  if (!F) return;
  vfree(F->name);
  vfree(F->path);
  vfree(F->suffix);
  vfree(F->full);
  vfree(F);
}

// Returns the last path component in new memory that the caller releases with vfree. The suffix is
// rejoined only when it is not empty, so "a/b." gives "b".
char *path2filename(const char *name) {
  Fname *F = parse_fname(name);
  std::string r = F->name;
  if (F->suffix[0]) r = r + "." + F->suffix;
  free_fname(F);
  char *out = new_text((name ? strlen(name) : 0) + 2);
  strcpy(out, r.c_str());
  return out;
}

char *get_pwd(char *buffer) {
  // With a null buffer, getcwd allocates the result by malloc, a common extension to POSIX, so it
  // is released with free and not vfree.
  char *cwd = getcwd(nullptr, 0);  // as long as the path is
  if (!cwd) {
    perror("getcwd() error");
    return nullptr;
  }
  size_t len = strlen(cwd);
  // A path of 1023 characters still fits, its terminator taking the last byte.
  if (buffer && len >= 1024) {  // a caller's buffer holds 1024 characters
    free(cwd);
    errno = ERANGE;
    perror("getcwd() error");
    return nullptr;
  }
  // The new buffer has at least 4100 bytes, more for a longer path, and belongs to the caller.
  if (!buffer) buffer = new_text(std::max<size_t>(4100, len + 1));
  memcpy(buffer, cwd, len + 1);
  free(cwd);
  return buffer;
}

Distance_matrix *duplicate_distance_matrix(Distance_matrix *D) {
  if (!D) return nullptr;
  Distance_matrix *C = new_record<Distance_matrix>();
  C->similarity_matrix = duplicate_int(D->similarity_matrix, -1, -1);
  C->score_matrix = duplicate_int(D->score_matrix, -1, -1);
  C->distance_matrix = duplicate_int(D->distance_matrix, -1, -1);
  return C;
}

void free_distance_matrix(Distance_matrix *D) {
  if (!D) return;
  free_int(D->similarity_matrix, -1);
  free_int(D->distance_matrix, -1);
  free_int(D->score_matrix, -1);
  vfree(D);
}

Fennic *duplicate_fennic(Fennic *F) {
  if (!F) return nullptr;
  Fennic *C = new_record<Fennic>();
  *C = *F;
  // The assignment above also copied the residue_mask pointer. Without rows of its own, the
  // duplicate and its source would both release the same ones in free_fennic.
  C->residue_mask = duplicate_int_rows(F->residue_mask);
  return C;
}

void free_fennic(Fennic *F) {
  if (!F) return;
  free_int(F->residue_mask, -1);
  vfree(F);
}

Blast_param *duplicate_blast_param(Blast_param *B) {
  if (!B) return nullptr;
  Blast_param *C = new_record<Blast_param>();
  // The text arrays lie inside the record, so sizeof covers each one whole and free_blast_param
  // needs just one vfree.
  memcpy(C->blast_server, B->blast_server, sizeof(C->blast_server));
  memcpy(C->db, B->db, sizeof(C->db));
  C->min_sim = B->min_sim;
  C->max_sim = B->max_sim;
  C->min_cov = B->min_cov;
  return C;
}

void free_blast_param(Blast_param *B) { vfree(B); }

ZV_param *duplicate_ZV_param(ZV_param *P) {
  if (!P) return nullptr;
  ZV_param *C = new_record<ZV_param>();
  // Fields are carried over by name, so a field added to the record must be added here too.
  C->external_aligner = P->external_aligner;
  return C;
}

void free_ZV_param(ZV_param *P) { vfree(P); }
