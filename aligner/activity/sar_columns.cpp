// Column analyses and the simple predictor.
#include "activity/sar_columns.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include "alnutil/aln_similarity.h"
#include "alnfiles/template_fetch.h"
#include "alnutil/ktup_sar_sim.h"
#include "activity/sar_inputs.h"
#include "base/accuracy_stats.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/residues.h"

namespace {

// Places that count: the first n of the column, n the activity row's length.
int places(const char *activity, size_t column_len) { return (int)std::min(strlen(activity), column_len); }

// A place is a gap either as -1, which pair_seq2seq writes, or as a gap character's own code,
// which seq2iseq leaves in. Pair codes start at 256, so the range test keeps them from being cut
// down to a char and mistaken for a gap.
bool too_gapped_int(const std::vector<int> &col, int n, double threshold)
{
  int gaps = 0;
  for (int i = 0; i < n; i++) gaps += col[(size_t)i] == -1 || (col[(size_t)i] >= 0 && col[(size_t)i] < 256 && is_gap((char)col[(size_t)i]));
  return n > 0 && (double)gaps / n > threshold;
}

// The comparison is strict: with threshold 0 a single gap rejects the column, and 1 gap in 4
// places passes at 0.25. With no places at all nothing is rejected and no division takes place.
bool too_gapped(const char *col, int n, double threshold)
{
  int gaps = 0;
  for (int i = 0; i < n; i++) gaps += is_gap(col[i]);
  return n > 0 && (double)gaps / n > threshold;
}

// Character k comes from alignment row k, which is what lets a column be read side by side with a
// compound's activity row.
std::string column_string(Alignment *A, int c)
{
  std::string s;
  for (int i = 0; i < A->nseq; i++) s += A->seq_al[i][c];
  return s;
}

// One table serves all calls of the run. simple_sar_analyze_col hands out a reference to it, so a
// later call changes what an earlier caller still sees.
std::vector<std::vector<Sar_column_entry>> &table()
{
  static std::vector<std::vector<Sar_column_entry>> t;
  return t;
}

int count_active(const char *row)
{
  int n = 0;
  for (const char *p = row; *p; p++) n += *p == 'I';
  return n;
}

}  // namespace

// The unsigned cast keeps codes within 0..255, so no character can collide with the -1 gap mark.
// Null text gives an empty vector.
std::vector<int> seq2iseq(const char *text)
{
  std::vector<int> v;
  for (const char *p = text; p && *p; p++) v.push_back((unsigned char)*p);
  return v;
}

// Stops at the end of the shorter string. The second code is below 256, so each residue pair has
// its own number: 'A' with 'C' gives 256 * 65 + 67 = 16707.
std::vector<int> pair_seq2seq(const char *s, const char *t)
{
  std::vector<int> v;
  for (size_t i = 0; s[i] && t[i]; i++)
    v.push_back(is_gap(s[i]) || is_gap(t[i]) ? -1 : 256 * (unsigned char)s[i] + (unsigned char)t[i]);
  return v;
}

// Tries each distinct residue as the one that explains activity, and keeps the top score. For
// activity IIOO and column AACA, residue A is held by K = 3 rows, k = 2 of them active, out of N =
// 2 actives and n = 4 places.
double sar_vs_iseq1(const char *activity, const std::vector<int> &column, double threshold, int **, int *best)
{
  int n = places(activity, column.size());
  *best = '-';
  if (too_gapped_int(column, n, threshold)) return 0;
  int N = 0;
  for (int i = 0; i < n; i++) N += activity[i] == 'I';
  std::vector<int> seen;
  double top = 0;
  for (int i = 0; i < n; i++) {
    int v = column[(size_t)i];
    // Gaps can still turn up here when the threshold is above 0; they are never candidates. The
    // seen list makes each residue be scored once, at its first place.
    if (v == -1 || v == '-' || std::find(seen.begin(), seen.end(), v) != seen.end()) continue;
    seen.push_back(v);
    int k = 0, K = 0;
    for (int j = 0; j < n; j++)
      if (column[(size_t)j] == v) K++, k += activity[j] == 'I';
    double s = k ? evaluate_sar_score1(n, k, K, N) : 0;
    // Strictly greater, so on a tie the residue met first stays in best. When no residue scores
    // above 0, best remains '-'.
    if (s > top) top = s, *best = v;
  }
  return top;
}

// Works on ordered pairs of rows instead of single rows, so the cost is n * n for every letter
// that occurs. Case is ignored, and symbols outside a to z are never scored.
double sar_vs_seq2(const char *activity, const char *column, double threshold, int **sim, int *)
{
  int n = places(activity, strlen(column));
  if (too_gapped(column, n, threshold)) return 0;
  double top = 0;
  for (char L = 'a'; L <= 'z'; L++) {
    bool occurs = false;
    for (int i = 0; i < n && !occurs; i++) occurs = tolower((unsigned char)column[i]) == L;
    if (!occurs) continue;
    long N = 0, k = 0, K = 0, M2 = 0;
    for (int p = 0; p < n; p++)
      for (int q = 0; q < n; q++) {
        // Similarity is cut to whole tenths and split into two weights adding up to 10: 75 percent
        // gives H = 7 and W = 3.
        int H = sim[p][q] / 10, W = 10 - H;
        bool pl = tolower((unsigned char)column[p]) == L, pa = activity[p] == 'I';
        bool ql = tolower((unsigned char)column[q]) == L, qa = activity[q] == 'I';
        // The four flags become decimal digits: p holds the letter, p is active, q holds the
        // letter, q is active. So 1001 means p has the letter but is inactive, while q is active
        // without it. Combinations without a case of their own add nothing.
        int code = pl * 1000 + pa * 100 + ql * 10 + qa;
        switch (code) {
          case 0: N += 2 * W; break;
          case 11: N += 2 * H, k += H, K += H, M2 += H; break;
          case 1010: N += 2 * W, K += 2 * W; break;
          case 101: N += 2 * W, M2 += 2 * W; break;
          case 1111: N += 2 * W, k += 2 * W, K += 2 * W, M2 += 2 * W; break;
          case 1001:
          case 110: N += 2 * H, K += H, M2 += H; break;
          default: break;
        }
      }
    // Letters for which no active pair was counted are passed over and leave top as it is.
    if (k) top = std::max(top, evaluate_sar_score1((int)N, (int)k, (int)K, (int)M2));
  }
  return top;
}

namespace {

// Method 3 and, with strict, method 5.
double active_set_score(const char *activity, const char *column, double threshold, bool strict)
{
  int n = places(activity, strlen(column));
  if (too_gapped(column, n, threshold)) return 0;
  // S collects the residues of the active rows. It must be complete before the second loop, which
  // asks for every row whether its residue belongs to the set.
  std::set<char> S;
  int N = 0;
  for (int i = 0; i < n; i++)
    if (activity[i] == 'I') S.insert(column[i]), N++;
  if (!N) return 0;
  int K = 0;
  for (int i = 0; i < n; i++) {
    bool in = S.count(column[i]) > 0;
    K += in;
    // Method 5 gives up at the first inactive row that shares a residue with the actives. For
    // activity IIOO and column ACAD that is the third row.
    if (strict && in && activity[i] != 'I') return 0;
  }
  // Every active is in the set by construction, so N serves both as the hits and as the number of
  // actives. With IIOO and ACAD, K is 3: two actives plus the inactive A.
  return evaluate_sar_score1(n, N, K, N);
}

}  // namespace

double sar_vs_seq3(const char *activity, const char *column, double threshold, int **, int *)
{
  return active_set_score(activity, column, threshold, false);
}

double sar_vs_seq5(const char *activity, const char *column, double threshold, int **, int *)
{
  return active_set_score(activity, column, threshold, true);
}

// Looks for one residue common to all actives and rates it by how many inactives lack it. For
// activity IIOOO and column AAACD, A is in both actives and one of three inactives: 100 * 2 / 3 =
// 66 in integer division.
double sar_vs_iseq4(const char *activity, const std::vector<int> &column, double threshold, int **, int *)
{
  int n = places(activity, column.size());
  if (too_gapped_int(column, n, threshold)) return 0;
  std::map<int, int> on, off;
  int actives = 0, inactives = 0;
  for (int i = 0; i < n; i++) {
    if (activity[i] == 'I') on[column[(size_t)i]]++, actives++;
    else off[column[(size_t)i]]++, inactives++;
  }
  // The return also keeps the division below from having a zero divisor.
  if (!inactives) return 0;  // nothing to separate from
  for (int i = 0; i < n; i++) {
    int v = column[(size_t)i];
    if (on[v] == actives) return 100 * (inactives - off[v]) / inactives;
  }
  return 0;
}

const std::vector<std::vector<Sar_column_entry>> &simple_sar_analyze_col(Alignment *A, Alignment *M,
                                                                          const char *parameters)
{
  int method = sar_param_int(parameters, "_METHOD_", 3);
  auto &t = table();
  // The table only grows. After a larger earlier input it has rows and columns beyond M->nseq and
  // A->len_aln, so readers must limit themselves to the current sizes.
  if ((int)t.size() < M->nseq) t.resize((size_t)M->nseq);
  for (auto &row : t)
    if ((int)row.size() < A->len_aln) row.resize((size_t)A->len_aln, Sar_column_entry{0, '-', 0, 0});
  int **sim = method == 2 ? aln2sim_mat(A, "idmat") : nullptr;
  // Columns are built once up front, because every compound reads all of them again.
  std::vector<std::string> columns;
  for (int j = 0; j < A->len_aln; j++) columns.push_back(column_string(A, j));
  for (int i = 0; i < M->nseq; i++) {
    const char *act = M->seq_al[i];
    // Both variables outlive the column loop: only method 1 writes best, so with the other methods
    // the stored residue stays '-'.
    double score = 0;
    int best = '-';
    for (int j = 0; j < A->len_aln; j++) {
      const char *col = columns[(size_t)j].c_str();
      switch (method) {
        case 1: score = sar_vs_iseq1(act, seq2iseq(col), 0, sim, &best); break;
        case 2: score = sar_vs_seq2(act, col, 0, sim, &best); break;
        case 3: score = sar_vs_seq3(act, col, 0, sim, &best); break;
        case 4: score = sar_vs_iseq4(act, seq2iseq(col), 0, sim, &best); break;
        case 5: score = sar_vs_seq5(act, col, 0, sim, &best); break;
        default: break;  // the previous column's score again
      }
      Sar_column_entry &e = t[(size_t)i][(size_t)j];
      // Raw adds to what earlier calls left, cut to an integer each time: a score of 3.47 on a
      // fresh entry gives 34.
      e.raw = (int)(e.raw + 10 * score);
      e.residue = best;
      // The column number travels with the entry, since callers sort copies of these rows and lose
      // the position.
      e.column = j;
    }
    // The z-scores need the totals over the whole row, so they come in a second pass after all raw
    // values are set. Squares are summed as doubles because an int product could overflow.
    double sum = 0, sum2 = 0;
    for (int j = 0; j < A->len_aln; j++) sum += t[(size_t)i][(size_t)j].raw, sum2 += (double)t[(size_t)i][(size_t)j].raw * t[(size_t)i][(size_t)j].raw;
    for (int j = 0; j < A->len_aln; j++) {
      Sar_column_entry &e = t[(size_t)i][(size_t)j];
      e.z = (int)(10 * return_z_score(e.raw, sum, sum2, A->len_aln));
    }
  }
  if (sim) free_int(sim, -1);
  return t;
}

// For each compound, takes the column with the highest z-score and counts actives and inactives
// per residue there. Rows of A past the activity length are the targets: each is reported with the
// counts of the residue it holds in that column.
void simple_sar_predict(Alignment *A, Alignment *M, const char *parameters)
{
  const auto &t = simple_sar_analyze_col(A, M, parameters);
  int L = M->nseq ? (int)strlen(M->seq_al[0]) : 0;
  struct Pick {
    int column, z, raw;
  };
  std::vector<Pick> picks;
  std::vector<std::map<char, std::pair<int, int>>> counts;
  for (int i = 0; i < M->nseq; i++) {
    // Only the first len_aln entries are copied, as the shared table may be wider than this
    // alignment.
    std::vector<Sar_column_entry> row(t[(size_t)i].begin(), t[(size_t)i].begin() + A->len_aln);
    // Ascending and stable, so back() is the best column, and among equal z-scores the rightmost
    // one.
    std::stable_sort(row.begin(), row.end(), [](const Sar_column_entry &a, const Sar_column_entry &b) { return a.z < b.z; });
    Pick p = row.empty() ? Pick{0, 0, 0} : Pick{row.back().column, row.back().z, row.back().raw};
    picks.push_back(p);
    std::map<char, std::pair<int, int>> c;
    const char *act = M->seq_al[i];
    for (int r = 0; r < L && r < A->nseq && act[r]; r++) {
      char res = A->seq_al[r][p.column];
      if (act[r] == 'I') c[res].first++;
      else if (act[r] == 'O') c[res].second++;
    }
    counts.push_back(c);
  }
  for (int tr = L; tr < A->nseq; tr++)
    for (int j = 0; j < M->nseq; j++) {
      const Pick &p = picks[(size_t)j];
      char res = A->len_aln ? A->seq_al[tr][p.column] : '-';
      auto it = counts[(size_t)j].find(res);
      int on = 0, off = 0;
      // Counts are shown only for residues that at least one active holds; one seen in inactives
      // alone prints as 0 and 0.
      if (it != counts[(size_t)j].end() && it->second.first > 0) on = it->second.first, off = it->second.second;
      fprintf(stdout, ">%-25s %-25s Pos %3d ZScore %3d Rscore %3d Activity +: %d -: %d ", A->name[tr], M->name[j],
              p.column, p.z, p.raw, on, off);
      // One star per supporting active, given only when no inactive shares the residue.
      if (off == 0 && on > 0) fprintf(stdout, "%s", std::string((size_t)on, '*').c_str());
      fprintf(stdout, "\n");
      for (int r = 0; r < A->nseq && A->len_aln; r++) fputc(A->seq_al[r][p.column], stdout);
      fprintf(stdout, " %s\n", M->name[j]);
      std::string act = M->seq_al[j];
      fprintf(stdout, "%s", act.substr(0, (size_t)std::max(0, A->nseq - 1)).c_str());
      fprintf(stdout, "  %s\n", M->name[j]);
      fprintf(stdout, "\n");
    }
}

void display_simple_sar_analyze_col(Alignment *A, Alignment *M, const char *parameters)
{
  int tm = sar_param_int(parameters, "_TM_", 0);
  const auto &t = simple_sar_analyze_col(A, M, parameters);
  int len = A->len_aln;
  // Each position starts at 'A' and moves one letter on for every compound that marks it, so a
  // column marked by three compounds shows 'D'.
  std::string consensus((size_t)len, 'A');
  struct Item {
    int compound;
    Sar_column_entry e;
  };
  std::vector<Item> items;
  for (int i = 0; i < M->nseq; i++)
    for (int j = 0; j < len; j++) items.push_back({i, t[(size_t)i][(size_t)j]});
  // Ascending raw score puts the strongest compound and column pairs at the end of the report.
  std::stable_sort(items.begin(), items.end(), [](const Item &a, const Item &b) { return a.e.raw < b.e.raw; });
  std::vector<int> count((size_t)len, 0), sum((size_t)len, 0);
  std::vector<std::vector<int>> mark((size_t)len, std::vector<int>((size_t)M->nseq, 0));
  for (const Item &it : items) {
    int c = it.e.column;
    const char *act = M->seq_al[it.compound];
    std::string label = tm ? alnpos2hmmtop_pred(A, nullptr, c, 30) : "x";
    std::string col = column_string(A, c);
    std::set<char> on, off;
    for (size_t r = 0; r < col.size() && r < strlen(act); r++) {
      if (act[r] == 'I') on.insert(col[r]);
      else if (act[r] == 'O') off.insert(col[r]);
    }
    // Number of distinct residues found in both active and inactive rows; 0 means the column
    // separates the two groups completely.
    int both = 0;
    for (char x : std::set<char>(col.begin(), col.end())) both += on.count(x) && off.count(x);
    fprintf(stdout, "SEQ %5d %5d %5d %s %s", c + 1, it.e.raw, it.e.z, label.c_str(), col.c_str());
    fprintf(stdout, " %20s %d |\nCOM %5d %5d %5d %s %s %20s %d |\n\n", M->name[it.compound], both, c + 1, it.e.raw,
            it.e.z, label.c_str(), act, M->name[it.compound], both);
    // z holds ten times the z-score cut to an integer, so passing takes a z-score of at least 2.1.
    if (it.e.z > 20) {
      consensus[(size_t)c]++;
      count[(size_t)c]++;
      sum[(size_t)c] += it.e.raw;
      mark[(size_t)c][(size_t)it.compound] = 1;
    }
  }
  std::vector<int> order((size_t)len);
  for (int c = 0; c < len; c++) order[(size_t)c] = c;
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return count[(size_t)a] < count[(size_t)b]; });
  for (int c : order) {
    if (!count[(size_t)c]) continue;
    fprintf(stdout, "\nPOS %4d %4d %4d %c ", c + 1, count[(size_t)c], sum[(size_t)c], consensus[(size_t)c]);
    for (int m : mark[(size_t)c]) fprintf(stdout, "%d", m);
    if (tm) fprintf(stdout, " %s", alnpos2hmmtop_pred(A, nullptr, c, 29));
  }
  for (int i = 0; i < A->nseq; i++) fprintf(stdout, "\n#MSA >%s\n#MSA %s", A->name[i], A->seq_al[i]);
  fprintf(stdout, "\n#MSA >cons\n#MSA %s", consensus.c_str());
}

std::vector<Sar_pair_entry> simple_sar_analyze_pair_col(Alignment *A, Alignment *M)
{
  std::vector<std::string> cols;
  for (int j = 0; j < A->len_aln; j++) cols.push_back(column_string(A, j));
  std::vector<Sar_pair_entry> list;
  for (int c = 0; c < M->nseq; c++) {
    std::vector<Sar_pair_entry> pairs;
    // Each unordered pair is visited once, p before q. The work grows with the square of the
    // length: 1,000 columns give 499,500 pairs per compound.
    for (int p = 0; p < A->len_aln; p++)
      for (int q = p + 1; q < A->len_aln; q++) {
        int best;
        std::vector<int> s = pair_seq2seq(cols[(size_t)p].c_str(), cols[(size_t)q].c_str());
        pairs.push_back({c, p, q, (int)sar_vs_iseq1(M->seq_al[c], s, 0, nullptr, &best)});
      }
    std::stable_sort(pairs.begin(), pairs.end(), [](auto &a, auto &b) { return a.score < b.score; });
    size_t first = pairs.size() > 10 ? pairs.size() - 10 : 0;  // fewer than ten pairs: all of them
    list.insert(list.end(), pairs.begin() + (long)first, pairs.end());
  }
  std::stable_sort(list.begin(), list.end(), [](auto &a, auto &b) { return a.score < b.score; });
  // Added after the sort on purpose: with its score of 0 the end mark would otherwise move ahead
  // of the real entries and stop readers early.
  list.push_back({-1, 0, 0, 0});
  return list;
}

void display_simple_sar_analyze_pair_col(Alignment *A, Alignment *M, const char *parameters)
{
  sar_param_int(parameters, "_TM_", 0);
  std::vector<Sar_pair_entry> list = simple_sar_analyze_pair_col(A, M);
  for (const Sar_pair_entry &e : list) {
    if (e.compound < 0) break;
    if (e.score <= 0) continue;
    const char *act = M->seq_al[e.compound], *name = M->name[e.compound];
    int n = count_active(act);
    fprintf(stdout, "COMP S: %3d %3d %s %20s %2d #\n", e.score, 0, act, name, n);
    // Column numbers are printed from 0 here, whereas display_simple_sar_analyze_col prints them
    // from 1.
    fprintf(stdout, "SEQ1 S: %3d %3d %s %20s %2d #\n", e.score, e.p, column_string(A, e.p).c_str(), name, n);
    fprintf(stdout, "SEQ2 S: %3d %3d %s %20s %2d #\n\n", e.score, e.q, column_string(A, e.q).c_str(), name, n);
  }
}
