/*
 * Derives per-column counts, consensus sequences and conservation measures from aligned rows. Most
 * functions walk the columns, tally the residues of the selected rows and then pick a letter or
 * sum up a score; the returned tables and texts belong to the caller. Row selections go through
 * is_row in the consensus code, which skips indices out of range. The running nucleotide consensus
 * keeps its column counts between calls, so the result of dna_aln2cons_seq depends on the calls
 * before it. aln2conservation prints a report and ends the program.
 */
#include "alnutil/column_counts.h"

#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "alnutil/aln_residues.h"
#include "alnutil/aln_similarity.h"
#include "alnutil/alnutil_text.h"
#include "alnutil/profiles.h"
#include "alnutil/sar_correlation.h"
#include "alnutil/residue_groups.h"
#include "alphabet/matrices.h"
#include "alphabet/seq_type.h"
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

using alnutil::text_len;

namespace {

// Callers fill n characters and write no terminator, so they rely on the extra zeroed byte.
char *new_text(int n) { return static_cast<char *>(vcalloc((size_t)n + 1, 1)); }

// Selected rows: the list, or rows 0 .. n-1 (all rows when n is 0).
// A listed row may lie beyond nseq: the pairwise engines set nseq to the
// size of the two groups they aligned.
bool is_row(const Alignment *A, int r) { return r >= 0 && r < std::max(A->nseq, A->max_n_seq); }

std::vector<int> selected_rows(Alignment *A, int n, const int *rows) {
  std::vector<int> v;
  // Zero means all rows only without a list; a list with n 0 selects nothing.
  if (n == 0 && !rows) n = A->nseq;
  for (int i = 0; i < n; i++) v.push_back(rows ? rows[i] : i);
  return v;
}

// The first valid row of the selection sets the consensus width. Row 0 stands in when the
// selection holds no valid row.
int first_row_len(Alignment *A, const std::vector<int> &rows) {
  for (int r : rows)
    if (is_row(A, r)) return text_len(A->seq_al[r]);
  return A->nseq > 0 ? text_len(A->seq_al[0]) : 0;
}

// The cast keeps bytes above 127 from reaching tolower as negative values, for which it is
// undefined.
char lower(char c) { return (char)tolower((unsigned char)c); }

}  // namespace

int **aln2count_mat(Alignment *A) {
  if (!A) return nullptr;
  // Indexed by symbol first and column second, the reverse of sub_aln2count_mat3. An empty
  // alignment still gets one column.
  int **t = declare_int(44, A->len_aln > 0 ? A->len_aln : 1);
  for (int c = 0; c < A->len_aln; c++)
    for (int i = 0; i < A->nseq; i++) {
      char ch = A->seq_al[i][c];
      if (is_gap(ch)) {
        t[ZV_COUNT_GAP_ROW][c]++;
        continue;
      }
      char l = lower(ch);
      // Letters go to rows 0 to 25 whatever their case. Other non-gap symbols add only to the
      // residue total, so that total can exceed the sum of the letters.
      if (l >= 'a' && l <= 'z') t[l - 'a'][c]++;
      t[ZV_COUNT_RES_ROW][c]++;
    }
  return t;
}

// Returns one row per column: [0] the number k of distinct characters, [1] the last used index
// 3k+2, [2] the gaps, then triples of character, count and percentage from index 3 on. Entries 100
// to 102 split up the gaps. A column A, A, G, - gives k 2, last index 8, one gap, then a 2 66 and
// g 1 33.
int **sub_aln2count_mat3(char **strings, int n) {
  if (!strings || n <= 0) return nullptr;
  int L = text_len(strings[0]);
  int **t = declare_int(L + 2, n + 103);
  std::vector<int> lens((size_t)n);
  for (int s = 0; s < n; s++) lens[(size_t)s] = text_len(strings[s]);
  for (int c = 0; c < L; c++) {
    int *row = t[c];
    int index[256] = {};
    int k = 0, gaps = 0;
    for (int s = 0; s < n; s++) {
      const char *str = strings[s];
      int len = lens[(size_t)s];
      // The first string sets the width; a shorter one reads as NUL beyond its end instead of
      // being read out of bounds.
      char ch = c < len ? lower(str[c]) : '\0';
      if (is_gap(ch)) {
        gaps++;
        // A gap after '-' counts in 101, one that opens a longer run in 102 and a lone one in 100.
        // In "A--C" the first dash goes to 102 and the second to 101.
        bool left = c > 0 && c - 1 < len && str[c - 1] == '-';
        bool right = c < L - 1 && c + 1 < len && str[c + 1] == '-';
        if (left)
          row[101]++;
        else if (right)
          row[102]++;
        else
          row[100]++;
        continue;
      }
      // The slot number of this character within the column; 0 means not seen yet.
      int &e = index[(unsigned char)ch];
      if (!e) {
        // The cap keeps the triples, which end at 3 * 32 + 2 = 98, clear of the gap counters at
        // 100.
        if (k >= 32) continue;  // at most 32 distinct characters per column
        e = ++k;
        row[3 * e] = (unsigned char)ch;
      }
      row[3 * e + 1]++;
    }
    row[0] = k;
    row[1] = 3 * k + 2;
    row[2] = gaps;
    // Percentages are of the non-gap rows and truncated, so they need not add up to 100.
    for (int e = 1; e <= k; e++) row[3 * e + 2] = n - gaps > 0 ? row[3 * e + 1] * 100 / (n - gaps) : 0;
  }
  // The row after the last column carries a marker and both sizes, so a reader can find the end of
  // the table.
  t[L][0] = ZV_COUNT_TRAILER;
  t[L][1] = n;
  t[L][2] = L;
  return t;
}

int **sub_aln2count_mat2(Alignment *A, int n, int *rows) {
  if (!A) return nullptr;
  // A row whose sequence carries a profile counts as the profile's rows;
  // any other row as itself and the further sequences it stands for.
  std::vector<char *> list;
  for (int r : selected_rows(A, n, rows)) {
    if (!is_row(A, r)) continue;
    Alignment *P = A->S && A->order ? seq2R_template_profile(A->S, A->order[r][0]) : nullptr;
    if (P) {
      for (int k = 0; k < P->nseq; k++) list.push_back(P->seq_al[k]);
      continue;
    }
    // The fifth order entry is the number of further sequences, so 2 makes the row count three
    // times.
    int m = A->order[r][4];
    for (int k = 0; k <= m; k++) list.push_back(A->seq_al[r]);
  }
  if (list.empty()) return nullptr;
  // Profile rows and plain rows are mixed in one list, and the first of them sets the number of
  // columns counted.
  return sub_aln2count_mat3(list.data(), (int)list.size());
}

int **aln2count_mat2(Alignment *A) { return A ? sub_aln2count_mat2(A, A->nseq, nullptr) : nullptr; }

char *sub_aln2cons_seq_mat(Alignment *A, int n, int *rows, const char *matrix) {
  if (!A) return nullptr;
  std::vector<int> sel;
  // Unlike in selected_rows, n 0 selects no rows here.
  for (int i = 0; i < n; i++) sel.push_back(rows ? rows[i] : i);
  int len = first_row_len(A, sel);
  int **M = read_matrice(matrix);
  long width = M ? read_array_size(M[0], sizeof(int)) : 0;
  // Each of these letters is scored against the whole column. Their order matters, since on equal
  // sums the earlier letter stays.
  const char *letters = "acdefghiklmnpqrstvwy";
  char *cons = new_text(len);
  // the rows read, with their lengths
  std::vector<const char *> text;
  std::vector<int> text_length;
  for (int r : sel)
    if (is_row(A, r)) {
      text.push_back(A->seq_al[r]);
      text_length.push_back(text_len(A->seq_al[r]));
    }
  for (int c = 0; c < len; c++) {
    // the column's residues by lower-cased byte; integer sums in any order
    int count[256] = {0};
    unsigned char seen[256];
    int n_seen = 0;
    bool any = false;
    for (size_t k = 0; k < text.size(); k++) {
      if (c >= text_length[k]) continue;
      char ch = text[k][c];
      if (is_gap(ch)) continue;
      any = true;
      const unsigned char u = (unsigned char)lower(ch);
      // Each distinct residue is noted once with its count, so scoring a letter costs one step per
      // distinct residue rather than one per row.
      if (!count[u]++) seen[n_seen++] = u;
    }
    int best = 0;
    char best_letter = '-';
    for (const char *l = letters; *l; l++) {
      int sum = 0;
      // The matrix is indexed by distance from 'A' in ASCII, so the lower-case letters used here
      // start at 32.
      int x = *l - 'A';
      for (int e = 0; M && e < n_seen; e++) {
        // Where char is signed, bytes above 127 give a negative index, which the test below
        // rejects.
        int y = (char)seen[e] - 'A';
        if (y >= 0 && y < width && x < width) sum += count[seen[e]] * M[x][y];
      }
      // The first letter is accepted whatever its sum, so that a column in which all sums are
      // negative still gets its best letter.
      if (l == letters || sum > best) {
        best = sum;
        best_letter = *l;
      }
    }
    cons[c] = any ? best_letter : '-';
  }
  if (M) free_int(M, -1);
  return cons;
}

char *aln2cons_seq_mat(Alignment *A, const char *matrix) {
  return A ? sub_aln2cons_seq_mat(A, A->nseq, nullptr, matrix) : nullptr;
}

char *sub_aln2cons_seq_mat2(Alignment *A, int n, char **names, const char *matrix) {
  if (!A) return nullptr;
  std::vector<int> rows;
  // A name that is not found should come back as a negative index, which is_row then skips.
  for (int i = 0; i < n; i++) rows.push_back(names ? name_is_in_list(names[i], A->name, A->nseq, 100) : -1);
  return sub_aln2cons_seq_mat(A, n, rows.data(), matrix);
}

// Names each column after its best filled group, using the group's first character. With groups
// "de" and "kr", a column D, E, K gives 'd'. Without groups each letter is a group of its own.
char *aln2cons_seq(Alignment *A, int n, int *rows, int n_groups, char **groups) {
  if (!A) return nullptr;
  std::vector<std::string> g;
  if (groups)
    for (int i = 0; i < n_groups; i++) g.emplace_back(groups[i] ? groups[i] : "");
  else
    for (char c = 'a'; c <= 'z'; c++) g.emplace_back(1, c);
  std::vector<int> sel = selected_rows(A, n, rows);
  int len = first_row_len(A, sel);
  char *cons = new_text(len);
  std::vector<int> count(g.size());
  for (int c = 0; c < len; c++) {
    std::fill(count.begin(), count.end(), 0);
    size_t leader = 0;
    for (int r : sel) {
      if (!is_row(A, r) || c >= text_len(A->seq_al[r])) continue;
      char ch = A->seq_al[r][c];
      if (is_gap(ch)) continue;
      ch = lower(ch);
      // Residues are lower-cased first, so the groups must be written in lower case. A residue
      // found in several groups counts for each.
      for (size_t k = 0; k < g.size(); k++) {
        if (g[k].find(ch) == std::string::npos) continue;
        // The strict comparison leaves a tie to the group that reached the count first, so row
        // order can decide.
        if (++count[k] > count[leader]) leader = k;
      }
    }
    cons[c] = g.empty() || g[leader].empty() ? '-' : g[leader][0];
  }
  return cons;
}

// The last two parameters are ignored; they give it the same parameter list as aln2cons_seq.
char *aln2cons_maj(Alignment *A, int n, int *rows, int, char **) {
  if (!A) return nullptr;
  std::vector<int> sel = selected_rows(A, n, rows);
  int len = first_row_len(A, sel);
  char *cons = new_text(len);
  for (int c = 0; c < len; c++) {
    int count[256] = {};
    int best = 0;
    char best_char = '-';
    for (int r : sel) {
      if (!is_row(A, r) || c >= text_len(A->seq_al[r])) continue;
      char ch = lower(A->seq_al[r][c]);
      if (is_gap(ch)) continue;
      // On a tie the first character to reach the count stays: A, G, G, A gives 'g', because g
      // reaches 2 before a does.
      if (++count[(unsigned char)ch] > best) {
        best = count[(unsigned char)ch];
        best_char = ch;
      }
    }
    cons[c] = best_char;
  }
  return cons;
}

// ---------------------------------------------------------------------------
// Running nucleotide consensus

namespace {

using Record = std::array<int, 5>;  // a, g, c, t, internal gaps

struct Dna_consensus_state {
  bool first_call = true;
  std::vector<Record> previous;  // one record per column of the last consensus
};

Dna_consensus_state &dna_state() {
  // One state for the whole process, created on first use and not destroyed at exit.
  static auto *s = new Dna_consensus_state();
  return *s;
}

int nucleotide_index(char c) {
  switch (lower(c)) {
    case 'a': return 0;
    case 'g': return 1;
    case 'c': return 2;
    case 't': return 3;
    default: return -1;
  }
}

void count_residue(Record &r, char c) {
  int k = nucleotide_index(c);
  if (k >= 0) {
    r[(size_t)k]++;
  } else {
    // Any other symbol adds one to all four bases, which raises the depth of the column without
    // changing their ranking.
    for (int i = 0; i < 4; i++) r[(size_t)i]++;
  }
}

}  // namespace

// Merges row 1 into a consensus carried as row 0. On the first call both rows are plain sequences;
// on later calls row 0 must be the consensus returned last, with gaps inserted at most, because
// its residues are matched by position to the saved records.
char *dna_aln2cons_seq(Alignment *A) {
  if (!A || A->nseq < 2) return nullptr;
  Dna_consensus_state &st = dna_state();
  int L = A->len_aln;
  std::string r0(A->seq_al[0]), r1(A->seq_al[1]);
  // Rows are brought to exactly L characters, so the loop can index both without length checks.
  r0.resize((size_t)L, '-');
  r1.resize((size_t)L, '-');
  // Internal gaps become '.', so that those left as '-' at the ends are not counted as evidence
  // against a base.
  mark_internal_gaps(&r0[0], '.');
  mark_internal_gaps(&r1[0], '.');

  std::vector<Record> records((size_t)L, Record{0, 0, 0, 0, 0});
  int run = 0, best_run = 0;
  size_t k = 0;
  for (int i = 0; i < L; i++) {
    char a = r0[(size_t)i], b = r1[(size_t)i];
    if (a != b) {
      best_run = std::max(best_run, run);
      run = 0;
    } else {
      run++;
    }
    Record &rec = records[(size_t)i];
    if (st.first_call) {
      if (!is_gap(a)) count_residue(rec, a);
    } else if (!is_gap(a)) {
      // The k-th residue of row 0 brings back the k-th saved record; gap columns in row 0 use up
      // none.
      if (k < st.previous.size()) rec = st.previous[k];
      k++;
    }
    // A gap newly opened in the consensus stands for all the sequences merged so far. Their number
    // is taken from the base counts of the column to the left, so the first column has to be
    // excluded.
    if (a == '.' && i != 0 && i != L - 1) {
      const Record &p = records[(size_t)i - 1];
      rec[4] += p[0] + p[1] + p[2] + p[3];
    }
    if (b == '.')
      rec[4]++;
    else if (b != '-')
      count_residue(rec, b);
  }
  best_run = std::max(best_run, run);

  // The profile of A is reused if it is large enough. The alphabet "agct-" follows the order of
  // Record, so count[4] receives the gaps.
  if (!A->P || A->P->max_len < L || A->P->alp_size < 5) {
    free_profile(A->P);
    A->P = declare_profile("agct-", L > 0 ? L : 1);
  }
  char *cons = new_text(L);
  const char *nucleotides = "agct";
  for (int i = 0; i < L; i++) {
    const Record &rec = records[(size_t)i];
    for (int j = 0; j < 5; j++) A->P->count[j][i] = rec[(size_t)j];
    // Gaps do not compete and ties go to the earlier of a, g, c, t, so each column yields a base.
    int best = 0;
    for (int j = 1; j < 4; j++)
      if (rec[(size_t)j] > rec[(size_t)best]) best = j;
    cons[i] = nucleotides[best];
  }
  fprintf(stderr, "[Best Overlap: %d Residues]", best_run);
  // As the consensus has no gaps, record i belongs to its character i, which is what the next call
  // relies on.
  st.previous = records;
  st.first_call = false;
  return cons;
}

// ---------------------------------------------------------------------------
// Conservation

char analyse_aln_column(Alignment *A, int column) {
  if (!A || column < 0 || column >= A->len_aln) return ' ';
  if (!A->S || !A->S->type || !A->S->type[0]) get_aln_type(A);
  // The groups are built on the first call and kept for the process, as this function runs once
  // per column.
  static int n_id = 0, n_col = 0, n_dot = 0;
  static char **id = make_group_aa(&n_id, "idmat");
  static char **col = make_group_aa(&n_col, "clustalw_col");
  static char **dot = make_group_aa(&n_dot, "clustalw_dot");
  std::vector<int> c_id((size_t)n_id), c_col((size_t)n_col), c_dot((size_t)n_dot);
  auto add = [](char **g, int n, std::vector<int> &c, char ch) {
    for (int k = 0; k < n; k++)
      if (strchr(g[k], ch)) c[(size_t)k]++;
  };
  for (int i = 0; i < A->nseq; i++) {
    char ch = lower(A->seq_al[i][column]);
    // One gap is enough to leave the column unmarked.
    if (is_gap(ch)) return ' ';
    add(id, n_id, c_id, ch);
    add(col, n_col, c_col, ch);
    add(dot, n_dot, c_dot, ch);
  }
  // True when a single group holds the residues of all rows; it is not enough for each row to
  // match some group.
  auto all = [&](const std::vector<int> &c) {
    for (int v : c)
      if (v == A->nseq) return true;
    return false;
  };
  // The strictest class is tested first, since an identical column can satisfy the wider groups
  // too. DNA and RNA stop after this test and get no ':' or '.'.
  if (all(c_id)) return '*';
  const char *type = A->S && A->S->type ? A->S->type : "";
  if (strcmp(type, "DNA") == 0 || strcmp(type, "RNA") == 0) return ' ';
  if (all(c_col)) return ':';
  if (all(c_dot)) return '.';
  return ' ';
}

// Mean Shannon entropy, in natural logarithms, of the columns whose gap fraction does not exceed
// the limit. Two A and two G in four rows give 0.69; a column of one residue gives 0.
double aln2entropy(Alignment *A, int *rows, int n, float max_gap_fraction) {
  if (!A || A->nseq == 0) return 0;
  std::vector<int> sel;
  if (rows) {
    if (n == 0) return 0;
    // Listed rows are used unchecked, so each must be a valid index.
    sel.assign(rows, rows + n);
  } else {
    for (int i = 0; i < A->nseq; i++) sel.push_back(i);
    n = A->nseq;
  }
  double sum = 0;
  int used = 0;
  for (int c = 0; c < A->len_aln; c++) {
    int gaps = 0;
    int count[26] = {};
    for (int r : sel) {
      char ch = A->seq_al[r][c];
      if (is_gap(ch)) {
        gaps++;
        continue;
      }
      char l = lower(ch);
      if (l >= 'a' && l <= 'z') count[l - 'a']++;
    }
    if ((float)gaps / (float)n > max_gap_fraction) continue;
    used++;
    for (int x : count)
      if (x) {
        // The divisor is the number of selected rows, gaps included, so the fractions of a gapped
        // column sum to less than 1.
        double p = (double)x / n;
        sum -= p * std::log(p);
      }
  }
  return sum / used;
}

void aln2conservation(Alignment *A, int threshold, const char *name) {
  if (!A || A->nseq == 0) {
    myexit(0);
    return;
  }
  int ref = 0;
  // Without a name, row 0 is the reference.
  if (name) {
    ref = name_is_in_list(name, A->name, A->nseq, 100);
    if (ref < 0) {
      HERE("%s is an unknown:sequence [FATAL]", name);
      myexit(1);
      return;
    }
  }
  int **sim = fast_aln2sim_mat(A, "idmat");
  int L = A->len_aln;
  std::vector<int> cons((size_t)L);
  std::vector<double> logsum((size_t)L, 0);
  double total = 0;
  int counted = 0;
  char *row = A->seq_al[ref];
  for (int i = 0; i < L; i++) {
    char e = (char)toupper((unsigned char)row[i]);
    int conserved = 0;
    for (int k = 0; k < A->nseq; k++) {
      char ch = (char)toupper((unsigned char)A->seq_al[k][i]);
      double factor;
      if (ch == e) {
        conserved++;
        // A match weighs in with the row's similarity to the reference, a mismatch with the
        // complement. For a row 90% similar these are log 0.9 and log 0.1, so a difference in a
        // close relative lowers the sum far more.
        factor = sim[ref][k] / 100.0;
      } else {
        factor = (100 - sim[ref][k]) / 100.0;
      }
      // A factor of 0 is left out, since its logarithm would be minus infinity.
      if (factor > 0) logsum[(size_t)i] += std::log(factor);
    }
    cons[(size_t)i] = conserved * 100 / A->nseq;
    // Columns where the reference has a gap get a value but stay out of the average.
    if (!is_gap(row[i])) {
      total += cons[(size_t)i];
      counted++;
    }
  }
  double average = counted ? total / counted : 0;
  // The case is written into the alignment's own row: upper from the threshold up, lower beneath
  // it.
  for (int i = 0; i < L; i++)
    row[i] = cons[(size_t)i] < threshold ? (char)tolower((unsigned char)row[i]) : (char)toupper((unsigned char)row[i]);
  fprintf(stdout, ">%s %s [i=%d]\n%s\n", A->name[ref], A->aln_comment[ref], ref, row);
  int pos = 0;
  for (int i = 0; i < L; i++) {
    fprintf(stdout, "# %c %4d", row[i], cons[(size_t)i]);
    if (!is_gap(row[i])) {
      pos++;
      // The natural logarithm of the ratio to the average: 80 against 40 prints 0.69. Zero values
      // print 0 instead of reaching the logarithm.
      double logodd = average > 0 && cons[(size_t)i] > 0 ? std::log(cons[(size_t)i] / average) : 0;
      fprintf(stdout, " LogOdd: %6.2f ", logodd);
      fprintf(stdout, " Pos: %5d E-Val: %9.2f", pos, logsum[(size_t)i] / A->nseq);
    }
    fprintf(stdout, "\n");
  }
  fprintf(stdout, "#average conservation: %.2f\n", average);
  fflush(stdout);
  free_int(sim, -1);
  myexit(0);
}

int *count_in_aln(Alignment *A, Alignment *B, int value, int n, char **sets, int *counts) {
  // A counts array passed in is added to, not cleared, so calls can accumulate.
  if (!counts) counts = static_cast<int *>(vcalloc((size_t)(n > 0 ? n : 1), sizeof(int)));
  if (!A) return counts;
  const bool scored = B && value != 10;
  std::unordered_map<std::string, int> first;  // exact name -> first row of B
  // emplace keeps the existing entry, so the first of several equal names in B is used.
  for (int j = 0; scored && j < B->nseq; j++) first.emplace(B->name[j], j);
  for (int i = 0; i < A->nseq; i++) {
    int brow = -1;
    if (scored) {
      auto it = first.find(A->name[i]);
      if (it == first.end()) continue;  // no score row for this row: nothing qualifies
      brow = it->second;
    }
    for (int c = 0; c < A->len_aln; c++) {
      int score = 11;
      if (scored) {
        char ch = c < text_len(B->seq_al[brow]) ? B->seq_al[brow][c] : '\0';
        // A digit in B scores as its value, '7' as 7; any other character scores as its byte
        // value.
        score = isdigit((unsigned char)ch) ? ch - '0' : (unsigned char)ch;
      }
      // A value of -1 accepts any score.
      if (score != value && value != -1) continue;
      char ch = A->seq_al[i][c];
      // The test of ch is needed because strchr would find a NUL at the end of each set. A symbol
      // that occurs in several sets counts in each.
      for (int s = 0; s < n; s++)
        if (ch && sets[s] && strchr(sets[s], ch)) counts[s]++;
    }
  }
  A->residue_case = 2;
  return counts;
}

// Entries that are zero or negative on both sides are ignored; all others must be equal. Columns
// (2, 0, 1) and (2, -1, 1) match, while two columns without a positive entry give 0.
int compare_pos_column(int **P, int i, int **Q, int j, int n) {
  bool any = false;
  for (int r = 0; r < n; r++) {
    if (P[r][i] <= 0 && Q[r][j] <= 0) continue;
    if (P[r][i] != Q[r][j]) return 0;
    any = true;
  }
  return any ? 1 : 0;
}

// Tries all weight vectors with values 0 to n-1 from depth on, printing one line for each. Started
// at depth 0 with 3 columns and n 2 it prints 8 lines, so the work grows as n to the power of the
// width. The array w must hold len_aln values and is overwritten.
void explore_weight_matrix(Alignment *A, Alignment *B, int n, int depth, int *w) {
  if (!A || !w) return;
  if (depth >= A->len_aln) {
    fprintf(stdout, "\n W:");
    for (int c = 0; c < A->len_aln; c++) fprintf(stdout, "%d", w[c]);
    fprintf(stdout, " %.4f", sar_aln2r(A, B, w, 0));
    return;
  }
  for (int v = 0; v < n; v++) {
    w[depth] = v;
    explore_weight_matrix(A, B, n, depth + 1, w);
  }
}
