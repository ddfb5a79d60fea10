// Entry store of the residue-pair library: rows, entry vectors, lookups,
// walks, statistics and debugging checks.
#include "library/residue_pairs.h"

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "alnutil/aln_convert.h"
#include "library/constraint_list.h"
#include "base/array_stats.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "system/file_utils.h"
#include "base/memory.h"
#include "base/strings.h"

namespace {

// A null library or one without a sequence set counts as zero sequences, so loops bounded by this
// result simply do not run.
int nseq_of(const Constraint_list *CL) { return CL && CL->S ? CL->S->nseq : 0; }

// Order of two keys (s2, r2).
int key_cmp(int sa, int ra, int sb, int rb)
{
  // The sequence decides first and the residue only breaks ties, so (1, 90) comes before (2, 3).
  // Both index searches depend on rows kept in this order.
  if (sa != sb) return sa < sb ? -1 : 1;
  if (ra != rb) return ra < rb ? -1 : 1;
  return 0;
}

[[noreturn]] void out_of_bounds(Constraint_list *CL, const int *e, int first)
{
  Sequence *S = CL->S;
  int s1 = e[SEQ1], s2 = e[SEQ2];
  // An index outside the set cannot be used to read a name or a length, so the message shows "?"
  // and -1 for that side instead.
  bool s1_ok = s1 >= 0 && s1 < S->nseq, s2_ok = s2 >= 0 && s2 < S->nseq;
  const char *n1 = s1_ok ? S->name[s1] : "?", *n2 = s2_ok ? S->name[s2] : "?";
  if (first)
    printf_exit(EXIT_FAILURE, stderr, "Library out of bounds: %s::%d [%d]* vs %s::%d", n1, e[R1],
                s1_ok ? S->len[s1] : -1, n2, e[R2]);
  else
    printf_exit(EXIT_FAILURE, stderr, "Library out of bounds: %s::%d vs %s::%d [%d]*", n1, e[R1], n2, e[R2],
                s2_ok ? S->len[s2] : -1);
  // Keeps the noreturn promise on every path through the function.
  exit(EXIT_FAILURE);
}

// Makes room for `extra` more ints in the row of (s, r); the block doubles
// when it is full so that a row filled one entry at a time costs amortised
// constant time per entry.
int *grow_row(Constraint_list *CL, int s, int r, int extra)
{
  // A reference to the slot, not a copy of the pointer: reallocation may move the block, and the
  // index must then hold the new address.
  int *&row = CL->residue_index[s][r];
  long cap = read_array_size(row, sizeof(int));
  long need = (long)row[0] + extra;
  if (need > cap) {
    // The smallest block after growth is 21 ints, the count and four entries. A full block of 42
    // ints that needs 5 more becomes 84.
    long ncap = std::max(need, std::max(cap * 2, 1L + 4 * ENTRY_FIELDS));
    row = (int *)vrealloc(row, ncap * sizeof(int));
  }
  return row;
}

// Walk cursor and entry vector of extract_entry.
struct Walk {
  int s = 0, r = 0, l = 1;
  int entry[100] = {0};
} walk;

int *search_buffer = nullptr;

}  // namespace

// An entry with index 0 is stored at both of its residues, first swapped and then as given, so one
// new pair normally raises CL->ne by two. With any other index only the row of (s1, r1) is
// touched, so someone who resets an entry by position must treat its mirror separately.
Constraint_list *add_entry2list(int *e, Constraint_list *CL)
{
  if (e[INDEX] == 0) {
    int m[8];
    memcpy(m, e, sizeof m);
    m[SEQ1] = e[SEQ2];
    m[R1] = e[R2];
    m[SEQ2] = e[SEQ1];
    m[R2] = e[R1];
    add_entry2list2(m, CL);
  }
  return add_entry2list2(e, CL);
}

// Stores the entry in the row of (s1, r1) only. A positive index overwrites that position, a key
// already in the row is merged with it, and a new key is inserted where the search says it
// belongs.
Constraint_list *add_entry2list2(int *e, Constraint_list *CL)
{
  Sequence *S = CL->S;
  int s1 = e[SEQ1], r1 = e[R1], s2 = e[SEQ2], r2 = e[R2];
  // Upper bounds as the library reports them; an index outside the set or a
  // negative residue is no residue either.
  if (s1 < 0 || s1 >= S->nseq || r1 < 0 || r1 > S->len[s1]) out_of_bounds(CL, e, 1);
  // Both ends are checked before the row is looked up, because the row address is computed from
  // these numbers. Residue 0 passes, as slot 0 exists in every sequence.
  if (s2 < 0 || s2 >= S->nseq || r2 < 0 || r2 > S->len[s2]) out_of_bounds(CL, e, 0);

  int *row = CL->residue_index[s1][r1];
  if (e[INDEX] > 0) {
    reset_entry(e, CL, e[INDEX]);
    return CL;
  }
  // A count of 1 is just the count itself, so the row is empty and the first entry goes right
  // behind it.
  if (row[0] == 1) return insert_entry(e, CL, 1);
  int i = get_entry_index_dico(e, CL);
  if (i > 0) return update_entry(e, CL, i);
  // The search returns a missing key's insertion point negated. Positions start at 1, so the sign
  // alone tells found from missing.
  return insert_entry(e, CL, -i);
}

// Fields that are not named stay 0. Unless INDEX is among them, the entry is therefore stored at
// both residues.
Constraint_list *add_list_entry2list(Constraint_list *CL, int n, ...)
{
  if (n > 7) printf_exit(EXIT_FAILURE, stderr, "Too Many Fields in List");
  int e[8] = {0};
  va_list ap;
  va_start(ap, n);
  for (int i = 0; i < n; i++) {
    int field = va_arg(ap, int);
    int value = va_arg(ap, int);
    // A pair with an unknown field position is still read from the argument list before being
    // dropped, so the pairs after it stay aligned.
    if (field >= 0 && field < 8) e[field] = value;
  }
  va_end(ap);
  return add_entry2list(e, CL);
}

// Searches by steps of u entries, halving the step only when the direction turns. With four
// entries at 1, 6, 11 and 16, the search starts with u = 2 at 11; if the wanted key is the first
// one, it turns back with u = 1 and goes through 6 to 1. A key between the second and third
// entries gives -11. The row must be sorted with no key twice.
int get_entry_index_dico(int *e, Constraint_list *CL)
{
  const int *row = CL->residue_index[e[SEQ1]][e[R1]];
  int c = row[0];
  if (c == 1) return -1;
  int k = (c - 1) / ENTRY_FIELDS;
  int u = k > 1 ? k / 2 : 1;
  int d = 1, g = 1;
  int ks = e[SEQ2], kr = e[R2];
  for (;;) {
    g += d * u * ENTRY_FIELDS;
    // A step may overshoot either end. It is clamped to the first entry, or to c, the place just
    // behind the last one, where there is no key to compare and only an append is possible.
    if (g < 1) g = 1;
    if (g >= c)
      g = c;
    else if (row[g] == ks && row[g + 1] == kr)
      return g;
    // left says that everything before g is smaller than the key, right that everything from g on
    // is larger. The row's ends count as satisfied, and when both hold, g is the insertion point.
    bool left = g <= 1 || key_cmp(row[g - 5], row[g - 4], ks, kr) < 0;
    bool right = g >= c || key_cmp(row[g], row[g + 1], ks, kr) > 0;
    if (left && right) return -g;
    if (left) {
      if (d == -1 && u > 1) u /= 2;
      d = 1;
    } else if (right) {
      if (d == 1 && u > 1) u /= 2;
      d = -1;
    }
  }
}

// Gives the same answers as get_entry_index_dico by a plain scan. It stops at the first larger
// key, so it too needs a sorted row.
int get_entry_index_serial(int *e, Constraint_list *CL)
{
  const int *row = CL->residue_index[e[SEQ1]][e[R1]];
  int c = row[0];
  if (c == 1) return -1;
  for (int g = 1; g < c; g += ENTRY_FIELDS) {
    int k = key_cmp(row[g], row[g + 1], e[SEQ2], e[R2]);
    if (k == 0) return g;
    if (k > 0) return -g;
  }
  return -c;
}

int get_entry_index(int *e, Constraint_list *CL) { return get_entry_index_dico(e, CL); }

// Scans the whole row without relying on its order. On a match the result is a copy of the
// caller's eight ints with only weight and index taken from the store; cons and misc remain those
// of the caller.
int *main_search_in_list_constraint(int *e, int *, int, Constraint_list *CL)
{
  if (!search_buffer) {
    // Kept until the process ends, as every later call reuses it.
    search_buffer = (int *)vcalloc(std::max(CL->entry_len + 1, 8), sizeof(int));
  }
  const int *row = CL->residue_index[e[SEQ1]][e[R1]];
  for (int g = 1; g < row[0]; g += ENTRY_FIELDS) {
    if (row[g] == e[SEQ2] && row[g + 1] == e[R2]) {
      memcpy(search_buffer, e, 8 * sizeof(int));
      search_buffer[WE] = row[g + WE];
      search_buffer[INDEX] = g;
      return search_buffer;
    }
  }
  return nullptr;
}

// Merges a repeated pair: the larger weight stays, cons adds up and misc is replaced. A stored
// weight of 60 with cons 1 that meets weight 40 with cons 1 becomes 60 with cons 2. CL->ne does
// not change.
Constraint_list *update_entry(int *e, Constraint_list *CL, int pos)
{
  int *row = CL->residue_index[e[SEQ1]][e[R1]];
  row[pos + SEQ2] = e[SEQ2];
  row[pos + R2] = e[R2];
  row[pos + WE] = std::max(row[pos + WE], e[WE]);
  row[pos + CONS] += e[CONS];
  row[pos + MISC] = e[MISC];
  return CL;
}

Constraint_list *reset_entry(int *e, Constraint_list *CL, int pos)
{
  int *row = CL->residue_index[e[SEQ1]][e[R1]];
  // The first five positions of an entry vector match the stored layout, so one copy replaces
  // everything, key included. A different (s2, r2) at this position could break the row's order.
  memcpy(row + pos, e, ENTRY_FIELDS * sizeof(int));
  return CL;
}

// pos must be the insertion point found by a search, between 1 and the row's count, or the row
// loses its order. Nothing here looks for a duplicate.
Constraint_list *insert_entry(int *e, Constraint_list *CL, int pos)
{
  // Growing may move the block, so row pointers taken before this call must not be used after it.
  int *row = grow_row(CL, e[SEQ1], e[R1], ENTRY_FIELDS);
  int c = row[0];
  // Source and target overlap, which memmove allows. When pos equals the count, the entry is
  // appended and nothing has to move.
  if (pos < c) memmove(row + pos + ENTRY_FIELDS, row + pos, (size_t)(c - pos) * sizeof(int));
  memcpy(row + pos, e, ENTRY_FIELDS * sizeof(int));
  row[0] = c + ENTRY_FIELDS;
  CL->ne++;
  return CL;
}

// Takes out one entry of the row of (s1, r1) only; its mirror in the partner's row stays. e
// supplies just the row, pos picks the entry.
Constraint_list *remove_entry(int *e, Constraint_list *CL, int pos)
{
  int *&row = CL->residue_index[e[SEQ1]][e[R1]];
  int c = row[0];
  if (pos + ENTRY_FIELDS < c)
    memmove(row + pos, row + pos + ENTRY_FIELDS, (size_t)(c - pos - ENTRY_FIELDS) * sizeof(int));
  row[0] = c - ENTRY_FIELDS;
  // Give storage back once the row uses less than a quarter of it.
  long cap = read_array_size(row, sizeof(int));
  // The new block is twice the used size, so the next insertions do not force it to grow at once:
  // 11 ints used out of 60 leave a block of 22.
  if (row[0] * 4 < cap) row = (int *)vrealloc(row, (size_t)std::max(row[0] * 2, 1) * sizeof(int));
  CL->ne--;
  return CL;
}

// Returns one entry per call and keeps its place in a process-wide cursor, so two walks cannot be
// interleaved. A finished walk returns null and rewinds itself; one given up halfway must be
// rewound with a null CL, or the next walk starts in the middle.
int *extract_entry(Constraint_list *CL)
{
  if (!CL) {
    walk.s = 0;
    walk.r = 1;
    walk.l = 1;
    return nullptr;
  }
  int n = nseq_of(CL);
  for (; walk.s < n; walk.s++) {
    int **slots = CL->residue_index[walk.s];
    // The null slot that closes each sequence ends this loop, not the sequence length, so rows
    // beyond the length are visited too.
    for (; slots[walk.r]; walk.r++) {
      const int *row = slots[walk.r];
      if (walk.l < row[0]) {
        memcpy(walk.entry, row + walk.l, ENTRY_FIELDS * sizeof(int));
        walk.entry[SEQ1] = walk.s;
        walk.entry[R1] = walk.r;
        // The position is handed out with the entry, so passing the vector back to add_entry2list2
        // overwrites this very entry.
        walk.entry[INDEX] = walk.l;
        walk.l += ENTRY_FIELDS;
        return walk.entry;
      }
      walk.l = 1;
    }
    walk.r = 0;
  }
  walk.s = 0;
  walk.r = 0;
  walk.l = 1;
  return nullptr;
}

// Compares the five stored ints in order, so (s2, r2) leads, and weight, cons and misc only
// separate entries with equal keys.
int compare_constraint_list_entry(const void *a, const void *b)
{
  const int *x = (const int *)a, *y = (const int *)b;
  for (int k = 0; k < ENTRY_FIELDS; k++)
    if (x[k] != y[k]) return x[k] < y[k] ? -1 : 1;
  return 0;
}

// Sorts each row on its own and ignores the two range arguments. Entries with equal keys end up
// side by side but are not merged.
Constraint_list *sort_constraint_list(Constraint_list *CL, int, int)
{
  int n = nseq_of(CL);
  if (!CL || !CL->residue_index) return CL;
  for (int s = 0; s < n; s++)
    for (int r = 1; r <= CL->S->len[s]; r++) {
      int *row = CL->residue_index[s][r];
      // The count in front must stay in place, so sorting starts at the second int and moves
      // blocks of five.
      qsort(row + 1, (row[0] - 1) / ENTRY_FIELDS, ENTRY_FIELDS * sizeof(int), compare_constraint_list_entry);
    }
  return CL;
}

Constraint_list *sort_constraint_list_inv(Constraint_list *CL, int start, int len)
{
  return sort_constraint_list(CL, start, len);
}

// Resets the counts but keeps the blocks, so refilling the library can reuse their capacity.
Constraint_list *empty_constraint_list(Constraint_list *CL)
{
  if (!CL || !CL->residue_index) return CL;
  for (int s = 0; s < nseq_of(CL); s++) {
    // rows past the length are those a collapsed alignment grew
    int **rows = CL->residue_index[s];
    const long n = read_array_size(rows, sizeof(int *));
    for (long r = 0; r < n && rows[r]; r++) rows[r][0] = 1;
  }
  CL->ne = 0;
  return CL;
}

// Keeps a copy of each row's used part, which frozen_row later serves for comparison with the
// current row. The library itself stays editable.
Constraint_list *freeze_constraint_list(Constraint_list *CL)
{
  if (!CL || !CL->residue_index) return CL;
  // Releases the copies of an earlier freeze before their pointers are overwritten.
  unfreeze_constraint_list(CL);
  int n = nseq_of(CL);
  CL->frozen_len = (int **)vcalloc(n, sizeof(int *));
  CL->frozen_rows = (int ***)vcalloc(n, sizeof(int **));
  for (int s = 0; s < n; s++) {
    int **slots = CL->residue_index[s];
    long nslots = read_array_size(slots, sizeof(int *));
    CL->frozen_len[s] = (int *)vcalloc(nslots, sizeof(int));
    CL->frozen_rows[s] = (int **)vcalloc(nslots, sizeof(int *));
    // Slot 0 is not copied, so frozen_row reports it as empty.
    for (int r = 1; slots[r]; r++) {
      CL->frozen_len[s][r] = slots[r][0];
      if (slots[r][0] == 1) continue;  // an empty row needs no copy
      CL->frozen_rows[s][r] = (int *)vmalloc(slots[r][0] * sizeof(int));
      memcpy(CL->frozen_rows[s][r], slots[r], slots[r][0] * sizeof(int));
    }
  }
  return CL;
}

// Takes the table sizes from the blocks themselves, so it does not depend on the current sequence
// set. Clearing the pointers makes a second call harmless and tells frozen_row that the library is
// no longer frozen.
void unfreeze_constraint_list(Constraint_list *CL)
{
  if (!CL) return;
  if (CL->frozen_len) free_int(CL->frozen_len, -1);
  CL->frozen_len = nullptr;
  if (CL->frozen_rows) {
    long n = read_array_size(CL->frozen_rows, sizeof(int **));
    for (long s = 0; s < n; s++) {
      if (!CL->frozen_rows[s]) continue;
      long m = read_array_size(CL->frozen_rows[s], sizeof(int *));
      for (long r = 0; r < m; r++) vfree(CL->frozen_rows[s][r]);
      vfree(CL->frozen_rows[s]);
    }
    vfree(CL->frozen_rows);
  }
  CL->frozen_rows = nullptr;
}

const int *frozen_row(Constraint_list *CL, int s, int r)
{
  // Shared by all empty rows and not allocated, so callers must not free it.
  static const int empty_row[1] = {1};
  if (!CL->frozen_rows) return nullptr;
  return CL->frozen_rows[s][r] ? CL->frozen_rows[s][r] : empty_row;
}

Constraint_list *invert_constraint_list(Constraint_list *CL, int, int) { return CL; }

int **get_undefined_list(Constraint_list *CL)
{
  int max_len = CL->S->max_len;
  // The table is as wide as the longest actual length, even where the stored max_len is smaller.
  for (int s = 0; s < CL->S->nseq; s++) max_len = std::max(max_len, CL->S->len[s]);
  int **list = declare_int(CL->S->nseq + 1, max_len + 1);
  // A residue is undefined as soon as one of its entries is.
  for (int s = 0; s < CL->S->nseq; s++) {
    int **slots = CL->residue_index[s];
    for (int r = 0; slots[r]; r++)
      for (int g = 1; g < slots[r][0]; g += ENTRY_FIELDS) {
        if (slots[r][g + WE] != UNDEFINED) continue;
        list[s][r] = 1;
        list[slots[r][g + SEQ2]][slots[r][g + R2]] = 1;
      }
  }
  return list;
}

// Starts from 0, so an empty library or one with only negative weights gives 0.
int constraint_list2max(Constraint_list *CL)
{
  int mx = 0;
  for (int s = 0; s < nseq_of(CL); s++)
    for (int r = 1; r <= CL->S->len[s]; r++) {
      const int *row = CL->residue_index[s][r];
      for (int g = 1; g < row[0]; g += ENTRY_FIELDS) mx = std::max(mx, row[g + WE]);
    }
  return mx;
}

// Counts from the rows themselves instead of trusting CL->ne. A row count of 16 means 15 ints of
// entries, hence three entries; slot 0 is not included.
int constraint_list2ne(Constraint_list *CL)
{
  if (!CL || !CL->residue_index || !CL->S) return 0;
  long n = 0;
  for (int s = 0; s < CL->S->nseq; s++)
    for (int r = 1; r <= CL->S->len[s]; r++) n += CL->residue_index[s][r][0] - 1;
  return (int)(n / ENTRY_FIELDS);
}

int constraint_list2avg(Constraint_list *CL)
{
  if (!CL || !CL->residue_index || !CL->S) return 0;
  long sum = 0, n = 0;
  for (int s = 0; s < CL->S->nseq; s++)
    for (int r = 1; r <= CL->S->len[s]; r++) {
      const int *row = CL->residue_index[s][r];
      for (int g = 1; g < row[0]; g += ENTRY_FIELDS, n++) sum += row[g + WE];
    }
  // Integer division drops the fraction: weights 10 and 15 give 12. An empty library gives 0.
  return n ? (int)(sum / n) : 0;
}

// The cells are counts, not flags. Each entry counts at both of its ends, so a pair stored at both
// residues adds two to each of them.
int **seq2defined_residues(Sequence *S, Constraint_list *CL)
{
  int **d = declare_int(S->nseq, S->max_len + 1);
  for (int s = 0; s < nseq_of(CL); s++)
    for (int r = 1; r <= CL->S->len[s]; r++) {
      const int *row = CL->residue_index[s][r];
      for (int g = 1; g < row[0]; g += ENTRY_FIELDS) {
        int s2 = row[g + SEQ2], r2 = row[g + R2];
        // S may be another set than CL->S, so ends that do not fit its table are skipped.
        if (s < S->nseq && r <= S->max_len) d[s][r]++;
        if (s2 < S->nseq && r2 <= S->max_len) d[s2][r2]++;
      }
    }
  return d;
}

// Marks with 1 the alignment cells whose residue takes part in at least one library entry. Rows
// are matched to the library by name, as their order may differ; a row whose name is not found
// stays 0.
int **aln2defined_residues(Alignment *A, Constraint_list *CL)
{
  int **pos = aln2pos_simple(A, A->nseq);
  int **d = seq2defined_residues(CL->S, CL);
  int **out = declare_int(A->nseq, A->len_aln);
  for (int i = 0; i < A->nseq; i++) {
    int s = name_is_in_list(A->name[i], CL->S->name, CL->S->nseq, 100);
    if (s < 0) continue;
    for (int c = 0; c < A->len_aln; c++) {
      int r = pos[i][c];
      if (r > 0 && r <= CL->S->len[s] && d[s][r]) out[i][c] = 1;
    }
  }
  free_int(pos, -1);
  free_int(d, -1);
  return out;
}

// Adds each weight to both ends of its entry, then divides by the number of sequences and drops
// the fraction: a sum of 100 among three sequences gives 33.
int **list2residue_total_weight(Constraint_list *CL)
{
  if (!CL || !CL->S || CL->S->nseq == 0) return nullptr;
  Sequence *S = CL->S;
  int **t = (int **)vcalloc(S->nseq, sizeof(int *));
  for (int s = 0; s < S->nseq; s++) t[s] = (int *)vcalloc(S->len[s] + 1, sizeof(int));
  for (int s = 0; s < S->nseq; s++)
    for (int r = 1; r <= S->len[s]; r++) {
      const int *row = CL->residue_index[s][r];
      for (int g = 1; g < row[0]; g += ENTRY_FIELDS) {
        t[s][r] += row[g + WE];
        t[row[g + SEQ2]][row[g + R2]] += row[g + WE];
      }
    }
  for (int s = 0; s < S->nseq; s++)
    for (int r = 1; r <= S->len[s]; r++) t[s][r] /= S->nseq;
  return t;
}

// Averages, over all ordered pairs of different sequences, the number of entries divided by the
// mean of the two lengths. Two sequences of 100 residues with 50 entries from one to the other
// score 0.5 in that direction.
float constraint_list2connectivity(Constraint_list *CL)
{
  int n = nseq_of(CL);
  std::vector<double> c((size_t)n * n, 0.0);
  for (int s = 0; s < n; s++)
    for (int r = 1; r <= CL->S->len[s]; r++) {
      const int *row = CL->residue_index[s][r];
      for (int g = 1; g < row[0]; g += ENTRY_FIELDS) c[(size_t)s * n + row[g + SEQ2]]++;
    }
  double sum = 0;
  long pairs = 0;
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) {
      if (i == j) continue;
      int l = CL->S->len[i] + CL->S->len[j];
      sum += l ? 2 * c[(size_t)i * n + j] / l : 0;
      pairs++;
    }
  // With fewer than two sequences there is no pair to average, and the result is not-a-number,
  // which compares unequal even to itself.
  return pairs ? (float)(sum / pairs) : 0.0f / 0.0f;
}

FILE *display_constraint_list(Constraint_list *CL, FILE *fp, const char *prefix)
{
  if (!prefix) prefix = "";
  for (int s = 0; s < nseq_of(CL); s++) {
    fprintf(fp, "SEQUENCE %d\n", s);
    int **slots = CL->residue_index[s];
    for (int r = 1; slots[r]; r++)
      for (int g = 1; g < slots[r][0]; g += ENTRY_FIELDS)
        fprintf(fp, "\t%sS1:%5d - R1:%5d S2:%5d R2:%5d W:%5d\n", prefix, s, r, slots[r][g + SEQ2],
                slots[r][g + R2], slots[r][g + WE]);
  }
  return fp;
}

int CLisCompacted(Constraint_list *CL, const char *label)
{
  for (int s = 0; s < nseq_of(CL); s++)
    for (int r = 1; r <= CL->S->len[s]; r++) {
      const int *row = CL->residue_index[s][r];
      // Starts at the second entry, because each one is compared with the entry just before it.
      for (int g = 1 + ENTRY_FIELDS; g < row[0]; g += ENTRY_FIELDS) {
        int ps = row[g - 5], pr = row[g - 4], cs = row[g], cr = row[g + 1];
        if (ps == cs && pr == cr) {
          HERE("%s -- NOT COMPACTED", label);
          myexit(EXIT_SUCCESS);
        }
        if (cs <= ps && cr < pr) {
          HERE("%s -- NOT SORTED", label);
          fprintf(stderr, "\n");
          for (int k = 0; k < row[0]; k++) fprintf(stderr, "%5d ", row[k]);
          myexit(EXIT_SUCCESS);
        }
      }
    }
  return 1;
}

int checkCL(Constraint_list *CL, const char *label)
{
  int n = nseq_of(CL);
  if (CL && CL->residue_index)
    for (int s = 0; s < n; s++)
      for (int r = 1; r <= CL->S->len[s]; r++) {
        int c = CL->residue_index[s][r][0];
        // The count includes itself, so an intact row shows a remainder of 1, as in 1, 6 or 11.
        HERE("%s %4d ==> %d", label, c, c % 5);
      }
  if (!CL || !CL->residue_index) {
    HERE("residue index is not declared");
    return 1;
  }
  if (read_array_size(CL->residue_index, sizeof(int **)) != n) {
    HERE("CL not well declared (S)");
    return 1;
  }
  // Each sequence has slots 0 to length and the closing null slot.
  bool bad = false;
  for (int s = 0; s < n; s++)
    if (read_array_size(CL->residue_index[s], sizeof(int *)) != CL->S->len[s] + 2) bad = true;
  if (bad) {
    for (int s = 0; s < n; s++)
      HERE("\t %s %d %d", CL->S->name[s], CL->S->len[s], (int)read_array_size(CL->residue_index[s], sizeof(int *)));
    HERE("******** CHECKED CL: %s ******", label);
    myexit(EXIT_SUCCESS);
  }
  return 1;
}

FILE *dump_canonical_constraint_list(Constraint_list *CL, FILE *fp)
{
  char *t = canonical_constraint_list(CL);
  fputs(t, fp);
  vfree(t);
  return fp;
}

// Collects the entries of all slots, slot 0 included, as numbers, sorts them and only then writes
// names. The order thus follows sequence indices and numeric residues, so residue 9 comes before
// 10.
char *canonical_constraint_list(Constraint_list *CL)
{
  struct Line {
    int v[7];
  };
  std::vector<Line> lines;
  int n = nseq_of(CL);
  if (CL && CL->residue_index)
    for (int s = 0; s < n; s++) {
      int **slots = CL->residue_index[s];
      for (int r = 0; slots[r]; r++)
        for (int g = 1; g < slots[r][0]; g += ENTRY_FIELDS) {
          const int *x = slots[r] + g;
          lines.push_back({{s, r, x[SEQ2], x[R2], x[WE], x[CONS], x[MISC]}});
        }
    }
  std::sort(lines.begin(), lines.end(),
            [](const Line &a, const Line &b) { return std::lexicographical_compare(a.v, a.v + 7, b.v, b.v + 7); });
  std::string out;
  char buf[512];
  for (const Line &l : lines) {
    snprintf(buf, sizeof buf, "%s %d %s %d %d %d %d\n", CL->S->name[l.v[0]], l.v[1], CL->S->name[l.v[2]], l.v[3],
             l.v[4], l.v[5], l.v[6]);
    out += buf;
  }
  // vcalloc clears the block, and the extra byte left untouched by the copy ends the string.
  char *t = (char *)vcalloc(out.size() + 1, 1);
  memcpy(t, out.c_str(), out.size());
  return t;
}

double library_bytes_estimate(int nseq, const int *len)
{
  // measured on protein families run one process at a time: 180 to 250
  // bytes for every residue of every sequence pair
  const double bytes_per_paired_residue = 256;
  // Summed as a double, so large families cannot overflow an int. Three sequences of 100 residues
  // give 256 * 300 * 2 / 2 = 76800 bytes.
  double residues = 0;
  for (int s = 0; s < nseq; s++) residues += len[s];
  // every residue of a sequence meets the nseq - 1 others
  return bytes_per_paired_residue * residues * (nseq - 1) / 2;
}

// Lengths 80 and 120 give a width of 121, one cell for each slot from 0 to 120.
bool refit_residue_slots(const Sequence *S, int *nseq, int *width, int min_width)
{
  int w = std::max(min_width, 1);
  for (int i = 0; i < S->nseq; i++) w = std::max(w, S->len[i] + 1);
  // Only an exact fit counts, so a table wider than needed is remade as well.
  if (S->nseq == *nseq && w == *width) return false;
  *nseq = S->nseq;
  *width = w;
  // The new sizes are already recorded, so the caller must remake the table now; the same call
  // repeated would return false.
  return true;
}
