// Random alignments and resampling.
#include "alnutil/aln_random.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "alnutil/aln_convert.h"
#include "alnutil/aln_ungap.h"
#include "alphabet/matrices.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/debug_env.h"
#include "base/errors.h"
#include "base/memory.h"
#include "base/program_info.h"
#include "base/residues.h"
#include "records/sequence.h"
#include "base/sorting.h"
#include "system/file_access.h"
#include "system/file_utils.h"

namespace {

// The indices 0..n-1 in the order of random keys below bound (ascending,
// the sort's order among equal keys).
std::vector<int> random_permutation(int n, long bound)
{
  // Each index is paired with a random key, the pairs are sorted on the key, and the indices are
  // read back. Keys 70, 5, 40 for n = 3 give the order 1, 2, 0.
  std::vector<int> out;
  if (n <= 0) return out;
  // A bound of 0 would make the modulo below undefined.
  if (bound < 1) bound = 1;
  int **V = declare_int(n, 2);
  for (int i = 0; i < n; i++) {
    V[i][0] = (int)(rand() % bound);
    V[i][1] = i;
  }
  sort_int(V, 2, 0, 0, n - 1);
  for (int i = 0; i < n; i++) out.push_back(V[i][1]);
  free_int(V, -1);
  return out;
}

// Rows widened to hold len columns.
void widen(Alignment *A, int len)
{
  // declared_len counts the terminator too, hence len + 1.
  if (len + 1 > A->declared_len) realloc_aln2(A, A->max_n_seq, len + 1);
}

// Column c of A becomes column source[c] of the copy B, for the first n.
void take_columns(Alignment *A, const std::vector<int> &source)
{
  // Reading from a copy is needed because a source column may already be overwritten: source {2,
  // 0, 1} turns "abc" into "cab", and position 1 needs the old column 0. Each index must be a
  // column of the old alignment, but the list may be longer than the old width.
  Alignment *B = copy_aln(A, nullptr);
  widen(A, (int)source.size());
  for (int i = 0; i < A->nseq; i++) {
    for (size_t c = 0; c < source.size(); c++) A->seq_al[i][c] = B->seq_al[i][source[c]];
    A->seq_al[i][source.size()] = '\0';
  }
  A->len_aln = (int)source.size();
  free_aln(B);
}

}  // namespace

char **name2random_subset(char **names, int n, int k)
{
  vsrand(0);
  if (k > n) k = n;
  if (k < 0) k = 0;
  // With keys spread over 10000 values per name, equal keys are rare.
  std::vector<int> p = random_permutation(n, (long)n * 10000);
  // For k = 0 one string is still allocated, so the caller has a list to free.
  char **out = declare_char(k > 0 ? k : 1, 101);
  for (int i = 0; i < k; i++) {
    // strncpy writes no terminator when a name has 100 characters or more, so the next line sets
    // it.
    strncpy(out[i], names[p[(size_t)i]], 100);
    out[i][100] = '\0';
  }
  return out;
}

Alignment *aln2random_order(Alignment *A)
{
  if (!A || A->nseq == 0) return A;
  // The whole list is drawn, so every row is kept and only the order changes.
  char **names = name2random_subset(A->name, A->nseq, A->nseq);
  reorder_aln(A, names, A->nseq);
  free_char(names, -1);
  return A;
}

Alignment *aln2scramble_seq(Alignment *A)
{
  vsrand(0);
  if (!A || A->nseq == 0) return A;
  std::vector<int> p = random_permutation(A->nseq, (long)A->nseq * 100);
  // The copy keeps every old string readable while rows are overwritten. With p = {1, 0} the first
  // name receives the second row's string and the reverse.
  Alignment *B = copy_aln(A, nullptr);
  for (int j = 0; j < A->nseq; j++) strcpy(A->seq_al[j], B->seq_al[p[(size_t)j]]);
  free_aln(B);
  // This second permutation moves names and strings together, so the pairing just made is kept.
  return aln2random_order(A);
}

Alignment *aln2random_aln(Alignment *A, const char *mode)
{
  vsrand(0);
  if (!A) return A;
  if (!mode) mode = "SCR";
  if (!strcmp(mode, "NO")) return A;
  // The letters are looked up one by one, so the steps run in the order S, C, R however the mode
  // spells them.
  if (strchr(mode, 'S')) aln2scramble_seq(A);
  if (strchr(mode, 'C')) {
    for (int c = 0; c < A->len_aln; c++) {
      // Only rows holding a residue take part, which keeps gaps in place. For the column "A-CG"
      // the rows are 0, 2, 3, and p = {2, 0, 1} gives "G-AC".
      std::vector<int> rows;
      for (int i = 0; i < A->nseq; i++)
        if (!is_gap(A->seq_al[i][c])) rows.push_back(i);
      std::vector<int> p = random_permutation((int)rows.size(), (long)A->nseq * 1000);
      std::vector<char> res;
      for (int r : rows) res.push_back(A->seq_al[r][c]);
      for (size_t k = 0; k < rows.size(); k++) A->seq_al[rows[k]][c] = res[(size_t)p[k]];
    }
  }
  if (strchr(mode, 'R')) {
    std::vector<std::pair<int, int>> cells;
    for (int c = 0; c < A->len_aln; c++)
      for (int i = 0; i < A->nseq; i++)
        if (!is_gap(A->seq_al[i][c])) cells.emplace_back(i, c);
    std::vector<int> p = random_permutation((int)cells.size(), (long)A->nseq * A->len_aln);
    // The residues are taken out before any cell is written, so none is lost or read after being
    // replaced.
    std::vector<char> res;
    for (const auto &x : cells) res.push_back(A->seq_al[x.first][x.second]);
    for (size_t k = 0; k < cells.size(); k++) A->seq_al[cells[k].first][cells[k].second] = res[(size_t)p[k]];
  }
  return A;
}

Alignment *aln2bootstrap(Alignment *A, int n)
{
  vsrand(0);
  if (!A || A->len_aln <= 0) return A;
  if (n <= 0) n = A->len_aln;
  std::vector<int> source((size_t)n);
  // Columns are drawn independently, so one may appear several times and another not at all. n may
  // exceed the old width, since take_columns widens the rows.
  for (int c = 0; c < n; c++) source[(size_t)c] = rand() % A->len_aln;
  take_columns(A, source);
  return A;
}

Alignment *aln2sample(Alignment *A, int n)
{
  vsrand(0);
  if (!A || A->len_aln <= 0) return A;
  std::vector<int> p = random_permutation(A->len_aln, (long)A->len_aln * 1000);
  // The head of a full permutation is a sample without repeats.
  if (n > 0 && n < A->len_aln) p.resize((size_t)n);
  take_columns(A, p);
  return A;
}

FILE *aln2replicate(Alignment *A, FILE *out)
{
  if (!A || !out) return out;
  double W = A->len_aln;
  if (A->col_weight) {
    W = 0;
    for (int c = 0; c < A->len_aln; c++) W += A->col_weight[c];
  }
  std::vector<int> source;
  // The columns are drawn once, before the rows are written, so all rows share them and stay
  // aligned. A total below 1 makes w 0, and column 0 is then used throughout instead of taking a
  // modulo by zero.
  const long w = (long)W;
  for (int c = 0; c < A->len_aln; c++)
    source.push_back(w > 0 ? (int)((double)(rand() % w) * A->len_aln / W) : 0);
  for (int i = 0; i < A->nseq; i++) {
    fprintf(out, ">%s\n", A->name[i]);
    for (int s : source) fputc(A->seq_al[i][s], out);
    fputc('\n', out);
  }
  return out;
}

void aln2N_replicate(Alignment *A, const char *count, const char *prefix)
{
  // Text that is not a number gives 0, and then no file is written.
  const int n = count ? atoi(count) : 100;
  if (!prefix) prefix = "replicate";
  std::vector<std::string> names;
  for (int i = 1; i <= n; i++) names.push_back(std::string(prefix) + "." + std::to_string(i) + ".rep");
  // no replicate is written when one would replace an input
  for (const std::string &name : names) refuse_output_over_run_input("+aln2replicate", name.c_str());
  // Nothing reseeds inside the loop, so each replicate continues the same random stream and gets
  // its own draw.
  for (int i = 1; i <= n; i++) {
    const char *name = names[(size_t)i - 1].c_str();
    FILE *fp = vfopen(name, "w");
    aln2replicate(A, fp);
    vfclose(fp);
    fprintf(stdout, ">%s Alignment Replicate #%d\n", name, i);
  }
  myexit(0);
  // This keeps the promise of [[noreturn]] even if myexit comes back.
  exit(0);
}

Alignment *add_random_sequence2aln(Alignment *A, const char *alphabet)
{
  vsrand(0);
  if (!A || !alphabet || !alphabet[0]) return A;
  const int k = (int)strlen(alphabet);
  // The row pointer is taken after this call because growing the alignment may move its rows.
  realloc_aln2(A, A->nseq + 1, A->len_aln + 1);
  char *row = A->seq_al[A->nseq];
  for (int c = 0; c < A->len_aln; c++) row[c] = alphabet[rand() % k];
  row[A->len_aln] = '\0';
  // A name already stored in this slot is kept.
  if (!A->name[A->nseq][0]) {
    for (int c = 0; c < 10; c++) A->name[A->nseq][c] = alphabet[rand() % k];
    A->name[A->nseq][10] = '\0';
  }
  A->len[A->nseq] = A->len_aln;
  A->nseq++;
  return A;
}

Alignment *make_random_aln(Alignment *A, int n, int len, const char *alphabet)
{
  vsrand(0);
  if (n < 0) n = 0;
  if (len < 0) len = 0;
  A = realloc_aln2(A, n, len + 1);
  // add_random_sequence2aln appends at nseq and fills len_aln columns, so both must be set before
  // the loop. An empty alphabet adds nothing and leaves 0 rows.
  A->nseq = 0;
  A->len_aln = len;
  for (int i = 0; i < n; i++) add_random_sequence2aln(A, alphabet);
  return A;
}

Alignment *probabilistic_rm_aa(Alignment *A, int pos, int half_width)
{
  vsrand(0);
  if (!A) return A;
  const int w = abs(half_width);
  if (pos == 0) {
    // The drawn centre lies in w .. len_aln - 2w - 1, so the window fits: for 100 columns and w =
    // 10 it is 10 to 79. When the span is not positive, pos is w.
    const int span = A->len_aln - 3 * w;
    pos = w + (span > 0 ? rand() % span : 0);
  }
  for (int i = 0; i < A->nseq; i++) {
    int d = w, e = w;
    // Each side gets its own width from 0 to w - 1, drawn anew for every row.
    if (half_width < 0) {
      d = w > 0 ? rand() % w : 0;
      e = w > 0 ? rand() % w : 0;
    }
    // The window is [pos - d, pos + e[. A row it does not fit is left uncut, with a warning.
    if (pos - d < 0 || pos + e > A->len_aln) {
      add_warning(stderr, "\nWarning: probabilistic_rm_aa, pos out of range [%s]\n", PROGRAM);
      continue;
    }
    for (int c = pos - d; c < pos + e; c++) A->seq_al[i][c] = '*';
    // With e = 0 the window ends before pos, which may then equal len_aln, hence the test.
    if (pos < A->len_aln) A->seq_al[i][pos] = '~';
  }
  ungap_aln_n(A, 100);
  // The old set is freed only after the new one is built, because A still points to it during
  // aln2seq_main.
  Sequence *old = A->S;
  A->S = aln2seq_main(A, 1);
  free_sequence(old, -1);
  return A;
}

Alignment *aln2jacknife(Alignment *A, int n_rows, int n_cols)
{
  if (!A) return A;
  if (n_rows > 0 && n_rows < A->nseq) {
    char **names = name2random_subset(A->name, A->nseq, n_rows);
    reorder_aln(A, names, n_rows);
    free_char(names, -1);
  }
  if (n_cols > 0 && n_cols < A->len_aln) {
    // The columns are drawn after the rows, from rand() as it stands, so the column choice alone
    // does not seed.
    std::vector<int> p = random_permutation(A->len_aln, (long)A->len_aln * 1000);
    p.resize((size_t)n_cols);
    take_columns(A, p);
  }
  return A;
}

Alignment *aln_gap2random_aa(Alignment *A)
{
  if (!A || !A->S || !A->S->type) return A;
  const char *alphabet = nullptr;
  // The type must match exactly, including case.
  if (strcmp(A->S->type, "PROTEIN") == 0) alphabet = "acdefghiklmnpqrstvwy";
  else if (strcmp(A->S->type, "DNA") == 0 || strcmp(A->S->type, "RNA") == 0) alphabet = "agct";
  if (!alphabet) return A;
  const int n = (int)strlen(alphabet);
  for (int i = 0; i < A->nseq; i++)
    for (char *c = A->seq_al[i]; *c; c++)
      if (is_gap(*c)) *c = alphabet[rand() % n];
  return A;
}

namespace {

// Matrix-based letter scores of a column in percent (v: 26 letter values
// by letter - 'a'), from pam250mt loaded once for the process.
std::vector<double> matrix_letter_p(const std::vector<double> &v)
{
  // The matrix stays loaded and is shared by later calls, so it must only be read.
  static int **M = read_matrice("pam250mt");
  std::vector<double> p(26, 0.0);
  for (int i = 0; i < 26; i++) {
    if (!is_aa((char)('a' + i)) || v[(size_t)i] == 0) continue;
    for (int k = 0; k < 26; k++) {
      if (!is_aa((char)('a' + k))) continue;
      // A column letter lifts only the letters it scores above 0 with: a share of 50 and a matrix
      // score of 2 give c = 100 and add 600, while a score of 0 adds nothing.
      const double c = M[i][k] * v[(size_t)i];
      if (c > 0) p[(size_t)k] += 10 * v[(size_t)i] + c;
    }
  }
  // The lowest score is moved to 0 and the rest scaled to add up to 100. A column without residues
  // stays all 0.
  const double low = *std::min_element(p.begin(), p.end());
  double sum = 0;
  for (double &x : p) sum += (x -= low);
  for (int k = 0; k < 26; k++)
    if (is_aa((char)('a' + k)) && sum > 0) p[(size_t)k] = (float)(p[(size_t)k] * 100 / sum);
  return p;
}

}  // namespace

char *aln2random_seq(Alignment *A, int pn, int pr, int pd, int gap_cost)
{
  vsrand(0);
  const int L = A ? A->len_aln : 0;
  // The buffer is zeroed, so the string is already terminated, and a null alignment gives an empty
  // string.
  char *out = static_cast<char *>(vcalloc((size_t)L + 1, 1));
  std::vector<std::vector<int>> value((size_t)L, std::vector<int>(26, 0));
  std::vector<int> gaps((size_t)L, 0), residues((size_t)L, 0), best((size_t)L, 0);
  for (int c = 0; c < L; c++) {
    std::vector<double> v(26, 0.0);
    int g = 0, n = 0, distinct = 0;
    for (int i = 0; i < A->nseq; i++) {
      const char x = A->seq_al[i][c];
      if (is_gap(x)) g++;
      else if (isalpha((unsigned char)x)) v[(size_t)(tolower((unsigned char)x) - 'a')]++, n++;
    }
    // Distinct letters are counted, with the gap as one more kind.
    for (double x : v) distinct += x > 0;
    distinct += g > 0;
    for (double &x : v) x = n ? x * 100 / n : 0;
    gaps[(size_t)c] = A->nseq ? g * 100 / A->nseq : 0;
    residues[(size_t)c] = n;
    const std::vector<double> p = matrix_letter_p(v);
    const double s = distinct > 0 ? distinct : 1;
    // u is what remains for the observed profile. With two kinds, pn = 20 and pr = pd = 10, u is
    // 70, and a letter with v = 50 and p = 10 gets 35 + 1 + 0.48 + 1, stored as 37. In a column of
    // one kind pn has no effect.
    const double u = 100 - (pn * (1 - 1 / s) + pr + pd);
    for (int k = 0; k < 26; k++) {
      double x = v[(size_t)k];
      if (is_aa((char)('a' + k))) x = x * u / 100 + (1 - 1 / s) * p[(size_t)k] * pn / 100 + pr / 21.0 + pd / 100.0 * p[(size_t)k];
      value[(size_t)c][(size_t)k] = (int)x;
      best[(size_t)c] = std::max(best[(size_t)c], value[(size_t)c][(size_t)k]);
    }
    int total = 0;
    // Shares adding up to more than 100 can make values negative; they count as 0 here and in the
    // draw, which must agree.
    for (int x : value[(size_t)c]) total += std::max(x, 0);
    if (n == 0 || total <= 0) {
      out[c] = '-';
      continue;
    }
    // The draw walks through the values until it falls inside one: with 30, 0, 70 a draw of 45
    // leaves 15 after 'a', passes 'b' and stops at 'c'.
    int draw = rand() % total, k = 0;
    for (; k < 25 && draw >= std::max(value[(size_t)c][(size_t)k], 0); k++) draw -= std::max(value[(size_t)c][(size_t)k], 0);
    out[c] = (char)('a' + k);
  }
  if (gap_cost >= 0 && L > 0) {
    // two states along the columns: 0 gap, 1 residue
    std::vector<std::vector<int>> score((size_t)L, std::vector<int>(2, 0)), from((size_t)L, std::vector<int>(2, 0));
    for (int c = 0; c < L; c++) {
      // Both states are scored around 50 percent. With one gap in 4 rows and a best value of 60,
      // the gap state gets 25 - 50 = -25 and the residue state 60 * 3 / 4 - 50 = -5.
      const int own[2] = {gaps[(size_t)c] - 50, best[(size_t)c] * residues[(size_t)c] / std::max(A->nseq, 1) - 50};
      for (int t = 0; t < 2; t++) {
        if (c == 0) {
          score[0][(size_t)t] = own[t];
          continue;
        }
        const int stay = score[(size_t)c - 1][(size_t)t], move = score[(size_t)c - 1][(size_t)(1 - t)] - gap_cost;
        // the gap state wins equal scores along the way
        const bool take_gap_side = t == 1 ? move >= stay : stay >= move;
        const int prev = take_gap_side ? 0 : 1;
        from[(size_t)c][(size_t)t] = prev;
        score[(size_t)c][(size_t)t] = (prev == t ? stay : move) + own[t];
      }
    }
    // Here, unlike along the way, equal scores go to the residue state.
    int t = score[(size_t)L - 1][1] >= score[(size_t)L - 1][0] ? 1 : 0;
    // Walking back, t is the state of column c and from gives that of column c - 1. Residue
    // columns keep the letter drawn above.
    for (int c = L - 1; c >= 0; c--) {
      if (t == 0) out[c] = '-';
      t = from[(size_t)c][(size_t)t];
    }
  }
  return out;
}
