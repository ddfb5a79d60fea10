/*
 * Creates, grows, copies, subsets and releases Alignment records while keeping a process-wide
 * count of the live ones. declare_Alignment registers the record it builds, and free_Alignment
 * releases a record only when it can take that registration back, so a record has to pass through
 * both. Row tables carry their own allocated size, and the row copying helpers read it back to
 * limit what they write. Growth, copying and extraction all start from the declare functions and
 * then replace or fill the tables. The registry, its counter and the tag counter are unguarded
 * static state.
 */
#include "records/alignment.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "base/array_stats.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "base/memory.h"
#include "records/sequence.h"
#include "records/small_records.h"
#include "base/strings.h"

namespace {

// The alignment stack: registration count per address, so that registering
// and unregistering cost O(1) whatever the number of live alignments.
std::unordered_map<const Alignment *, int> &registry() {
  // Allocated once and never deleted, so the map is still usable by code that runs during static
  // destruction at exit.
  static auto *r = new std::unordered_map<const Alignment *, int>();
  return *r;
}
// Equals the sum of all counts in the registry, so a record registered twice counts twice.
int stack_size = 0;
int random_tag_counter = 0;

// The limit is the destination's own allocation, so longer text is cut: a 101-byte name row keeps
// at most 100 characters.
void copy_row_text(char *dst, const char *src) {
  if (!dst || !src) return;
  size_t cap = (size_t)read_array_size(dst, 1);
  // With a capacity of zero, cap - 1 would wrap round to the largest size_t.
  if (cap == 0) return;
  strncpy(dst, src, cap - 1);
  // strncpy writes no terminator when the source fills the whole limit.
  dst[cap - 1] = '\0';
}

// Copies one row of A into row i of B (comments, name, residues, order, scores).
void copy_row(Alignment *B, int i, const Alignment *A, int v, size_t residue_bytes) {
  set_text_row(B->seq_comment, i, A->seq_comment[v]);
  set_text_row(B->aln_comment, i, A->aln_comment[v]);
  copy_row_text(B->name[i], A->name[v]);
  if (A->seq_al[v] && B->seq_al[i]) {
    // The count is held to both allocations: 11 bytes asked for, a source row of 8 and a
    // destination row of 20 copy 8 bytes.
    size_t n = residue_bytes;
    size_t src = (size_t)read_array_size(A->seq_al[v], 1), dst = (size_t)read_array_size(B->seq_al[i], 1);
    if (n > src) n = src;
    if (n > dst) n = dst;
    memcpy(B->seq_al[i], A->seq_al[v], n);
    // A copy that reaches the end of the row may have been cut before the source's terminator, so
    // the last byte is forced to zero.
    if (n == dst && dst > 0) B->seq_al[i][dst - 1] = '\0';
  }
  // ga_memcpy_int takes the source first and the destination second, the reverse of memcpy.
  ga_memcpy_int(A->order[v], B->order[i], 5);
  B->score_seq[i] = A->score_seq[v];
  B->len[i] = A->len[v];
}

// The count comes from the pointer table's allocation, so it includes spare rows beyond nseq.
long rows_of(void *t) { return t ? read_array_size(t, sizeof(void *)) : 0; }

// The per-row tables are carved from row blocks (a null table is made).
template <typename T>
T **blocked_rows(T **t, int rows, int cols) {
  return reinterpret_cast<T **>(grow_blocked_array(reinterpret_cast<void **>(t), rows, cols, sizeof(T)));
}

// A table of rows rows whose first src_rows rows copy those of src, each as
// wide as its source row or at least width elements, carved from one row
// block; null rows stay null.
template <typename T>
T **copy_blocked_rows(T **src, long src_rows, long rows, long width) {
  if (rows <= 0) return nullptr;
  T **t = static_cast<T **>(vcalloc(rows, sizeof(T *)));
  // The first pass only measures, so that a single reservation can cover the carved rows. Rows
  // above ZV_LARGEST_CARVED_ROW are left out of the total. Source rows of 8 and 15 chars with a
  // width of 12 give 12 + 15 = 27 bytes, if both are under that limit.
  size_t bytes = 0, carved = 0;
  for (long i = 0; i < src_rows; i++) {
    size_t row_bytes = src[i] ? (size_t)std::max(read_array_size(src[i], sizeof(T)), width) * sizeof(T) : 0;
    if (row_bytes > 0 && row_bytes <= ZV_LARGEST_CARVED_ROW) {
      bytes += row_bytes;
      carved++;
    }
  }
  // Has to come before the vcalloc_row calls below, which draw the rows for this table.
  reserve_rows(t, carved, bytes);
  for (long i = 0; i < src_rows; i++) {
    if (!src[i]) continue;
    long size = read_array_size(src[i], sizeof(T));
    t[i] = static_cast<T *>(vcalloc_row(t, (size_t)std::max(size, width), sizeof(T)));
    // Only the source's own elements are copied, even where the new row is wider.
    memcpy(t[i], src[i], (size_t)size * sizeof(T));
  }
  return t;
}

// copy_char (t, old, -1, -1) with the copy's rows carved from one row block.
char **copy_name_rows(char **t, char **old) {
  if (!t) return nullptr;
  long r = rows_of(t);
  long w = r > 0 && t[0] ? read_array_size(t[0], 1) : 0;
  // The width starts from the first row's allocation and grows to the longest name plus
  // terminator: 101-byte rows holding a 120-character name give 121.
  for (long i = 0; i < r; i++)
    if (t[i]) w = std::max(w, (long)strlen(t[i]) + 1);
  char **n = blocked_rows<char>(nullptr, (int)r, (int)w);
  // The test on w keeps w - 1 from going below zero inside the loop.
  for (long i = 0; n && w > 0 && i < r; i++) {
    if (!t[i]) continue;
    strncpy(n[i], t[i], (size_t)w - 1);
    n[i][w - 1] = '\0';
  }
  if (old && old != n) free_char(old, -1);
  return n;
}

// copy_int (t, old, -1, -1) with the copy's rows carved from one row block.
int **copy_int_rows(int **t, int **old) {
  if (!t) return nullptr;
  long r = rows_of(t);
  // The first row's width is applied to every row, so no row may be shorter than the first.
  long c = r > 0 && t[0] ? read_array_size(t[0], sizeof(int)) : 0;
  int **n = blocked_rows<int>(nullptr, (int)r, (int)c);
  for (long i = 0; n && c > 0 && i < r; i++)
    if (t[i] && n[i]) memcpy(n[i], t[i], (size_t)c * sizeof(int));
  if (old && old != n) free_int(old, -1);
  return n;
}

}  // namespace

int aln_stack(Alignment *A, int mode) {
  if (!A) return 0;
  if (mode == '%') {
    // The map creates a missing entry with count 0, so a first registration ends at 1.
    registry()[A]++;
    stack_size++;
    return 0;
  }
  if (mode == '$') {
    auto it = registry().find(A);
    // This 0 is what makes free_Alignment leave an unregistered record untouched.
    if (it == registry().end()) return 0;
    // The entry goes when its count reaches zero, because the allocator may hand the same address
    // to a later record.
    if (--it->second == 0) registry().erase(it);
    stack_size--;
    return 1;
  }
  printf_exit(1, stderr, "ERROR: Unknown mode for aln_stack");
  return 0;
}

int aln_stack_size(void) { return stack_size; }

Alignment *declare_Alignment(Sequence *S) {
  Alignment *A = static_cast<Alignment *>(vcalloc(1, sizeof(Alignment)));
  aln_stack(A, '%');
  if (S) {
    // Five sequences with a max_len of 100 give 6 rows, each 201 bytes wide.
    A->declared_len = 2 * S->max_len + 1;
    A->max_n_seq = S->nseq + 1;
  } else {
    A->declared_len = 1;
    A->max_n_seq = 1;
  }
  A->S = S;
  int n = A->max_n_seq;
  A->seq_comment = declare_text_rows(n);
  A->aln_comment = declare_text_rows(n);
  A->seq_al = blocked_rows<char>(nullptr, n, A->declared_len);
  A->name = blocked_rows<char>(nullptr, n, 101);
  A->file = declare_text_rows(n);
  A->tree_order = declare_text_rows(n);
  A->order = blocked_rows<int>(nullptr, n, 5);
  A->score_seq = static_cast<int *>(vcalloc(n, sizeof(int)));
  A->len = static_cast<int *>(vcalloc(n, sizeof(int)));
  // Each row starts out standing for the sequence of the same index.
  for (int i = 0; i < n; i++) A->order[i][0] = i;
  A->len_aln = 0;
  A->score_aln = 0;
  // Only nseq names exist in S; the extra row declared above gets none.
  if (S && S->name)
    for (int i = 0; i < S->nseq; i++) copy_row_text(A->name[i], S->name[i]);
  return A;
}

Alignment *declare_aln(Sequence *S) { return declare_Alignment(S); }

Alignment *declare_aln2(int nseq, int len) {
  // The temporary Sequence only carries the two sizes into declare_Alignment: 4 rows of 50 give 5
  // rows, each 101 wide.
  Sequence *tmp = static_cast<Sequence *>(vcalloc(1, sizeof(Sequence)));
  tmp->nseq = nseq;
  tmp->max_len = len;
  Alignment *A = declare_Alignment(tmp);
  // Must be cleared, or the result would keep pointing to the temporary released on the next line.
  A->S = nullptr;
  vfree(tmp);
  return A;
}

Alignment *realloc_alignment2(Alignment *A, int n, int l) {
  if (!A) A = declare_Alignment(nullptr);
  // Sizes only grow, with one spare row and one byte for the terminator. A record of 6 rows by
  // 201, asked for 4 rows of 300, keeps its 6 rows and widens to 301.
  int nr = n + 1 > A->max_n_seq ? n + 1 : A->max_n_seq;
  int nw = l + 1 > A->declared_len ? l + 1 : A->declared_len;
  if (nr <= A->max_n_seq && nw <= A->declared_len) return A;
  A->len = static_cast<int *>(vrealloc(A->len, (size_t)nr * sizeof(int)));
  A->declared_len = nw;
  A->max_n_seq = nr;
  A->seq_comment = grow_text_rows(A->seq_comment, nr);
  A->aln_comment = grow_text_rows(A->aln_comment, nr);
  A->name = blocked_rows(A->name, nr, 101);
  A->file = grow_text_rows(A->file, nr);
  A->tree_order = grow_text_rows(A->tree_order, nr);
  A->seq_al = blocked_rows(A->seq_al, nr, nw);
  A->order = blocked_rows(A->order, nr, 5);
  // The caches are optional, so they are resized only where they already exist.
  if (A->res_cache) A->res_cache = static_cast<int **>(realloc_arrayN(2, A->res_cache, sizeof(int), nr, nw));
  if (A->cdna_cache) A->cdna_cache = static_cast<int **>(realloc_arrayN(2, A->cdna_cache, sizeof(int), nr, nw));
  A->score_seq = static_cast<int *>(vrealloc(A->score_seq, (size_t)nr * sizeof(int)));
  return A;
}

Alignment *realloc_aln2(Alignment *A, int n, int l) { return realloc_alignment2(A, n, l); }

Alignment *realloc_alignment(Alignment *A, int l) {
  if (!A) A = declare_Alignment(nullptr);
  // Passing max_n_seq as the row count triggers the spare-row rule, so each call adds a row, 6
  // becoming 7, even when l already fits.
  return realloc_alignment2(A, A->max_n_seq, l);
}

Alignment *realloc_aln(Alignment *A, int l) { return realloc_alignment(A, l); }

// A null source releases the target and returns null, so callers must go on with the returned
// pointer and not with B.
Alignment *copy_aln(Alignment *A, Alignment *B) {
  if (!A) {
    free_Alignment(B);
    return nullptr;
  }
  if (A == B) return B;
  int m = A->max_n_seq > A->nseq ? A->max_n_seq : A->nseq;
  int w = A->len_aln;
  long a_rows = rows_of(A->seq_al);
  // The text can be longer than len_aln says, so the rows are measured: len_aln 50 with a longest
  // row of 60 gives a width of 61.
  for (int i = 0; i < A->nseq && i < a_rows; i++)
    if (A->seq_al[i] && (int)strlen(A->seq_al[i]) > w) w = (int)strlen(A->seq_al[i]);
  w += 1;
  if (B) {
    B = realloc_alignment2(B, m, w);
  } else {
    // a bare record: the row tables are made below from A's, once
    B = declare_Alignment(nullptr);
    // declare_Alignment(nullptr) made these arrays one element long, too short for the nseq values
    // copied below.
    vfree(B->len);
    vfree(B->score_seq);
    B->len = static_cast<int *>(vcalloc((size_t)m + 1, sizeof(int)));
    B->score_seq = static_cast<int *>(vcalloc((size_t)m + 1, sizeof(int)));
  }

  B->S = A->S;
  B->max_len = A->max_len;
  B->min_len = A->min_len;
  // The copy takes its own width even if the target was wider, because seq_al is rebuilt below
  // with rows of at least this many bytes.
  B->declared_len = w;
  B->max_n_seq = m;
  B->nseq = A->nseq;
  B->len_aln = A->len_aln;
  if (A->header_comment) {
    vfree(B->header_comment);
    B->header_comment = static_cast<char *>(vcalloc(strlen(A->header_comment) + 1, 1));
    strcpy(B->header_comment, A->header_comment);
  }
  if (!A->S) {
    vfree(B->len);
    B->len = static_cast<int *>(vcalloc(A->max_n_seq > 0 ? A->max_n_seq : 1, sizeof(int)));
  }
  ga_memcpy_int(A->len, B->len, A->nseq);

  B->seq_comment = copy_text_rows(A->seq_comment, B->seq_comment);
  B->aln_comment = copy_text_rows(A->aln_comment, B->aln_comment);
  B->name = copy_name_rows(A->name, B->name);
  B->file = copy_text_rows(A->file, B->file);
  B->tree_order = copy_text_rows(A->tree_order, B->tree_order);
  B->expanded_order = A->expanded_order;

  // The old rows can go first because A and B are different records, as checked at the top.
  free_char(B->seq_al, -1);
  // The smaller count stops the read at the end of the source table when m is larger than it.
  B->seq_al = copy_blocked_rows(A->seq_al, std::min<long>(m, a_rows), m, B->declared_len);

  B->order = copy_int_rows(A->order, B->order);
  if (A->res_cache) {
    free_int(B->res_cache, -1);
    B->res_cache = duplicate_int_rows(A->res_cache);
  }
  if (A->cdna_cache) {
    free_int(B->cdna_cache, -1);
    B->cdna_cache = duplicate_int_rows(A->cdna_cache);
  }
  free_profile(B->P);
  B->P = copy_profile(A->P);
  B->dp_result = A->dp_result;

  if (!A->S) {
    vfree(B->score_seq);
    B->score_seq = static_cast<int *>(vcalloc(A->max_n_seq > 0 ? A->max_n_seq : 1, sizeof(int)));
  }
  ga_memcpy_int(A->score_seq, B->score_seq, A->nseq);
  B->score_res = A->score_res;
  B->score_aln = A->score_aln;
  B->score = A->score;
  B->n_tied_paths = A->n_tied_paths;
  B->cpu = A->cpu;
  B->aux_score = A->aux_score;

  if (A->tree_dist_mat) {
    free_double(B->tree_dist_mat, -1);
    B->tree_dist_mat = duplicate_double(A->tree_dist_mat, A->nseq, A->nseq);
  }
  B->output_res_num = A->output_res_num;
  B->residue_case = A->residue_case;
  B->expand = A->expand;
  B->CL = A->CL;
  B->random_tag = A->random_tag;

  Alignment *old_next = B->next;
  // Recursion copies the whole chain into new records, one call level per link, and the target's
  // former chain is released only afterwards.
  B->next = A->next ? copy_aln(A->next, nullptr) : nullptr;
  if (old_next) free_Alignment(old_next);
  return B;
}

// Entries of -1 are skipped and the kept rows close up: rows {3, -1, 0} put source row 3 in row 0
// and source row 0 in row 1, with nseq 2. Other entries index A directly and must be valid rows.
Alignment *extract_sub_aln(Alignment *A, int n, const int *rows) {
  Alignment *B = declare_aln2(n, A->len_aln + 1);
  int k = 0;
  for (int i = 0; i < n; i++) {
    int v = rows[i];
    if (v == -1) continue;
    copy_row(B, k++, A, v, (size_t)A->len_aln + 1);
  }
  B->nseq = k;
  B->len_aln = A->len_aln;
  return B;
}

Alignment *extract_sub_aln2(Alignment *A, int n, char **names) {
  int *idx = name_array2index_array(names, n, A->name, A->nseq);
  Alignment *B = extract_sub_aln(A, n, idx);
  // The index array is needed only during the extraction, which skips its entries of -1.
  vfree(idx);
  return B;
}

Alignment *shrink_aln(Alignment *A, int n, const int *rows) {
  // Rows are read from a full copy because writing A in place can destroy a row needed later: with
  // rows {2, 0}, row 0 is overwritten before row 1 asks for its old content. Every entry must be a
  // valid row, since there is no skip value here.
  Alignment *W = copy_aln(A, nullptr);
  for (int i = 0; i < n; i++) {
    int v = rows[i];
    copy_row(A, i, W, v, W->seq_al[v] ? strlen(W->seq_al[v]) + 1 : 0);
  }
  A->nseq = n;
  A->len_aln = A->seq_al[0] ? (int)strlen(A->seq_al[0]) : 0;
  free_Alignment(W);
  return A;
}

// expanded_order and score_res are left alone because copy_aln gives copies the same pointers.
Sequence *free_Alignment(Alignment *A) {
  if (!A) return nullptr;
  // Unregistering doubles as the ownership test, and it looks only at the address, so no field of
  // an already released record is read.
  if (!aln_stack(A, '$')) return nullptr;
  free_char(A->file, -1);
  free_char(A->seq_al, -1);
  free_int(A->res_cache, -1);
  free_int(A->cdna_cache, -1);
  free_char(A->name, -1);
  free_char(A->tree_order, -1);
  vfree(A->header_comment);
  free_char(A->seq_comment, -1);
  free_char(A->aln_comment, -1);
  free_int(A->order, -1);
  free_double(A->tree_dist_mat, -1);
  vfree(A->score_seq);
  vfree(A->len);
  free_profile(A->P);
  free_Alignment(A->next);
  A->next = nullptr;
  free_Alignment(A->tree_list);
  A->tree_list = nullptr;
  free_int(A->tree_columns, -1);
  // Read before the record goes, since it is the return value.
  Sequence *S = A->S;
  vfree(A);
  return S;
}

Sequence *free_aln(Alignment *A) { return free_Alignment(A); }

// Empties the record but leaves it allocated and registered, so it still needs free_Alignment.
// Unlike that function, it also releases S, expanded_order and score_res, so no other record may
// still be using them.
Alignment *free_data_in_aln(Alignment *A) {
  if (!A) return A;
  // The list holds the addresses of the fields, which lets one loop both release each table and
  // null its pointer.
  for (char ***texts : {&A->seq_al, &A->seq_comment, &A->aln_comment, &A->name, &A->expanded_order}) {
    free_char(*texts, -1);
    *texts = nullptr;
  }
  for (int ***numbers : {&A->order, &A->res_cache, &A->cdna_cache, &A->score_res}) {
    free_int(*numbers, -1);
    *numbers = nullptr;
  }
  free_sequence(A->S, -1);
  A->S = nullptr;
  free_Alignment(A->tree_list);
  A->tree_list = nullptr;
  free_int(A->tree_columns, -1);
  A->tree_columns = nullptr;
  free_double(A->tree_dist_mat, -1);
  A->tree_dist_mat = nullptr;
  return A;
}

Alignment *update_aln_random_tag(Alignment *A) {
  // The first tag is 1. copy_aln carries the tag over, so a copy shares its source's tag until
  // this is called on it.
  if (A) A->random_tag = ++random_tag_counter;
  return A;
}

Alignment **declare_aln_array(int n) {
  if (n <= 0) return nullptr;
  Alignment **t = static_cast<Alignment **>(vcalloc(n, sizeof(Alignment *)));
  for (int i = 0; i < n; i++) t[i] = declare_Alignment(nullptr);
  return t;
}

// d is a change in length, not a new length: a table of 3 becomes 5 with d = 2 and 1 with d = -2,
// while d = -3 or lower releases it and returns null.
Alignment **realloc_aln_array(Alignment **t, int d) {
  if (!t) return declare_aln_array(d);
  int c = (int)read_array_size(t, sizeof(Alignment *));
  if (d > 0) {
    t = static_cast<Alignment **>(vrealloc(t, (size_t)(c + d) * sizeof(Alignment *)));
    for (int i = c; i < c + d; i++) t[i] = declare_Alignment(nullptr);
  } else if (d < 0) {
    int keep = c + d > 0 ? c + d : 0;
    // The dropped records are released before the table shrinks, while their pointers can still be
    // read.
    for (int i = c - 1; i >= keep; i--) free_Alignment(t[i]);
    if (keep == 0) {
      vfree(t);
      return nullptr;
    }
    t = static_cast<Alignment **>(vrealloc(t, (size_t)keep * sizeof(Alignment *)));
  }
  return t;
}

// The null result lets a caller write t = free_aln_array(t).
Alignment **free_aln_array(Alignment **t) {
  if (!t) return nullptr;
  long n = read_array_size(t, sizeof(Alignment *));
  for (long i = 0; i < n; i++) free_Alignment(t[i]);
  vfree(t);
  return nullptr;
}

// Appends copies of list[start] up to but excluding list[end], then releases the whole list,
// including entries outside that range. The target must therefore be a different table. With 2
// records in target, start 1 and end 4, list[1] lands in slot 2 and the result holds 5.
Alignment **cat_aln_list(Alignment **list, int start, int end, Alignment **target) {
  if (!list) return target;
  int c = target ? (int)read_array_size(target, sizeof(Alignment *)) : 0;
  if (end > start) {
    target = realloc_aln_array(target, end - start);
    // The new slots already hold blank records for copy_aln to fill; a null list entry releases
    // its blank and leaves a null slot.
    for (int i = start; i < end; i++) target[c + i - start] = copy_aln(list[i], target[c + i - start]);
  }
  free_aln_array(list);
  return target;
}
