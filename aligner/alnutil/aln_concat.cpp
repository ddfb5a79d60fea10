/*
 * Builds larger or rearranged alignments by editing row texts. The joins by name collect rows as
 * strings and pass them to new_rows, which makes a fresh alignment; most other operations change
 * their argument, growing it first where needed, and callers must go on with the returned pointer.
 * Column moves and merges leave emptied columns as gaps and end with ungap_aln_n. Annotation rows
 * are first brought to the layout of the target by STseq2STaln, so that a column index means the
 * same in both.
 */
#include "alnutil/aln_concat.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "alnutil/aln_convert.h"
#include "alnutil/aln_residues.h"
#include "alnutil/aln_ungap.h"
#include "alnutil/alnutil_text.h"
#include "alnutil/seq_weights.h"
#include "alphabet/residue_codes.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "base/memory.h"
#include "base/program_info.h"
#include "base/residues.h"
#include "records/sequence.h"
#include "records/small_records.h"
#include "base/strings.h"

using alnutil::copy_text;
using alnutil::set_row;
using alnutil::text_len;
using alnutil::longest_row;

namespace {

// Lookups in this map cut the name to 100 characters first; a new lookup has to do the same to
// find long names.
std::unordered_map<std::string, int> row_index(Alignment *A) { return alnutil::last_index_by_name(A->name, A->nseq); }

// The width comes from the longest row, at least 1, with one more byte for the terminator. len_aln
// is taken from the caller, not measured, and len counts the residues without gaps.
Alignment *new_rows(const std::vector<std::string> &names, const std::vector<std::string> &rows, int len_aln) {
  int w = 1;
  for (const std::string &r : rows) w = std::max(w, (int)r.size());
  Alignment *C = declare_aln2((int)rows.size(), w + 1);
  for (size_t i = 0; i < rows.size(); i++) {
    copy_text(C->name[i], names[i].c_str());
    set_row(C, (int)i, rows[i].c_str());
    C->order[i][0] = (int)i;
    int n = 0;
    for (char c : rows[i]) n += !is_gap(c);
    C->len[i] = n;
  }
  C->nseq = (int)rows.size();
  C->len_aln = len_aln;
  return C;
}

}  // namespace

// Appends copies of B's rows below A's and leaves B to the caller. If one argument is null the
// other comes back itself, not a copy, so it must not be freed twice.
Alignment *stack_aln(Alignment *A, Alignment *B) {
  if (!B) return A;
  if (!A) return B;
  int w = std::max(longest_row(A), longest_row(B));
  // The old row count is where B's rows start; nseq is raised once they are filled in.
  int n = A->nseq;
  A = realloc_alignment2(A, A->nseq + B->nseq, w + 1);
  for (int j = 0; j < B->nseq; j++) {
    int i = n + j;
    set_text_row(A->seq_comment, i, B->seq_comment[j]);
    set_text_row(A->aln_comment, i, B->aln_comment[j]);
    set_row(A, i, B->seq_al[j]);
    copy_text(A->name[i], B->name[j]);
    set_text_row(A->file, i, B->file[j]);
    A->order[i][0] = B->order[j][0];
    A->order[i][1] = B->order[j][1];
    A->score_seq[i] = B->score_seq[j];
    A->len[i] = B->len[j];
  }
  // Shorter rows are not padded here, so after stacking alignments of different widths some rows
  // can end before len_aln; padd_aln levels them.
  A->len_aln = std::max(A->len_aln, B->len_aln);
  A->nseq += B->nseq;
  A->score_aln += B->score_aln;
  A->aux_score += B->aux_score;
  return A;
}

// Joins row i of B to the end of row i of A by position, without comparing names. Both must have
// the same number of rows, or the run stops.
Alignment *aln_cat(Alignment *A, Alignment *B) {
  if (!A || !B) return A ? A : B;
  if (A->nseq != B->nseq) {
    fprintf(stderr, "\nERROR IN ALN CAT: DIFFERENT NSEQ\n");
    myexit(1);
    return A;
  }
  for (int i = 0; i < A->nseq; i++) {
    // The joined text is built apart because set_row writes to the row being read.
    std::string row = std::string(A->seq_al[i]) + B->seq_al[i];
    set_row(A, i, row.c_str());
  }
  A->len_aln += B->len_aln;
  return A;
}

// Joins rows by name into a new alignment: A's rows first, then those B has alone, with gaps for
// the missing half. With no spacer, rows a and b of width 3 and rows b and c of width 2 give
// "aaa--", "bbbbb" and "---cc".
Alignment *concatenate_aln(Alignment *A, Alignment *B, const char *spacer) {
  if (!A || !B) return nullptr;
  std::unordered_map<std::string, int> in_b = row_index(B), in_a = row_index(A);
  std::string sp = spacer ? spacer : "";
  std::vector<std::string> names, rows;
  for (int i = 0; i < A->nseq; i++) {
    auto it = in_b.find(std::string(A->name[i], strnlen(A->name[i], 100)));
    names.emplace_back(A->name[i]);
    if (it != in_b.end())
      rows.push_back(std::string(A->seq_al[i]) + sp + B->seq_al[it->second]);
    else
      rows.push_back(std::string(A->seq_al[i]) + std::string((size_t)B->len_aln, '-'));
  }
  for (int j = 0; j < B->nseq; j++) {
    // This row was already joined to its namesake in the loop above.
    if (in_a.count(std::string(B->name[j], strnlen(B->name[j], 100)))) continue;
    names.emplace_back(B->name[j]);
    rows.push_back(std::string((size_t)A->len_aln, '-') + B->seq_al[j]);
  }
  return new_rows(names, rows, A->len_aln + B->len_aln);
}

// Expects row names made of a set name, '_' and a key. The result has one row per key and one
// block of L columns per set member, in set order. With members x and y, rows x_1, y_1 and x_2 and
// L = 4, row "1" is x_1 followed by y_1, and row "2" is x_2 followed by four gaps, 8 columns in
// all.
Alignment *orthologous_concatenate_aln(Alignment *A, Sequence *set, const char *mode) {
  if (!A || !set) return nullptr;
  // Has to run before the weights are read into col_weight at the end.
  if (mode && strcmp(mode, "voronoi") == 0) seq_weight2species_weight(A, set);
  std::vector<std::string> keys;
  std::unordered_set<std::string> seen;
  for (int i = 0; i < A->nseq; i++) {
    const char *u = strchr(A->name[i], '_');
    if (!u) {
      fprintf(stderr, "\nWARNING: Seq %s could not be included.", A->name[i]);
      continue;
    }
    // The set drops repeated keys while the vector keeps them in order of first appearance, which
    // becomes the row order.
    if (seen.insert(u + 1).second) keys.emplace_back(u + 1);
  }
  std::unordered_map<std::string, int> rows = row_index(A);
  std::vector<std::string> out(keys.size());
  int L = A->len_aln;
  for (int k = 0; k < set->nseq; k++)
    for (size_t q = 0; q < keys.size(); q++) {
      auto it = rows.find((std::string(set->name[k]) + "_" + keys[q]).substr(0, 100));
      out[q] += it != rows.end() ? std::string(A->seq_al[it->second]) : std::string((size_t)L, '-');
    }
  Alignment *C = new_rows(keys, out, L * set->nseq);
  // At least one element is allocated, even when there are no columns.
  C->col_weight = static_cast<float *>(vcalloc((size_t)std::max(1, L * set->nseq), sizeof(float)));
  for (int k = 0; k < set->nseq; k++) {
    // A set without weights gives 0 for its columns.
    float w = set->weights && set->weights->seq_weight ? set->weights->seq_weight[k] : 0;
    // Block k starts at column k * L: with L = 4, column 2 of block 1 is column 6.
    for (int c = 0; c < L; c++) C->col_weight[k * L + c] = w;
  }
  return C;
}

// Frees old even when S is null, so old must not be used afterwards. order, when given, must hold
// nseq entries; those outside the set are skipped. Sequences "AC" and "D" with order {1, 0} give
// "DAC". The result belongs to the caller.
char *concatenate_seq(Sequence *S, char *old, const int *order) {
  vfree(old);
  if (!S) return nullptr;
  std::string all;
  for (int i = 0; i < S->nseq; i++) {
    int k = order ? order[i] : i;
    if (k >= 0 && k < S->nseq && S->seq[k]) all += S->seq[k];
  }
  char *s = static_cast<char *>(vcalloc(all.size() + 1, 1));
  memcpy(s, all.data(), all.size());
  return s;
}

// Puts n gaps in front of the column at position, counted from 0: "ACD" with position 1 and n = 2
// becomes "A--CD". Position len_aln is refused, so this cannot append at the end.
Alignment *insert_gap_col(Alignment *A, int position, int n) {
  if (!A) return nullptr;
  if (position < 0 || position >= A->len_aln || n <= 0) return A;
  A = realloc_alignment2(A, A->nseq, A->len_aln + n + 1);
  for (int i = 0; i < A->nseq; i++) {
    std::string row(A->seq_al[i]);
    // A row that ends early is filled up first, since inserting past the end of a string would
    // throw.
    if ((int)row.size() < position) row.resize((size_t)position, '-');
    row.insert((size_t)position, (size_t)n, '-');
    set_row(A, i, row.c_str());
  }
  A->len_aln += n;
  return A;
}

// Moves a column to just after column to, in either direction. For from = 0 and to = 2, "ABCD"
// goes through "-BCD", "-BC-D" and "-BCAD" to "BCAD". Each row must reach len_aln, as the columns
// are indexed directly.
Alignment *shift_column(Alignment *A, int from, int to) {
  if (!A || from < 0 || from >= A->len_aln || to < 0 || to >= A->len_aln) return A;
  std::string saved;
  for (int i = 0; i < A->nseq; i++) {
    // Blanking the column instead of removing it keeps the indices up to to unchanged for the
    // steps below.
    saved += A->seq_al[i][from];
    A->seq_al[i][from] = '-';
  }
  // After the last column there is nothing to insert in front of, and insert_gap_col would refuse
  // the position, so the gap is appended here.
  if (to == A->len_aln - 1) {
    A = realloc_alignment2(A, A->nseq, A->len_aln + 2);
    for (int i = 0; i < A->nseq; i++) {
      std::string row = std::string(A->seq_al[i]) + "-";
      set_row(A, i, row.c_str());
    }
    A->len_aln++;
  } else {
    insert_gap_col(A, to + 1, 1);
  }
  for (int i = 0; i < A->nseq; i++) A->seq_al[i][to + 1] = saved[(size_t)i];
  return ungap_aln_n(A, 100);
}

// Merges two neighbouring columns when no row has a residue in both: "A-" over "-C" becomes "A"
// over "C". The right column's residues move left, and the emptied column is left for ungap_aln_n.
Alignment *condense_aln(Alignment *A) {
  if (!A) return A;
  for (int i = 0; i < A->len_aln - 1; i++) {
    bool fits = true, residue = false;
    for (int r = 0; r < A->nseq && fits; r++) fits = is_gap(A->seq_al[r][i]) || is_gap(A->seq_al[r][i + 1]);
    // A left column made of gaps alone is passed over, as there is nothing to merge with.
    for (int r = 0; r < A->nseq; r++) residue = residue || !is_gap(A->seq_al[r][i]);
    if (!fits || !residue) continue;
    for (int r = 0; r < A->nseq; r++)
      if (!is_gap(A->seq_al[r][i + 1])) {
        A->seq_al[r][i] = A->seq_al[r][i + 1];
        A->seq_al[r][i + 1] = '-';
      }
    // Steps over the column just emptied, so a column takes in at most one neighbour per call.
    i++;
  }
  return ungap_aln_n(A, 100);
}

Alignment *padd_aln(Alignment *A) {
  if (!A) return A;
  int w = longest_row(A);
  // fit_text comes first because padd_string writes up to w characters and a terminator without
  // allocating.
  for (int i = 0; i < A->nseq; i++) padd_string(alnutil::fit_text(A->seq_al[i], w), w, '-');
  A->len_aln = A->nseq > 0 ? text_len(A->seq_al[0]) : 0;
  return A;
}

Alignment *aln2scale(Alignment *A, const char *offset) {
  if (!A) return A;
  int off = offset ? atoi(offset) : 0;
  // One row per digit of the last column's number. Offset 8 with 4 columns numbers them 9 to 12,
  // giving the rows "9012" named 1 and "0111" named 10.
  int d = (int)std::to_string(std::abs(off + A->len_aln)).size();
  int n = A->nseq;
  A = realloc_alignment2(A, n + d, A->len_aln + 1);
  long power = 1;
  for (int j = 0; j < d; j++, power *= 10) {
    std::string row((size_t)A->len_aln, '0');
    for (int i = 0; i < A->len_aln; i++) {
      // The absolute value keeps the digits valid when a negative offset makes column numbers
      // negative.
      long v = std::labs((long)off + i + 1);
      row[(size_t)i] = (char)('0' + (v / power) % 10);
    }
    set_row(A, n + j, row.c_str());
    copy_text(A->name[n + j], std::to_string(power).c_str());
  }
  A->nseq += d;
  return A;
}

Alignment *aln2short_aln(Alignment *A, const char *keep, const char *replacement, int n) {
  if (!A) return A;
  // n divides below, so it must be at least 1.
  if (n < 1) n = 1;
  char r = replacement && replacement[0] ? replacement[0] : '-';
  for (int i = 0; i < A->nseq; i++) {
    std::string out;
    int run = 0;
    for (const char *p = A->seq_al[i]; *p; p++) {
      if (is_gap(*p)) continue;
      if (keep && strchr(keep, *p)) {
        // Rounds up, so a started group counts: four dropped residues with n = 3 give (4 + 2) / 3
        // = 2 replacement characters.
        out.append((size_t)((run + n - 1) / n), r);
        run = 0;
        out += *p;
      } else {
        run++;
      }
    }
    if (run > 0) out.append((size_t)((run - 1) / n), r);
    set_row(A, i, out.c_str());
  }
  return A;
}

// Gives ST the gap layout of A. Equal lengths are taken as already matching and ST is returned
// untouched. Otherwise the ungapped texts are saved, ST is overwritten by a copy of A, and the
// saved texts are threaded back in; they must be taken out before the copy destroys them.
Alignment *STseq2STaln(Alignment *A, Alignment *ST) {
  if (!A || !ST || ST->len_aln == A->len_aln) return ST;
  Sequence *SA = aln2seq_main(A, 1), *SS = aln2seq_main(ST, 1);
  std::unordered_map<std::string, int> st_rows = row_index(ST);
  for (int i = 0; SA && SS && i < A->nseq; i++) {
    auto it = st_rows.find(std::string(A->name[i], strnlen(A->name[i], 100)));
    if (it == st_rows.end()) continue;
    // aln2seq_main keeps the row order, so a row index of ST also serves for SS.
    const char *a = SA->seq[i], *b = SS->seq[it->second];
    if (strlen(a) != strlen(b)) {
      fprintf(stderr, "%s\n%s\n", a, b);
      fprintf(stderr,
              "ERROR: Sequence %s has different length in the alignment and in the  structure Alignment "
              "[FATAL:%s]\n",
              A->name[i], PROGRAM);
      myexit(1);
      return ST;
    }
  }
  ST = copy_aln(A, ST);
  if (SS) thread_seq_struc2aln(ST, SS);
  free_sequence(SA, -1);
  free_sequence(SS, -1);
  return ST;
}

// Writes into the row called name, or row 0 without one, the highest digit that the annotation
// rows have in each column. The annotation itself may be rewritten to A's layout on the way.
Alignment *merge_annotation(Alignment *A, Alignment *annotation, const char *name) {
  if (!A || !annotation) return A;
  annotation = STseq2STaln(A, annotation);
  int target = 0;
  if (name) {
    target = name_is_in_list(name, A->name, A->nseq, 100);
    if (target < 0) {
      fprintf(stderr, "\nERROR: %s is not in your MSA [FATAL: %s]", name, PROGRAM);
      myexit(1);
      return A;
    }
  }
  char *row = A->seq_al[target];
  for (int c = 0; c < A->len_aln && row[c]; c++) {
    if (is_gap(row[c])) continue;
    char best = 0;
    for (int k = 0; k < annotation->nseq; k++) {
      // An annotation row that ends before this column yields 0, which is no digit.
      char ch = c < text_len(annotation->seq_al[k]) ? annotation->seq_al[k][c] : 0;
      if (isdigit((unsigned char)ch) && ch > best) best = ch;
    }
    // A digit already in the row stays if it is at least as high: '5' stays against '3'. The digit
    // test is needed because a letter such as 'A' has a higher code than '9' and would otherwise
    // never be replaced.
    if (best && !(isdigit((unsigned char)row[c]) && row[c] >= best)) row[c] = best;
  }
  return A;
}

// Translates row starts in a joined text of the named sequences back to single sequences. The text
// follows the order of S with one separator between sequences. For a of length 3 and b of length
// 2, entries 0 to 2 belong to a, 3 is the separator and 4 to 5 belong to b; a start of 4 becomes
// position 1 of b. list must have a valid element at index -1.
Alignment **split_seq_in_aln_list(Alignment **list, Sequence *S, int n, char **names) {
  if (!list || !S || !names || !list[-1]) return list;
  std::unordered_map<std::string, int> wanted;
  for (int i = 0; i < n; i++)
    if (names[i]) wanted.emplace(names[i], i);
  std::vector<int> map_index, map_pos, map_seq;
  bool first = true;
  for (int s = 0; s < S->nseq; s++) {
    auto it = wanted.find(S->name[s]);
    if (it == wanted.end()) continue;
    if (!first) {
      map_index.push_back(-1);
      map_pos.push_back(0);
      map_seq.push_back(-1);
    }
    first = false;
    int len = text_len(S->seq[s]);
    for (int p = 0; p < len; p++) {
      map_index.push_back(it->second);
      map_pos.push_back(p + 1);
      map_seq.push_back(s);
    }
  }
  int count = list[-1]->nseq;
  for (int l = 0; l < count; l++) {
    Alignment *B = list[l];
    for (int j = 0; B && j < B->nseq; j++) {
      int p = B->order[j][1];
      // Starts outside the joined text or on a separator leave the row as it was.
      if (p < 0 || p >= (int)map_index.size() || map_seq[(size_t)p] < 0) continue;
      B->order[j][1] = map_pos[(size_t)p];
      B->order[j][0] = map_index[(size_t)p];
      char name[101];
      snprintf(name, sizeof name, "%s_%d_%d", S->name[map_seq[(size_t)p]], l + 1, j + 1);
      copy_text(B->name[j], name);
    }
  }
  return list;
}
