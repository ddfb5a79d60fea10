/*
 * Edits alignments and sequence sets: drops or blanks columns by gap content, puts rows into a
 * given order, cuts out ranges and transposes. Column removal builds one 0/1 flag per column and
 * hands the flags to keep_flagged_columns; other operations rewrite the rows directly. The
 * coordinate extractions end in extract_lines, which takes selections as text lines, so a single
 * range is first written out as such a line. Reordering reads from a full copy of the record,
 * because target rows are overwritten while their old text is still needed.
 */
#include "alnutil/aln_ungap.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unordered_map>
#include <vector>

#include "alnutil/aln_convert.h"
#include "alnutil/alnutil_text.h"
#include "records/alignment.h"
#include "base/array_stats.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "system/file_access.h"
#include "system/file_utils.h"
#include "base/memory.h"
#include "base/program_info.h"
#include "base/residues.h"
#include "records/sequence.h"
#include "base/strings.h"

using alnutil::copy_text;
using alnutil::set_row;
using alnutil::text_len;

namespace {

// Last row whose name equals name on its first 100 characters, or -1.
int row_by_name(Alignment *A, const char *name) {
  if (!name) return -1;
  // Scanning from the end makes the last of several equal names win, the same choice
  // last_index_by_name makes.
  for (int i = A->nseq - 1; i >= 0; i--)
    if (strncmp(A->name[i], name, 100) == 0) return i;
  return -1;
}

// Each row must reach column c; the row's length is not checked here.
int column_gaps(Alignment *A, int c) {
  int g = 0;
  for (int i = 0; i < A->nseq; i++) g += is_gap(A->seq_al[i][c]);
  return g;
}

std::vector<std::string> read_lines(const char *file) {
  std::vector<std::string> lines;
  // A null or unreadable file gives no lines rather than an error, and extract_lines then flags no
  // column.
  std::ifstream in(file ? file : "");
  std::string line;
  while (std::getline(in, line)) {
    if (line.size() > 10000) line.resize(10000);
    lines.push_back(line);
  }
  return lines;
}

// extract_aln3 over lines already read; label names the source in messages.
Alignment *extract_lines(Alignment *A, const std::vector<std::string> &lines, const char *label) {
  // Offsets are gathered in a pass of their own, so a '!' line applies to its row wherever it
  // stands in the file. When a row has several, the last one counts.
  const auto rows = alnutil::last_index_by_name(A->name, A->nseq);
  std::vector<int> offset((size_t)A->nseq + 1, 0);
  for (const std::string &l : lines) {
    if (l.empty() || l[0] != '!') continue;
    // The buffer is as long as the line, so the unbounded %s cannot overrun it.
    std::vector<char> name(l.size() + 1);
    int off = 0;
    if (sscanf(l.c_str() + 1, "%s %d", name.data(), &off) != 2) continue;
    int r = alnutil::find_name(rows, name.data());
    if (r >= 0) offset[(size_t)r] = off;
  }
  // Positions are counted on A while the columns are taken out of the copy B, so A keeps its
  // width.
  Alignment *B = copy_aln(A, nullptr);
  // Flags are only ever set, so overlapping selections merge and the order of the lines has no
  // effect on the result.
  std::vector<int> flags((size_t)A->len_aln + 1, 0);
  int line_no = 0;
  for (const std::string &l : lines) {
    line_no++;
    if (!l.empty() && (l[0] == '#' || l[0] == '!')) continue;
    std::vector<char> name(l.size() + 1);
    int start = 0, end = 0;
    int got = sscanf(l.c_str(), "%s %d %d", name.data(), &start, &end);
    // Two fields select a single position: "cons 7" becomes the half-open range 7 to 8.
    if (got == 2) {
      end = start + 1;
    } else if (got != 3) {
      add_warning(stderr, "Wrong format in coordinate file (line=%d) ** Line Ignored", line_no);
      continue;
    }
    // The end is exclusive, so one past the width is needed to take in the last column.
    if (end == 0) end = A->len_aln + 1;
    bool cons = strcmp(name.data(), "cons") == 0;
    int row = cons ? -1 : alnutil::find_name(rows, name.data());
    if (!cons && row < 0) {
      add_warning(stderr, "Seq %s does not belong to the alignment (line %d) ** Line ignored", name.data(), line_no);
      continue;
    }
    if (start > end) {
      add_warning(stderr, "Illegal coordinates [%s %d %d] (line %d) ** Line ignored", name.data(), start, end,
                  line_no);
      continue;
    }
    if (!cons) {
      // The offset is the number borne by the row's first residue. With offset 10, "x 12 14"
      // becomes start 3 and end 5, which selects the third and fourth residues, numbered 12 and
      // 13.
      start -= offset[(size_t)row] - 1;
      end -= offset[(size_t)row] - 1;
    }
    int s = 0;
    bool done = false;
    // For a named row, s stands still on gaps, so the gap columns after a selected residue are
    // flagged with it. In "A--C" the range 1 to 2 flags the first three columns; the C raises s to
    // 2 and ends the scan.
    for (int c = 0; c < A->len_aln && !done; c++) {
      if (cons || !is_gap(A->seq_al[row][c])) s++;
      if (s < start) continue;
      if (s >= end)
        done = true;
      else
        flags[(size_t)c] = 1;
    }
    // This is a message only: the columns flagged before the row ran out stay selected.
    if (!done) HERE("Warning Missing positions in File %s", label ? label : "");
  }
  return keep_flagged_columns(B, flags.data());
}

// Row choice of remove_gap_column: a ':'-separated list of names and "#k".
std::vector<int> chosen_rows(Alignment *A, char *list) {
  // The tokens are cut with strtok_r, which writes NULs into list, so the text must be writable
  // and is not whole afterwards. A null or empty list means all rows.
  std::vector<int> rows;
  if (!list || !list[0]) {
    for (int i = 0; i < A->nseq; i++) rows.push_back(i);
    return rows;
  }
  char *save = nullptr;
  for (char *tok = strtok_r(list, ":", &save); tok; tok = strtok_r(nullptr, ":", &save)) {
    if (tok[0] == '#') {
      // "#k" counts from 1, so "#3" gives row index 2. Numbers out of range and unknown names are
      // dropped without a message.
      int k = atoi(tok + 1);
      if (k >= 1 && k <= A->nseq) rows.push_back(k - 1);
    } else {
      int r = row_by_name(A, tok);
      if (r >= 0) rows.push_back(r);
    }
  }
  return rows;
}

}  // namespace

// ---------------------------------------------------------------------------
// Ungapping

Alignment *ungap_aln_n(Alignment *A, int n) {
  // An alignment without rows is returned early because the percentage below divides by nseq.
  if (!A || A->nseq == 0) return A;
  std::vector<int> keep((size_t)A->len_aln + 1, 1);
  for (int c = 0; c < A->len_aln; c++) {
    int g = column_gaps(A, c);
    // The division truncates: one gap in 200 rows gives 0 percent. That is why n == 1 also tests g
    // directly, so that it catches a single gap in a large alignment. With n at 100 only a column
    // of nothing but gaps qualifies.
    int p = 100 * g / A->nseq;
    bool remove = false;
    // A positive n is a percentage threshold, -100 removes the columns without a gap and -1 those
    // with at least one. Other values of n remove nothing.
    if (n > 0)
      remove = p >= n || (n == 1 && g > 0);
    else if (n == -100)
      remove = g == 0;
    else if (n == -1)
      remove = g > 0;
    keep[(size_t)c] = !remove;
  }
  return keep_flagged_columns(A, keep.data());
}

Alignment *ungap_aln(Alignment *A) { return ungap_aln_n(A, 100); }

// Drops the columns in which all the listed rows have a gap. Rows that are not listed and len_aln
// stay as they are, so the listed rows may end up shorter than the rest.
Alignment *ungap_sub_aln(Alignment *A, int n, const int *rows) {
  if (!A || n <= 0 || !rows) return A;
  // The first listed row sets the width for all, so the other listed rows must be at least as
  // long.
  int len = text_len(A->seq_al[rows[0]]);
  int w = 0;
  for (int c = 0; c < len; c++) {
    bool all_gaps = true;
    for (int j = 0; j < n && all_gaps; j++) all_gaps = is_gap(A->seq_al[rows[j]][c]);
    if (all_gaps) continue;
    // The write position w never passes c, so shifting left in place cannot overwrite a column not
    // yet read.
    for (int j = 0; j < n; j++) A->seq_al[rows[j]][w] = A->seq_al[rows[j]][c];
    w++;
  }
  for (int j = 0; j < n; j++) A->seq_al[rows[j]][w] = '\0';
  return A;
}

// Tests for '-' itself rather than is_gap, so a column holding some other gap symbol is kept here
// even if ungap_aln would drop it.
Alignment *compress_aln(Alignment *A) {
  if (!A) return A;
  std::vector<int> keep((size_t)A->len_aln + 1, 1);
  for (int c = 0; c < A->len_aln; c++) {
    // Starting from false when there are no rows keeps the columns of an empty alignment.
    bool all = A->nseq > 0;
    for (int i = 0; i < A->nseq && all; i++) all = A->seq_al[i][c] == '-';
    keep[(size_t)c] = !all;
  }
  return keep_flagged_columns(A, keep.data());
}

// Each row loses its own gaps, so columns no longer line up afterwards, and len_aln is not updated
// here.
Alignment *degap_aln(Alignment *A) {
  if (A) ungap_array(A->seq_al, A->nseq);
  return A;
}

Sequence *ungap_seq(Sequence *S) {
  if (!S) return nullptr;
  for (int i = 0; i < S->nseq; i++) {
    ungap(S->seq[i]);
    S->len[i] = text_len(S->seq[i]);
    // The first sequence overwrites the old extremes, so max_len and min_len can shrink as well as
    // grow.
    if (i == 0 || S->len[i] > S->max_len) S->max_len = S->len[i];
    if (i == 0 || S->len[i] < S->min_len) S->min_len = S->len[i];
  }
  return S;
}

// Counts gap cells over the full nseq by len_aln rectangle, so each row must be len_aln long.
int aln2ngap(Alignment *A) {
  if (!A) return 0;
  int n = 0;
  for (int i = 0; i < A->nseq; i++)
    for (int c = 0; c < A->len_aln; c++) n += is_gap(A->seq_al[i][c]);
  return n;
}

// Blanks columns instead of removing them: a gap in one of the chosen rows turns the column into
// '-' in all rows, chosen or not, and the width stays. compress_aln can then drop such columns.
Alignment *remove_gap_column(Alignment *A, char *rows) {
  if (!A) return A;
  std::vector<int> chosen = chosen_rows(A, rows);
  for (int c = 0; c < A->len_aln; c++) {
    bool gap = false;
    for (int r : chosen) gap = gap || is_gap(A->seq_al[r][c]);
    if (!gap) continue;
    for (int i = 0; i < A->nseq; i++) A->seq_al[i][c] = '-';
  }
  return A;
}

// ---------------------------------------------------------------------------
// Reordering

Alignment *reorder_aln(Alignment *A, char **names, int n) {
  if (!A) return A;
  std::vector<std::string> list;
  if (!names) {
    for (int i = 0; i < A->nseq; i++) list.emplace_back(A->name[i]);
    // A Fisher-Yates shuffle: each position from the end swaps with a random one at or before it.
    // It draws from rand(), so the order depends on the seed.
    for (size_t i = list.size(); i > 1; i--) std::swap(list[i - 1], list[(size_t)rand() % i]);
  } else {
    for (int i = 0; i < n; i++) list.emplace_back(names[i] ? names[i] : "");
  }
  // Names are keyed on 300 characters here, against 100 in the other look-ups.
  std::unordered_map<std::string, int> last;  // name -> last row bearing it
  last.reserve((size_t)A->nseq * 2 + 1);
  for (int r = 0; r < A->nseq; r++) last[std::string(A->name[r], strnlen(A->name[r], 300))] = r;
  // rows of distinct names already in the order given: nothing moves
  bool same = names && (int)list.size() == A->nseq && (int)last.size() == A->nseq;
  for (int r = 0; same && r < A->nseq; r++) same = list[(size_t)r].compare(0, 300, A->name[r], strnlen(A->name[r], 300)) == 0;
  if (same) {
    // The alignments chained through next may have another row order, so they are still visited
    // when this one needs no change.
    if (A->next) reorder_aln(A->next, names, n);
    return A;
  }
  // Rows of A are overwritten in list order, so the old contents are read from a copy.
  Alignment *B = copy_aln(A, nullptr);
  int k = 0;
  for (const std::string &name : list) {
    // A name repeated in the list copies its row again, so the result can outgrow nseq; max_n_seq
    // is the bound.
    if (k >= A->max_n_seq) break;
    auto it = last.find(name.substr(0, 300));
    // Unknown names leave no hole and rows not listed are dropped: rows a, b, c with the list c,
    // x, a become c, a.
    if (it == last.end()) continue;
    int j = it->second;
    ga_memcpy_int(B->order[j], A->order[k], 5);
    copy_text(A->name[k], B->name[j]);
    set_row(A, k, B->seq_al[j]);
    set_text_row(A->seq_comment, k, B->seq_comment[j]);
    k++;
  }
  // The surplus rows must be emptied before nseq is lowered, since the loop needs the old count.
  for (int i = k; i < A->nseq; i++) {
    A->name[i][0] = '\0';
    A->seq_al[i][0] = '\0';
  }
  A->nseq = k;
  free_aln(B);
  if (A->next) {
    // The list is passed on rather than names, so after a random draw the whole chain gets the
    // same order. The pointers refer into list, which outlives the call.
    std::vector<char *> ptrs;
    for (std::string &s : list) ptrs.push_back(&s[0]);
    reorder_aln(A->next, ptrs.data(), (int)ptrs.size());
  }
  return A;
}

Sequence *reorder_seq(Sequence *S, char **names, int n) {
  if (!S || !names) return S;
  std::vector<std::string> list;
  for (int i = 0; i < n; i++) list.emplace_back(names[i] ? names[i] : "");
  std::unordered_map<std::string, int> last;
  last.reserve((size_t)S->nseq * 2 + 1);
  for (int r = 0; r < S->nseq; r++) last[std::string(S->name[r], strnlen(S->name[r], 100))] = r;
  // sequences of distinct names already in the order given: nothing moves
  bool same = n == S->nseq && (int)last.size() == S->nseq;
  for (int r = 0; same && r < n; r++) same = list[(size_t)r].compare(0, 100, S->name[r], strnlen(S->name[r], 100)) == 0;
  if (same) return S;
  Sequence *C = duplicate_sequence(S);
  int limit = std::min(n, S->max_nseq);
  for (int i = 0; i < limit; i++) {
    auto it = last.find(list[(size_t)i].substr(0, 100));
    // Unlike reorder_aln, position i belongs to list entry i: an unknown name leaves that slot as
    // it was, and the later ones do not move up.
    if (it == last.end()) continue;
    int j = it->second;
    set_text_row(S->file, i, C->file[j]);
    set_text_row(S->seq_comment, i, C->seq_comment[j]);
    set_text_row(S->aln_comment, i, C->aln_comment[j]);
    // The slot may have been allocated for a shorter sequence, so it has to grow before strcpy.
    alnutil::fit_text(S->seq[i], text_len(C->seq[j]));
    strcpy(S->seq[i], C->seq[j]);
    S->len[i] = C->len[j];
    copy_text(S->name[i], C->name[j]);
    S->templates[i][0] = C->templates[j][0];
  }
  S->nseq = limit;
  free_sequence(C, -1);
  return S;
}

// The given column of table holds sequence indices, which become names for reorder_seq. The match
// is therefore by name, and among sequences of equal name the last one is used.
Sequence *reorder_seq_2(Sequence *S, int **table, int column, int n) {
  if (!S || !table) return S;
  std::vector<std::string> list;
  for (int i = 0; i < n; i++) {
    int s = table[i][column];
    list.emplace_back(s >= 0 && s < S->nseq ? S->name[s] : "");
  }
  std::vector<char *> ptrs;
  for (std::string &s : list) ptrs.push_back(&s[0]);
  return reorder_seq(S, ptrs.data(), n);
}

// ---------------------------------------------------------------------------
// Extraction

Alignment *extract_aln3(Alignment *A, const char *coordinate_file) {
  if (!A) return nullptr;
  return extract_lines(A, read_lines(coordinate_file), coordinate_file);
}

// The "cons" line makes extract_lines count columns, so start 3 and end 5 keep columns 3 and 4.
Alignment *extract_aln(Alignment *A, int start, int end) {
  if (!A) return nullptr;
  char line[100];
  snprintf(line, sizeof line, "%s %d %d", "cons", start, end);
  return extract_lines(A, {line}, "cons");
}

Alignment *extract_aln2(Alignment *A, int start, int end, const char *name) {
  if (!A) return nullptr;
  // The line is parsed again with %s, so the name must be a single word that does not begin with
  // '#' or '!'.
  std::string line = std::string(name ? name : "") + " " + std::to_string(start) + " " + std::to_string(end);
  return extract_lines(A, {line}, name);
}

Sequence *extract_one_seq(const char *id, int start, int end, Alignment *A, int keep_name) {
  int row = -1;
  // An id beginning with '#' takes the last row, whatever follows the sign.
  if (A && id && id[0] == '#')
    row = A->nseq - 1;
  else if (A && id) {
    // The name is tried before the number, so a row called "2" wins over the second row.
    row = row_by_name(A, id);
    if (row < 0) {
      int k = atoi(id);
      if (k != 0 && k >= 1 && k <= A->nseq) row = k - 1;
    }
  }
  if (row < 0) {
    fprintf(stderr, "\nCould not find Sequence %s [FATAL]", id ? id : "");
    myexit(1);
    return nullptr;
  }
  std::string text(A->seq_al[row]);
  int l = (int)text.size();
  std::string name(A->name[row]);
  // With both bounds 0 the whole row is taken; one bound of 0 stands for that end of the row.
  // Bounds count columns, gaps included, and the end is inclusive, unlike in extract_lines.
  if (start == 0 && end != 0) start = 1;
  if (start != 0) {
    if (end == 0) end = l;
    // Only the text is clamped, while the name keeps the bounds asked for: 8 to 15 on a row of 10
    // gives columns 8 to 10 and the suffix "_8_15".
    int from = std::max(1, start), to = std::min(end, l);
    text = from <= to ? text.substr((size_t)from - 1, (size_t)(to - from + 1)) : std::string();
    if (!keep_name) name += "_" + std::to_string(start) + "_" + std::to_string(end);
  }
  // The record as a FASTA reader gives it back: first header word, residue and gap symbols.
  std::string word = name.substr(0, name.find_first_of(" \t"));
  std::string residues;
  for (char c : text)
    if (isalpha((unsigned char)c) || is_gap(c)) residues += c;
  int w = (int)residues.size();
  Sequence *S = declare_sequence(w, w, 1);
  copy_text(S->name[0], word.c_str());
  strcpy(S->seq[0], residues.c_str());
  S->len[0] = w;
  return S;
}

Sequence *extract_sub_seq(Sequence *ref, Sequence *S) {
  if (!ref || !S) return S;
  const auto refs = alnutil::last_index_by_name(ref->name, ref->nseq);
  for (int i = 0; i < S->nseq; i++) {
    int j = alnutil::find_name(refs, S->name[i]);
    if (j < 0) continue;
    int st = 0, en = 0;
    // The comment of the reference holds a 1-based inclusive range: "3 6" cuts ACDEFGH to DEFG. A
    // comment without two numbers leaves the sequence whole.
    if (sscanf(ref->seq_comment[j], "%d %d", &st, &en) == 2) {
      int l = text_len(S->seq[i]);
      st = std::max(st, 1);
      en = std::min(en, l);
      int n = en >= st ? en - st + 1 : 0;
      // Source and target overlap within the same buffer, hence memmove.
      if (n > 0) memmove(S->seq[i], S->seq[i] + st - 1, (size_t)n);
      S->seq[i][n] = '\0';
      S->len[i] = n;
    }
    set_text_row(S->seq_comment, i, ref->seq_comment[j]);
  }
  // Besides the order, this gives S the reference's count, limited by the capacity of S.
  return reorder_seq(S, ref->name, ref->nseq);
}

// Copies the residues whose numbers form the unbroken run of defined list entries next to
// position, before it for direction -1 and after it for 1. With first 0, position 2, direction 1
// and entries 3 and 4 defined, "AC-DE-F" gives "DE" and start_out 2. The out buffer must hold the
// row and its NUL.
char *extract_defined_seq(const char *row, int first, int position, const int *list, int direction,
                          int *start_out, char *out) {
  if (start_out) *start_out = -1;
  if (!out) return out;
  out[0] = '\0';
  if (!row || !list || (direction != -1 && direction != 1)) return out;
  long size = read_array_size(list, sizeof(int));
  // The upper bound is checked only when the array size is known, so otherwise the list needs an
  // UNDEFINED entry to stop the forward scan.
  auto defined = [&](int i) { return i >= 0 && (size <= 0 || i < size) && list[i] != UNDEFINED; };
  int a, b;
  if (direction == -1) {
    b = position - 1;
    a = b;
    if (!defined(b)) return out;
    while (defined(a - 1)) a--;
  } else {
    a = position + 1;
    b = a;
    if (!defined(a)) return out;
    while (defined(b + 1)) b++;
  }
  int k = 0, n = 0;
  int number = first;
  for (const char *p = row; *p; p++) {
    if (!is_gap(*p)) {
      number++;
      if (number >= a && number <= b) {
        // Reports the number just before the first copied residue, in the same sense as first.
        if (n == 0 && start_out) *start_out = number - 1;
        out[k++] = *p;
        n++;
      }
    } else if (n > 0 && number >= a && number < b) {
      out[k++] = *p;
    }
  }
  out[k] = '\0';
  return out;
}

Alignment *remove_seq_from_aln(Alignment *A, const char *name) {
  if (!A || !name) return A;
  int w = 0;
  for (int i = 0; i < A->nseq; i++) {
    // The whole name is compared, not its first 100 characters, and each row bearing it goes.
    if (strcmp(A->name[i], name) == 0) continue;
    // Until a row has been dropped w equals i, and the test avoids copying a row onto itself.
    if (w != i) {
      copy_text(A->name[w], A->name[i]);
      set_row(A, w, A->seq_al[i]);
      set_text_row(A->seq_comment, w, A->seq_comment[i]);
      set_text_row(A->aln_comment, w, A->aln_comment[i]);
      A->order[w][0] = A->order[i][0];
      A->order[w][1] = A->order[i][1];
    }
    w++;
  }
  A->nseq = w;
  return A;
}

Sequence *remove_empty_sequence(Sequence *S) {
  if (!S) return S;
  // The empty sequences are taken out of S as null pointers while the duplicate is made, and put
  // back so that S is whole again when it is freed. The caller must go on with N.
  std::vector<char *> hidden((size_t)S->nseq, nullptr);
  for (int i = 0; i < S->nseq; i++) {
    bool residue = false;
    for (const char *p = S->seq[i]; p && *p && !residue; p++) residue = !is_gap(*p);
    if (residue) continue;
    add_warning(stderr,
                "WARNING: Sequence %s does not contain any residue: automatically removed from the set "
                "[WARNING:%s]",
                S->name[i], PROGRAM);
    hidden[(size_t)i] = S->seq[i];
    S->seq[i] = nullptr;
  }
  Sequence *N = duplicate_sequence(S);
  for (int i = 0; i < S->nseq; i++)
    if (hidden[(size_t)i]) S->seq[i] = hidden[(size_t)i];
  free_sequence(S, -1);
  return N;
}

Alignment *aln2sub_aln_file(Alignment *A, int n, char **items) {
  if (!A || n == 0 || !items) return A;
  std::vector<std::vector<std::string>> groups;
  // A single item is a file in which each '>' line is a group: the output file name, then row
  // names. Several items form one such group themselves.
  if (n == 1) {
    struct stat st;
    if (!items[0] || stat(items[0], &st) != 0) {
      fprintf(stderr, "\nERROR: file <%s> does not exist [FATAL:%s]\n", items[0] ? items[0] : "", PROGRAM);
      myexit(1);
      return A;
    }
    for (const std::string &l : read_lines(items[0])) {
      if (l.empty() || l[0] != '>') continue;
      std::istringstream words(l.substr(1));
      std::vector<std::string> g;
      std::string w;
      while (words >> w) g.push_back(w);
      if (!g.empty()) groups.push_back(g);
    }
  } else {
    std::vector<std::string> g;
    for (int i = 0; i < n; i++)
      if (items[i]) g.emplace_back(items[i]);
    groups.push_back(g);
  }
  const auto rows = alnutil::last_index_by_name(A->name, A->nseq);
  for (const auto &g : groups) {
    FILE *fp = vfopen(g[0].c_str(), "w");
    for (size_t k = 1; k < g.size(); k++) {
      int r = alnutil::find_name(rows, g[k].c_str());
      if (r < 0) continue;
      // A row written alone needs no alignment; its gaps are removed in A itself.
      if (g.size() == 2) ungap(A->seq_al[r]);
      fprintf(fp, ">%s\n%s\n", A->name[r], A->seq_al[r]);
    }
    vfclose(fp);
  }
  return A;
}

// ---------------------------------------------------------------------------
// Rotation and inversion

Alignment *rotate_aln(Alignment *A, const char *prefix) {
  if (!A) return nullptr;
  // Transposes: rows "AC" and "GT" become "AG" and "CT". The extra character per row is for the
  // NUL.
  Alignment *B = declare_aln2(A->len_aln, A->nseq + 1);
  for (int j = 0; j < A->len_aln; j++) {
    for (int i = 0; i < A->nseq; i++) B->seq_al[j][i] = A->seq_al[i][j];
    B->seq_al[j][A->nseq] = '\0';
    char name[101];
    if (!prefix || !prefix[0])
      snprintf(name, sizeof name, "%d", j + 1);
    else
      snprintf(name, sizeof name, "%s_%s%d", prefix, j + 1 < 10 ? "0" : "", j + 1);
    copy_text(B->name[j], name);
    B->order[j][0] = j;
    B->len[j] = A->nseq;
  }
  B->nseq = A->len_aln;
  B->len_aln = A->nseq;
  return B;
}

Alignment *invert_aln(Alignment *A) {
  // The null test is part of the loop condition, so a null A is simply returned.
  for (int i = 0; A && i < A->nseq; i++) invert_string2(A->seq_al[i]);
  return A;
}

Sequence *invert_seq2(Sequence *S) {
  for (int i = 0; S && i < S->nseq; i++) invert_string2(S->seq[i]);
  return S;
}
