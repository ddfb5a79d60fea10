// Activity motif search.
#include "alnfiles/motif_search.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "alnutil/residue_groups.h"
#include "alnutil/sar_correlation.h"
#include "formats/aln_writers.h"
#include "base/accuracy_stats.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "base/memory.h"
#include "base/program_info.h"
#include "base/residues.h"
#include "system/string_cuts.h"
#include "base/strings.h"

namespace {

// Picks alignment columns greedily by their correlation with the activity rows, then prints a
// motif for each compound. The choice travels as an array of 0/1 flags, one per column of A, which
// the correlation, the delta score and sar_aln2motif all read. The delta function sits in this
// file-wide pointer, so connect_sar_delta has to run before a search starts; a null pointer ends
// the run with status 1.
Sar_delta_fn sar_delta = nullptr;

// An alignment of the given rows (name, residues).
Alignment *group_aln(const std::vector<std::pair<std::string, std::string>> &rows, int width)
{
  // Declares at least one row even for an empty list; nseq is set to the true count afterwards.
  // Residue strings must not be longer than width.
  Alignment *G = declare_aln2((int)rows.size() > 0 ? (int)rows.size() : 1, width + 1);
  for (size_t i = 0; i < rows.size(); i++) {
    snprintf(G->name[i], 100, "%s", rows[i].first.c_str());
    strcpy(G->seq_al[i], rows[i].second.c_str());
    G->len[i] = width;
    G->order[i][0] = (int)i;
  }
  G->nseq = (int)rows.size();
  G->len_aln = width;
  return G;
}

}  // namespace

void connect_sar_delta(Sar_delta_fn delta) { sar_delta = delta; }

void count_misc(Alignment *A, Alignment *SAR) { search_best_combo(A, SAR); }

void search_best_combo(Alignment *A, Alignment *SAR)
{
  if (!sar_delta)
    printf_exit(1, stderr, "\nERROR: the delta score of the activity analyses is not available in this build [FATAL:%s]\n",
                PROGRAM);
  const int L = A->len_aln;
  std::vector<int> chosen;
  int *flags = (int *)vcalloc(L > 0 ? L : 1, sizeof(int));
  // Rebuilds the flags from the chosen columns plus one trial column; -1 adds no trial.
  auto set_flags = [&](int extra) {
    for (int c = 0; c < L; c++) flags[c] = 0;
    for (int c : chosen) flags[c] = 1;
    if (extra >= 0) flags[extra] = 1;
  };
  for (int pass = 0; pass < 2; pass++) {
    int best = -1;
    double best_r = -9999;
    for (int i = 0; i <= L - 2; i++) {
      set_flags(i);
      const double r = sar_aln2r(A, SAR, flags, 0);
      if (r > best_r) {
        best_r = r;
        best = i;
      }
    }
    // On the second pass, trying the column already chosen gives the one-column set again. If
    // column 7 was chosen and 7 wins again, no second column did better, and the search stops with
    // one.
    if (best < 0 || (pass > 0 && best == chosen.back())) break;
    chosen.push_back(best);
    set_flags(-1);
    const double delta = sar_delta(A, SAR, flags, 0);
    fprintf(stdout, "\n%2d P: %d S:%.3f Delta= %d", (int)chosen.size(), best, best_r, (int)delta);
  }
  set_flags(-1);
  fprintf(stdout, "\nR: %3f ", sar_aln2r(A, SAR, flags, 1));
  for (int c = 0; c < SAR->len_aln; c++) sar_aln2motif(A, SAR, flags, c);
  vfree(flags);
  myexit(0);
  // Keeps the [[noreturn]] promise should myexit come back.
  abort();
}

int search_best_combo_sar_aln(Alignment *A, Alignment *SAR)
{
  // Three compounds give -2 and five give 0, both without a search. Beyond five, a shortened copy
  // is searched, so the caller's SAR keeps its full rows.
  if (SAR->len_aln <= 5) return SAR->len_aln - 5;
  Alignment *five = copy_aln(SAR, nullptr);
  for (int i = 0; i < five->nseq; i++) five->seq_al[i][5] = '\0';
  five->len_aln = 5;
  search_best_combo(A, five);
}

int sar_aln2motif(Alignment *A, Alignment *SAR, int *flags, int c)
{
  std::vector<int> cols;
  for (int x = 0; x < A->len_aln; x++)
    if (flags[x]) cols.push_back(x);
  if (cols.empty()) return 0;
  std::vector<std::pair<std::string, std::string>> active, inactive;
  for (int r = 0; r < A->nseq && r < SAR->nseq; r++) {
    std::string res;
    for (int x : cols) {
      // One gap in a flagged column, in whichever row, drops the whole compound, so every row
      // string has exactly one residue per flagged column.
      if (is_gap(A->seq_al[r][x])) return 0;
      res += A->seq_al[r][x];
    }
    (SAR->seq_al[r][c] == 'I' ? active : inactive).emplace_back(A->name[r], res);
  }
  if (active.empty() || inactive.empty()) return 0;
  const int n = (int)cols.size();
  std::vector<char **> values((size_t)n);
  std::vector<int> sizes((size_t)n);
  for (int k = 0; k < n; k++) {
    std::string column;
    // Only the active rows supply the residues from which motifs are built; the inactive rows
    // count in the scoring alone.
    for (const auto &row : active) column += row.second[(size_t)k];
    values[(size_t)k] = string2alphabet(column.c_str(), 2, &sizes[(size_t)k]);
  }
  int count = 0;
  char ***motifs = generate_array_string_list(n, values.data(), sizes.data(), &count, nullptr, ' ');
  int chosen = 0;
  float best_value = 0;
  for (int m = 0; m < count; m++) {
    int tp = 0, fn = 0, fp = 0, tn = 0;
    for (const auto &row : active) (match_motif(row.second.c_str(), motifs[m]) ? tp : fn)++;
    for (const auto &row : inactive) (match_motif(row.second.c_str(), motifs[m]) ? fp : tn)++;
    float best = 0;
    rates2sensitivity(tp, tn, fp, fn, nullptr, nullptr, nullptr, &best);
    // The strict comparison keeps the first of equally good motifs, and motif 0 stays chosen when
    // none scores above 0.
    if (best > best_value) {
      best_value = best;
      chosen = m;
    }
  }
  Alignment *Ga = group_aln(active, n), *Gi = group_aln(inactive, n);
  Ga->residue_case = Gi->residue_case = A->residue_case;
  output_Alignment_without_header(Ga, stdout);
  fprintf(stdout, "\n");
  output_Alignment_without_header(Gi, stdout);
  fprintf(stdout, "\nMotifCompound %d pred: %.2f motif: ", c, best_value);
  int score = 0;
  for (int k = 0; k < n && motifs; k++) {
    fprintf(stdout, "[%s]-", motifs[chosen][k]);
    // Counts the positions fixed to a single character other than '*': "[A]-[*]-" scores 1,
    // "[AG]-[*]-" scores 0.
    score += strlen(motifs[chosen][k]) == 1 && motifs[chosen][k][0] != '*';
  }
  fprintf(stdout, "SCORE: %d", score);
  free_aln(Ga);
  free_aln(Gi);
  if (motifs) free_arrayN(motifs, 2);
  for (char **v : values) free_char(v, -1);
  return 0;
}
