/*
 * Converts between sequence sets, alignments, residue numbers and column selections, and writes
 * input files for outside methods. aln2seq_main and seq2aln share copy_row, which copies a row
 * with or without its gaps. Position tables hold residue numbers or columns counted from 1, while
 * flag arrays and row texts are indexed from 0. The block functions turn their coordinates into
 * flags, and alnpos2block applies these to a copy of the alignment.
 */
#include "alnutil/aln_convert.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "alnutil/alnutil_text.h"
#include "alnutil/templates.h"
#include "alphabet/name_codes.h"
#include "methods/method_file.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "system/file_access.h"
#include "system/file_utils.h"
#include "base/memory.h"
#include "base/program_info.h"
#include "base/residues.h"
#include "records/sequence.h"

using alnutil::copy_text;
using alnutil::fit_text;
using alnutil::set_row;
using alnutil::text_len;
using alnutil::longest_row;

namespace {

// Gives 0 for a null name, a path that cannot be read by stat and a folder, so callers can treat
// such text as something other than a file.
int is_regular_file(const char *name) {
  struct stat st;
  return name && stat(name, &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

// Lengthens s in place, so its buffer must hold len + 1 bytes. A string already that long is left
// alone, not cut.
char *padd_string(char *s, int len, char c) {
  if (!s) return s;
  int l = (int)strlen(s);
  for (int i = l; i < len; i++) s[i] = c;
  // The loop has overwritten the old terminator.
  if (len > l) s[len] = '\0';
  return s;
}

namespace {

// is_gap as a table.
const bool *gap_table() {
  // Built once, on the first call, so the copying loops can look up a byte instead of calling
  // is_gap.
  static const auto table = [] {
    std::array<bool, 256> t{};
    for (int c = 1; c < 256; c++) t[(size_t)c] = is_gap((char)c);
    return t;
  }();
  return table.data();
}

// Copies the n bytes of src into dst, without the gaps when ungapped, and
// ends dst there; returns the bytes written and sets *residues to the
// non-gap bytes among them.
int copy_row(char *dst, const char *src, int n, bool ungapped, int *residues) {
  const bool *gap = gap_table();
  int res = 0;
  if (ungapped) {
    for (int k = 0; k < n; k++) {
      const char c = src[k];
      // Each byte is written, but the index moves on for residues alone, so the next byte
      // overwrites a gap. "A-C" writes 'A', then '-', then 'C' over the '-', and ends as "AC". dst
      // needs room for n + 1 bytes.
      dst[res] = c;
      res += !gap[(unsigned char)c];
    }
    dst[res] = '\0';
    *residues = res;
    return res;
  }
  memcpy(dst, src, (size_t)n);
  dst[n] = '\0';
  for (int k = 0; k < n; k++) res += !gap[(unsigned char)src[k]];
  *residues = res;
  return n;
}

}  // namespace

// Mode 1 removes the gaps; other modes copy the rows as they are. Rows keep their index, even
// empty ones, so callers can use an alignment row number in the set. An alignment without rows
// gives null.
Sequence *aln2seq_main(Alignment *A, int mode) {
  if (!A || A->nseq == 0) return nullptr;
  std::vector<int> l((size_t)A->nseq);
  int w = 0;
  for (int i = 0; i < A->nseq; i++) w = std::max(w, l[(size_t)i] = text_len(A->seq_al[i]));
  w += 1;
  Sequence *S = declare_sequence(w, w, A->nseq);
  for (int i = 0; i < A->nseq; i++) {
    set_text_row(S->file, i, A->file[i]);
    int residues = 0;
    const int n = copy_row(S->seq[i], A->seq_al[i] ? A->seq_al[i] : "", l[(size_t)i], mode == 1, &residues);
    set_text_row(S->seq_comment, i, A->seq_comment[i]);
    set_text_row(S->aln_comment, i, A->aln_comment[i]);
    copy_text(S->name[i], A->name[i]);
    // The length is that of the copied text, so it includes gaps unless mode is 1.
    S->len[i] = n;
  }
  S->nseq = A->nseq;
  return S;
}

Sequence *aln2seq(Alignment *A) { return aln2seq_main(A, 1); }

// Mode 0 keeps gaps and pads the rows, '+' keeps gaps and leaves the rows unpadded, and other
// modes remove gaps and then pad. A is reused when given. The result points to S without copying
// it, so S must live as long as A->S is used.
Alignment *seq2aln(Sequence *S, Alignment *A, int mode) {
  if (!S) return A;
  std::vector<int> l((size_t)S->nseq);
  int w = S->max_len;
  for (int i = 0; i < S->nseq; i++) w = std::max(w, l[(size_t)i] = text_len(S->seq[i]));
  A = realloc_alignment2(A, S->nseq, w + 1);
  const bool ungapped = mode != 0 && mode != '+';
  int longest = 0;
  for (int i = 0; i < S->nseq; i++) {
    set_text_row(A->file, i, S->file ? S->file[i] : nullptr, 300);
    A->order[i][0] = i;
    A->order[i][1] = 0;
    set_text_row(A->seq_comment, i, S->seq_comment ? S->seq_comment[i] : nullptr);
    set_text_row(A->aln_comment, i, S->aln_comment ? S->aln_comment[i] : nullptr);
    copy_text(A->name[i], S->name[i]);
    const int n = l[(size_t)i];
    fit_text(A->seq_al[i], n);
    // copy_row returns the bytes written, which become the row width, and stores the residue count
    // in A->len.
    longest = std::max(longest, copy_row(A->seq_al[i], S->seq[i] ? S->seq[i] : "", n, ungapped, &A->len[i]));
  }
  A->nseq = S->nseq;
  A->max_len = S->max_len;
  A->min_len = S->min_len;
  if (mode != '+') {
    // A second pass, because the longest row is not known until gaps have been removed from all of
    // them.
    for (int i = 0; i < S->nseq; i++) padd_string(alnutil::fit_text(A->seq_al[i], longest), longest, '-');
    A->len_aln = longest;
  }
  A->S = S;
  return A;
}

// Takes n pairs of name and text; a wrong n makes va_arg read arguments that were not passed. Gaps
// are removed and the rows padded, so "A-C" and "ACDE" give "AC--" and "ACDE". The sequence set
// made here stays reachable through the S of the result.
Alignment *strings2aln(int n, ...) {
  va_list ap;
  va_start(ap, n);
  std::vector<const char *> names, strings;
  int longest = 0;
  for (int i = 0; i < n; i++) {
    names.push_back(va_arg(ap, const char *));
    strings.push_back(va_arg(ap, const char *));
    longest = std::max(longest, text_len(strings.back()));
  }
  va_end(ap);
  if (n < 1) return nullptr;
  // Sized by the texts with their gaps, since they are copied in before ungap shortens them.
  Sequence *S = declare_sequence(longest + 1, longest + 1, n);
  int min_len = -1, max_len = 0;
  for (int i = 0; i < n; i++) {
    copy_text(S->name[i], names[i]);
    copy_text(S->seq[i], strings[i]);
    ungap(S->seq[i]);
    S->len[i] = (int)strlen(S->seq[i]);
    max_len = std::max(max_len, S->len[i]);
    // -1 marks that no length has been seen; starting at 0 would keep the minimum at 0.
    min_len = min_len < 0 ? S->len[i] : std::min(min_len, S->len[i]);
  }
  S->max_len = max_len;
  S->min_len = min_len;
  return seq2aln(S, nullptr, 1);
}

// Puts a piece of one sequence into the given row, adding rows if needed. start counts from 0 and
// the piece is clipped to the sequence: with 5 residues, start 3 and length 4, two residues are
// taken.
Alignment *chseqIaln(const char *name, int seq_index, int start, int length, Sequence *S, int row,
                     Alignment *A) {
  if (!S || seq_index < 0 || seq_index >= S->nseq || row < 0) return A;
  const char *seq = S->seq[seq_index];
  int l = text_len(seq);
  if (start < 0) start = 0;
  if (start > l) start = l;
  if (length < 0) length = 0;
  if (start + length > l) length = l - start;
  int w = A ? std::max(A->len_aln, length) : length;
  A = realloc_alignment2(A, row + 1, w + 1);
  std::string piece(seq + start, (size_t)length);
  set_row(A, row, piece.c_str());
  A->order[row][0] = seq_index;
  // The number of residues before the piece. fill_pos_row counts on from it, so after start 3 the
  // first residue gets number 4.
  A->order[row][1] = start;
  copy_text(A->name[row], name);
  A->nseq = std::max(A->nseq, row + 1);
  A->len_aln = longest_row(A);
  A->S = S;
  return A;
}

// Each coor entry holds a sequence index, a first residue counted from 1 and a length: first 3
// with length 2 takes the characters at 2 and 3. An index outside S gives an empty row, so row k
// still belongs to entry k.
Alignment *seq_coor2aln(Sequence *S, Alignment *A, int **coor, int n) {
  if (!S || n < 0) return A;
  int w = S->max_len;
  for (int i = 0; i < S->nseq; i++) w = std::max(w, text_len(S->seq[i]));
  A = realloc_alignment2(A, n, w + 1);
  for (int k = 0; k < n && k < S->nseq; k++) set_text_row(A->file, k, S->file[k], 300);
  for (int k = 0; k < n; k++) {
    int s = coor[k][0], first = coor[k][1], len = coor[k][2];
    char name[101];
    snprintf(name, sizeof name, "Repeat_%d_%d", k, s);
    copy_text(A->name[k], name);
    std::string piece;
    if (s >= 0 && s < S->nseq) {
      const char *seq = S->seq[s];
      int l = text_len(seq);
      int from = std::max(0, first - 1);
      for (int i = from; i < l && i < from + len; i++) piece += seq[i];
    }
    set_row(A, k, piece.c_str());
    A->order[k][0] = 0;
    A->order[k][1] = first - 1;
  }
  A->nseq = n;
  return A;
}

// Adds a row that is already aligned. It must be exactly len_aln long or the run stops; with a
// null A, the row sets the length of a new alignment.
Alignment *add_align_seq2aln(Alignment *A, const char *row, const char *name) {
  int l = text_len(row);
  if (!A) {
    A = declare_aln2(1, l + 1);
    A->len_aln = l;
  } else if (l != A->len_aln) {
    fprintf(stderr, "\nError: Attempt to stack incompatible aln and aligned sequence[FATAL]\n");
    myexit(1);
    return A;
  }
  A = realloc_alignment2(A, A->nseq + 1, l + 1);
  set_row(A, A->nseq, row);
  copy_text(A->name[A->nseq], name);
  A->nseq++;
  return A;
}

// Rewrites the rows in place, so a caller that still needs the letters must copy the alignment
// first.
Alignment *aln2number(Alignment *A) {
  if (A) char_array2number(A->seq_al, A->nseq);
  return A;
}

Sequence *seq2number(Sequence *S) {
  if (S) char_array2number(S->seq, S->nseq);
  return S;
}

// Reads one column, counted from 0, from top to bottom with its gaps. Each row must reach that
// column. The caller frees the string.
char *aln_column2string(Alignment *A, int column) {
  if (!A || column >= A->len_aln || column < 0) {
    HERE("ERROR: index (p=%d) loger than aln (l=%d) [FATAL]", column, A ? A->len_aln : 0);
    myexit(1);
    return nullptr;
  }
  // vcalloc zeroes the extra byte, which ends the string.
  char *s = static_cast<char *>(vcalloc((size_t)A->nseq + 1, 1));
  for (int i = 0; i < A->nseq; i++) s[i] = A->seq_al[i][column];
  return s;
}

// ---------------------------------------------------------------------------
// Residue numbers and columns

namespace {

// Gives each column of a row its residue number, or a negative value at a gap. With no residues
// before the row, "A-C" gives 1, -2, 2.
void fill_pos_row(Alignment *A, int **pos, int row) {
  const char *t = A->seq_al[row];
  if (!t) return;
  long width = read_array_size(pos[row], sizeof(int));
  int c = A->order[row][1];
  int seq = A->order[row][0];
  long cache_rows = A->res_cache ? read_array_size(A->res_cache, sizeof(int *)) : 0;
  for (long k = 0; t[k] && k < width; k++) {
    int g = is_gap(t[k]) ? 1 : 0;
    c += 1 - g;
    // The extra -1 keeps a gap negative even before the first residue, where c can be 0. To get
    // the number of residues passed so far from a gap value e, take -e - 1.
    int e = g ? -c - 1 : c;
    if (t[k] == '>') e = 0;
    // A cache row for this sequence replaces the plain number by its entry; numbers beyond the
    // cached size stay as counted.
    if (e > 0 && A->res_cache && seq >= 0 && seq < cache_rows && A->res_cache[seq] &&
        e < read_array_size(A->res_cache[seq], sizeof(int)))
      e = A->res_cache[seq][e];
    pos[row][k] = e;
  }
}

}  // namespace

// With n above 0, fills the first n rows. Otherwise two more arguments must follow, the sizes ns
// and the row lists ls of two groups, and just those rows are filled. Row r of the result belongs
// to row r of the alignment.
int **aln2pos_simple(Alignment *A, int n, ...) {
  if (!A) return nullptr;
  int *ns = nullptr;
  int **ls = nullptr;
  if (n <= 0) {
    va_list ap;
    va_start(ap, n);
    ns = va_arg(ap, int *);
    ls = va_arg(ap, int **);
    va_end(ap);
  }
  int a = A->max_n_seq;
  int m = 0;
  long width = 0;
  long rows = A->seq_al ? read_array_size(A->seq_al, sizeof(char *)) : 0;
  // The table also covers the highest sequence index in order, so it can have more rows than the
  // alignment.
  for (int i = 0; i < a; i++) m = std::max(m, A->order[i][0]);
  for (long i = 0; i < rows; i++)
    if (A->seq_al[i]) width = std::max(width, read_array_size(A->seq_al[i], 1));
  int **pos = declare_int(std::max(a, m) + 1, (int)width + 1);
  if (n >= 1) {
    for (int i = 0; i < n && i < rows; i++) fill_pos_row(A, pos, i);
  } else if (ns && ls) {
    for (int g = 0; g < 2; g++)
      for (int j = 0; j < ns[g]; j++)
        if (ls[g][j] >= 0 && ls[g][j] < rows) fill_pos_row(A, pos, ls[g][j]);
  }
  return pos;
}

// Cuts the table to nseq rows. A must have at least one row, because a count of 0 selects the form
// of aln2pos_simple that reads two further arguments.
int **aln2pos_simple_2(Alignment *A) {
  if (!A) return nullptr;
  int **pos = aln2pos_simple(A, A->nseq);
  int width = (int)read_array_size(pos[0], sizeof(int));
  int **out = declare_int(A->nseq, width);
  for (int i = 0; i < A->nseq; i++) memcpy(out[i], pos[i], sizeof(int) * (size_t)width);
  free_int(pos, -1);
  return out;
}

// Maps residue r, from 1, to its column, also from 1: "A-C" gives {0, 1, 3}. Element 0 is unused,
// and a null row gives just that element.
int *seq2inv_pos(const char *row) {
  int n = 0;
  for (int k = 0; row && row[k]; k++) n += !is_gap(row[k]);
  int *inv = static_cast<int *>(vcalloc((size_t)n + 1, sizeof(int)));
  for (int k = 0, r = 0; row && row[k]; k++)
    if (!is_gap(row[k])) inv[++r] = k + 1;
  return inv;
}

// One separately allocated array per row, indexed by alignment row; seq2aln_pos below is indexed
// by sequence instead.
int **aln2inv_pos(Alignment *A) {
  if (!A) return nullptr;
  int **t = static_cast<int **>(vcalloc((size_t)std::max(A->nseq, 1), sizeof(int *)));
  for (int i = 0; i < A->nseq; i++) t[i] = seq2inv_pos(A->seq_al[i]);
  return t;
}

// Like seq2inv_pos, for the rows of two groups, but stored under each row's sequence index.
// Residues are counted from the start of the row. When two rows carry the same sequence, the later
// one overwrites the columns of the earlier.
int **seq2aln_pos(Alignment *A, int *ns, int **ls) {
  if (!A || !ns || !ls) return nullptr;
  int nrows = A->S ? A->S->nseq : 0;
  int width = 0;
  for (int g = 0; g < 2; g++)
    for (int j = 0; j < ns[g]; j++) {
      int r = ls[g][j];
      width = std::max(width, text_len(A->seq_al[r]));
      // Makes room for sequence indices beyond the set, or for any at all when the alignment has
      // no set.
      nrows = std::max(nrows, A->order[r][0] + 1);
    }
  int **t = declare_int(std::max(nrows, 1), width + 1);
  for (int g = 0; g < 2; g++)
    for (int j = 0; j < ns[g]; j++) {
      int r = ls[g][j];
      int s = A->order[r][0];
      if (s < 0) continue;
      const char *row = A->seq_al[r];
      for (int k = 0, res = 0; row && row[k]; k++)
        if (!is_gap(row[k])) t[s][++res] = k + 1;
    }
  return t;
}

// Turns positions, counted from 0, into flags: {0, 3, 3} with len 5 gives 1, 0, 0, 1, 0. Positions
// outside the range are dropped.
int *list2pos(const int *list, int n, int len) {
  int *flags = static_cast<int *>(vcalloc((size_t)std::max(len, 1), sizeof(int)));
  for (int i = 0; list && i < n; i++)
    if (list[i] >= 0 && list[i] < len) flags[list[i]] = 1;
  return flags;
}

// The reverse of list2pos: the flagged positions in rising order, so repeats and the original
// order are lost. Counts first to size the list, and at least one element is allocated even for an
// empty result.
int *pos2list(const int *flags, int len, int *n) {
  int c = 0;
  for (int i = 0; flags && i < len; i++) c += flags[i] != 0;
  int *list = static_cast<int *>(vcalloc((size_t)std::max(c, 1), sizeof(int)));
  c = 0;
  for (int i = 0; flags && i < len; i++)
    if (flags[i]) list[c++] = i;
  if (n) *n = c;
  return list;
}

// Returns the position table for the rows of A whatever ref holds; ref merely chooses which
// columns are printed and in what order. Its names that are not in A are left out.
int **aln2resindex(Alignment *A, Alignment *ref, FILE *out) {
  if (!A) return nullptr;
  int **pos = aln2pos_simple_2(A);
  std::vector<int> rows;
  if (ref) {
    const auto names = alnutil::last_index_by_name(A->name, A->nseq);
    for (int i = 0; i < ref->nseq; i++) {
      int found = alnutil::find_name(names, ref->name[i]);
      if (found >= 0) rows.push_back(found);
    }
  } else {
    for (int i = 0; i < A->nseq; i++) rows.push_back(i);
  }
  if (out) {
    fprintf(out, "#");
    for (int r : rows) fprintf(out, " %s", A->name[r]);
    fprintf(out, "\n");
    for (int c = 0; c < A->len_aln; c++) {
      // Gaps hold different negative values in the table and are all printed as -1.
      for (int r : rows) fprintf(out, "%4d", pos[r][c] < 0 ? -1 : pos[r][c]);
      fprintf(out, "\n");
    }
  }
  return pos;
}

// ---------------------------------------------------------------------------
// Column selections

Alignment *keep_flagged_columns(Alignment *A, const int *flags) {
  if (!A) return A;
  int w = 0;
  for (int c = 0; c < A->len_aln; c++) {
    if (!flags[c]) continue;
    // Works in place because w never passes c, so a column is read before it can be overwritten.
    // Flags 1, 0, 1 turn "ABC" into "AC". flags needs len_aln entries.
    for (int i = 0; i < A->nseq; i++) A->seq_al[i][w] = A->seq_al[i][c];
    w++;
  }
  for (int i = 0; i < A->nseq; i++) A->seq_al[i][w] = '\0';
  A->len_aln = w;
  return A;
}

Alignment *alnpos2block(Alignment *A, const int *flags, Alignment *into) {
  if (!A) return into;
  // The columns are removed from the copy, which reuses into when given, so A keeps its own.
  Alignment *B = copy_aln(A, into);
  return keep_flagged_columns(B, flags);
}

Alignment *aln2block(Alignment *A, int start, int end, Alignment *into) {
  if (!A) return into;
  // Columns count from 1 and end is not included: start 2 and end 4 take columns 2 and 3, flags 1
  // and 2. An end of len_aln + 1 therefore reaches the last column.
  if (start > 0 && start < end && end <= A->len_aln + 1) {
    std::vector<int> flags((size_t)A->len_aln + 1, 0);
    for (int c = start - 1; c < end - 1; c++) flags[(size_t)c] = 1;
    return alnpos2block(A, flags.data(), into);
  }
  add_warning(stderr,
              "Illegal coordinates in extract_block start=%d end=%d len=%d [Note : [start-end[, with [1...n] ** "
              "Block Ingored",
              start, end, A->len_aln);
  // This is A itself, not a copy, so a caller must compare the pointers before freeing both.
  return A;
}

Alignment *alnpos_list2block(Alignment *A, int n, char **items) {
  if (!A) return A;
  std::vector<std::string> list;
  // If the first item names a file, the positions come from it and the other items are ignored.
  if (n > 0 && items && is_regular_file(items[0])) {
    std::ifstream in(items[0]);
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream words(line);
      std::string w;
      // Just the first word of a line counts; blank lines and lines starting with '!' are skipped.
      if (!(words >> w) || w[0] == '!') continue;
      list.push_back(w);
    }
  } else {
    for (int i = 0; items && i < n; i++)
      if (items[i]) list.emplace_back(items[i]);
  }
  std::vector<int> flags((size_t)A->len_aln + 1, 0);
  for (const std::string &item : list) {
    if (item.find('-') != std::string::npos) {
      int start = 0, end = 0;
      char extra;
      // The extra %c catches trailing text: "2-5" converts two values and passes, "2-5x" converts
      // three and is refused.
      if (sscanf(item.c_str(), "%d-%d%c", &start, &end, &extra) != 2 || !(start > 0 && start < end) ||
          end > A->len_aln + 1) {
        add_warning(stderr, "Illegal coordinates in extract_pos_list [%s]", item.c_str());
        // A bad range gives up the whole selection and returns A itself, while a bad single
        // position is skipped with a warning.
        return A;
      }
      for (int c = start - 1; c < end - 1; c++) flags[(size_t)c] = 1;
    } else {
      // Text that is no number becomes 0 and fails the range check below.
      int p = atoi(item.c_str());
      if (p < 1 || p > A->len_aln) {
        add_warning(stderr, "Illegal coordinates in extract_pos_list [%s]", item.c_str());
        continue;
      }
      flags[(size_t)p - 1] = 1;
    }
  }
  return alnpos2block(A, flags.data(), nullptr);
}

// ---------------------------------------------------------------------------
// Input files of outside methods

int seq_list2fasta_file(Sequence *S, const char *list, const char *file, const char *mode) {
  if (!S) return 0;
  std::vector<int> order;
  if (list) {
    std::vector<int> numbers;
    std::string word;
    for (const char *p = list;; p++) {
      // The terminator counts as a separator too, so the last word is stored before the loop ends.
      if (*p == '\0' || strchr("\n \t,;", *p)) {
        if (!word.empty()) numbers.push_back(atoi(word.c_str()));
        word.clear();
        if (*p == '\0') break;
      } else {
        word += *p;
      }
    }
    int n = numbers.empty() ? 0 : numbers[0];
    // The first number says how many follow: "2 0 3 5" selects 0 and 3. A list shorter than its
    // count gives what is there.
    for (int i = 1; i <= n && i < (int)numbers.size(); i++) order.push_back(numbers[(size_t)i]);
    const char *hot = getenv("HoT_4_ZORVAK");
    // Shuffles the order by sorting on random keys. An empty order must be skipped, since its size
    // is part of the divisor for rand.
    if (hot && atoi(hot) != 0 && !order.empty()) {
      std::vector<std::pair<int, int>> keyed;
      for (int s : order) keyed.push_back({rand() % ((int)order.size() * 1000), s});
      std::stable_sort(keyed.begin(), keyed.end(),
                       [](const std::pair<int, int> &a, const std::pair<int, int> &b) { return a.first < b.first; });
      for (size_t i = 0; i < keyed.size(); i++) order[i] = keyed[i].second;
    }
  } else {
    for (int i = 0; i < S->nseq; i++) order.push_back(i);
  }
  bool coded = mode && strcmp(mode, "aln") == 0;
  FILE *fp = vfopen(file, "w");
  for (int s : order) {
    if (s < 0 || s >= S->nseq) continue;
    const char *first = S->name[s];
    if (coded) {
      const char *code = decode_name(S->name[s], 1);
      // When decode_name gives no code, the plain name stands in both places of the header line.
      if (code) first = code;
    }
    fprintf(fp, ">%s %s\n%s\n", first, S->name[s], S->seq[s] ? S->seq[s] : "");
  }
  vfclose(fp);
  return 1;
}

namespace {

// The sequence indices of a list "n i1 i2 ...".
std::vector<int> list2indices(const char *list, int nseq)
{
  std::vector<int> v;
  if (!list) {
    // A null list means the whole set.
    for (int i = 0; i < nseq; i++) v.push_back(i);
    return v;
  }
  std::istringstream in(list);
  int n = 0, x;
  in >> n;
  // Stops at the first word that is no number. The indices are not checked against nseq here, so
  // the caller has to do it.
  for (int i = 0; i < n && in >> x; i++) v.push_back(x);
  return v;
}

// The file of sequence s's template of kind t ('p', 'r' or 'g'), or null.
const char *template_file(Sequence *S, int s, char t)
{
  // Other kinds have no tag and end as null, which the caller treats like a missing template.
  const char *tag = t == 'p' ? "_P_" : t == 'r' ? "_R_" : t == 'g' ? "_G_" : nullptr;
  X_template *X = tag ? seq_has_template(S, s, tag) : nullptr;
  return X ? X->template_file : nullptr;
}

}  // namespace

// Writes what a method reads as input, chosen by the first letter of its sequence type; a null
// method counts as "S". Type s gives a FASTA file. Other types give the template contents, each
// followed by a separator line, and then a closing line with the selected names.
int seq_list2in_file(ZV_method *M, Sequence *S, const char *list, const char *file)
{
  if (!S) return 0;
  const char *type = M ? M->seq_type : "S";
  char t = (char)tolower((unsigned char)type[0]);
  if (strlen(type) > 1)
    add_warning(stderr, "\nERROR: Mixed seq_type not supported for external methods\n[FATAL:%s]", PROGRAM);
  if (t == 's') return seq_list2fasta_file(S, list, file, M ? M->out_mode : nullptr);
  std::vector<int> order = list2indices(list, S->nseq);
  FILE *fp = vfopen(file, "w");
  for (int s : order) {
    if (s < 0 || s >= S->nseq) continue;
    const char *tf = template_file(S, s, t);
    if (tf && tf[0]) {
      char *content = file2string(tf);
      if (content) fputs(content, fp);
      vfree(content);
      fprintf(fp, "\n#ZV_LINE_SEPARATOR\n");
    } else if (t == 'r') {
      fprintf(fp, ">%s\n%s\n#ZV_LINE_SEPARATOR\n", S->name[s], S->seq[s]);
    }
  }
  fprintf(fp, "TARGET_SEQ_NAME: ");
  for (int s : order)
    if (s >= 0 && s < S->nseq) fprintf(fp, "%s ", S->name[s]);
  fprintf(fp, "\n#ZV_LINE_SEPARATOR\n");
  vfclose(fp);
  return 1;
}
