// The sar_analyze predictor and its column filters.
#include "activity/sar_neighbours.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "alnutil/aln_concat.h"
#include "alnutil/aln_convert.h"
#include "alnutil/aln_similarity.h"
#include "alnutil/aln_ungap.h"
#include "activity/sar_columns.h"
#include "activity/sar_inputs.h"
#include "formats/aln_readers.h"
#include "base/accuracy_stats.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "base/program_info.h"
#include "records/sequence.h"

namespace {

// One signature lets sar_analyze choose filters from a table. The two ints are the compound and
// the row to leave out, -1 for none. Each filter returns a new alignment that the caller frees,
// with all rows kept so that row numbers stay valid.
typedef Alignment *(*Sar_filter)(Alignment *, Alignment *, int, int, const char *);

// Rows that have both a sequence and an activity symbol; rows after them are targets and must not
// influence a filter.
int reference_rows(Alignment *A, Alignment *M, int compound)
{
  return std::min(A->nseq, (int)strlen(M->seq_al[compound]));
}

// Percent threshold read from key, kept within 1..100.
int percent(const char *parameters, const char *key, int def)
{
  // The bounds protect keep_best, where 0 would divide by zero directly and a value above 100
  // would make 100 / t zero.
  return std::min(100, std::max(1, sar_param_int(parameters, key, def)));
}

// A copy of A without the columns not flagged (flags of len_aln).
Alignment *keep_columns(Alignment *A, const std::vector<int> &keep)
{
  // Unwanted columns are overwritten with gaps in a copy, and ungap_aln then takes out the columns
  // that hold nothing else. Columns that were all gaps from the start go with them.
  Alignment *B = copy_aln(A, nullptr);
  for (int c = 0; c < B->len_aln; c++)
    if (!keep[(size_t)c])
      for (int i = 0; i < B->nseq; i++) B->seq_al[i][c] = '-';
  return ungap_aln(B);
}

// Keeps the columns of the highest scores: all but the last
// len / (100 / t) in ascending score order are removed.
std::vector<int> keep_best(const std::vector<int> &score, int t)
{
  int len = (int)score.size();
  std::vector<int> order((size_t)len);
  for (int c = 0; c < len; c++) order[(size_t)c] = c;
  // The stable order means that among equal scores the columns further right are kept.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return score[(size_t)a] < score[(size_t)b]; });
  // Both divisions are whole: 1,000 columns at t = 5 keep 1000 / 20 = 50, t = 30 keeps a third,
  // and 15 columns at t = 5 keep none.
  int kept = len / (100 / t);
  std::vector<int> keep((size_t)len, 0);
  for (int k = len - kept; k < len; k++) keep[(size_t)order[(size_t)k]] = 1;
  return keep;
}

}  // namespace

// Returns a copy rather than A itself, because sar_analyze frees every view it gets.
Alignment *filter_aln4sar0(Alignment *A, Alignment *, int, int, const char *) { return copy_aln(A, nullptr); }

// Scores a column by the number of rows whose residue occurs among actives but in no inactive. For
// activity IIOO and column ACCD, c is on both sides, so only the A row counts and the score is 1.
Alignment *filter_aln4sar1(Alignment *A, Alignment *M, int compound, int left_out, const char *parameters)
{
  int t = percent(parameters, "_T1_", 5);
  const char *act = M->seq_al[compound];
  int L = reference_rows(A, M, compound);
  std::vector<int> score((size_t)A->len_aln, 0);
  for (int c = 0; c < A->len_aln; c++) {
    std::set<char> on, off;
    for (int r = 0; r < L; r++) {
      if (r == left_out) continue;
      char x = (char)tolower((unsigned char)A->seq_al[r][c]);
      if (x == '-') continue;
      (act[r] == 'I' ? on : off).insert(x);
    }
    // A second pass, since a residue can be ruled out by an inactive row further down.
    for (int r = 0; r < L; r++) {
      char x = (char)tolower((unsigned char)A->seq_al[r][c]);
      if (r != left_out && on.count(x) && !off.count(x)) score[(size_t)c]++;
    }
  }
  return keep_columns(A, keep_best(score, t));
}

// Drops columns that are too varied or too gapped, whatever the activities are; the compound only
// sets how many rows are looked at.
Alignment *filter_aln4sar2(Alignment *A, Alignment *M, int compound, int left_out, const char *)
{
  int L = reference_rows(A, M, compound);
  std::vector<int> keep((size_t)A->len_aln, 1);
  for (int c = 0; c < A->len_aln; c++) {
    std::set<char> kinds;
    int gaps = 0;
    for (int r = 0; r < L; r++) {
      if (r == left_out) continue;
      char x = (char)tolower((unsigned char)A->seq_al[r][c]);
      kinds.insert(x);
      gaps += x == '-';
    }
    // A gap counts as one of the kinds, so ten different symbols are too many. The gap share is a
    // whole percent: with 20 rows, 2 gaps give 10 and drop the column, 1 gap gives 5 and keeps it.
    if (kinds.size() > 9 || (L && gaps * 100 / L > 9)) keep[(size_t)c] = 0;
  }
  return keep_columns(A, keep);
}

Alignment *filter_aln4sar3(Alignment *A, Alignment *M, int compound, int left_out, const char *parameters)
{
  int t = percent(parameters, "_T3_", 10);
  const char *act = M->seq_al[compound];
  int L = reference_rows(A, M, compound);
  // The left-out row is removed from the activity string here and from each column below, so the
  // places of both still correspond.
  std::string activity;
  for (int r = 0; r < L; r++)
    if (r != left_out) activity += act[r];
  std::vector<int> score((size_t)A->len_aln, 0);
  int best = 0, residue;
  for (int c = 0; c < A->len_aln; c++) {
    std::string col;
    for (int r = 0; r < L; r++)
      if (r != left_out) col += A->seq_al[r][c];
    // With threshold 0 a column with any gap scores 0. Method 3 does not write to residue; it only
    // fills the parameter.
    score[(size_t)c] = (int)sar_vs_seq3(activity.c_str(), col.c_str(), 0, nullptr, &residue);
    best = std::max(best, score[(size_t)c]);
  }
  Alignment *B = keep_columns(A, keep_best(score, t));
  B->score_aln = best;
  return B;
}

// The first half of counts has one entry per filter, the second half one per number of votes
// required. The printed T starts at 0, so T=0 is the entry where a single vote is enough.
void display_prediction(const Sar_confusion *counts, Alignment *M, int index, int n)
{
  const char *name = index < 0 ? "TOTAL" : M->name[index];
  for (int p = 0; p < n; p++) {
    int TP = counts[p].n[1][1], TN = counts[p].n[0][0], FP = counts[p].n[1][0], FN = counts[p].n[0][1];
    float sp, sn, sn2;
    rates2sensitivity(TP, TN, FP, FN, &sp, &sn, &sn2, nullptr);
    if (p < n / 2)
      fprintf(stdout, "\n>#Method %d Compound %15s sp=%.2f sn=%.2f sn2=%.2f", p, name, sp, sn, sn2);
    else
      fprintf(stdout, "\n>#Combined: T=%d Compound %15s sp=%.2f sn=%.2f sn2=%.2f", p - n / 2, name, sp, sn, sn2);
  }
  fprintf(stdout, "\n");
}

// Predicts activity from the nearest neighbour: in each filtered view, a row takes the side of the
// known row most similar to it. The views then vote. When the activities cover all rows, the
// predictions are also checked against them. The call ends the run.
void sar_analyze(Alignment *A, Alignment *M, const char *parameters)
{
  std::string method = sar_param_word(parameters, "_METHOD_", "1111");
  std::string target = sar_param_word(parameters, "_TARGET_", "no");
  std::string subset = sar_param_word(parameters, "_SUBSET_", "no");
  int jack = sar_param_int(parameters, "_JACK_", 0);
  sar_param_int(parameters, "_T_", 0);
  sar_param_int(parameters, "_FILTER_", 11);
  int display = sar_param_int(parameters, "_DISPLAY_", 0);

  // Working on copies lets the target and subset steps replace A and M without touching the
  // caller's alignments.
  A = copy_aln(A, nullptr);
  M = copy_aln(M, nullptr);
  if (target != "no") {
    Alignment *T = main_read_aln(target.c_str(), nullptr);
    if (!T || T->len_aln != A->len_aln)
      printf_exit(1, stderr, "Error: %s is incompatible with the reference alignment [FATAL:%s]", target.c_str(),
                  PROGRAM);
    // Targets go below the reference rows, so they lie past the end of each activity row and
    // first_row finds them there.
    A = stack_aln(A, T);
    free_sequence(free_aln(T), -1);
  }
  if (subset != "no") {
    Alignment *S = main_read_aln(subset.c_str(), nullptr);
    if (!S) printf_exit(1, stderr, "Error: could not read the subset %s [FATAL:%s]", subset.c_str(), PROGRAM);
    Alignment *A2, *M2;
    sarset2subsarset(A, M, &A2, &M2, S);
    free_sequence(free_aln(S), -1);
    free_aln(A);
    free_aln(M);
    A = A2, M = M2;
  }
  static const Sar_filter all_filters[4] = {filter_aln4sar0, filter_aln4sar1, filter_aln4sar2, filter_aln4sar3};
  std::vector<Sar_filter> filters;
  // The digit's place selects the filter: "0101" runs filter_aln4sar1 and filter_aln4sar3.
  for (int k = 0; k < 4 && k < (int)method.size(); k++)
    if (method[(size_t)k] == '1') filters.push_back(all_filters[k]);
  int F = (int)filters.size();
  std::vector<int> actives((size_t)M->nseq, 0);
  for (int i = 0; i < M->nseq; i++)
    for (const char *p = M->seq_al[i]; *p; p++) actives[(size_t)i] += *p == 'I';
  // Returns 0 when every row has an activity, which means all rows are tested against the known
  // answer. Otherwise it is the first row without one: 40 symbols and 50 rows give 40, so rows 40
  // to 49 are predicted.
  auto first_row = [&](int i) {
    int l = (int)strlen(M->seq_al[i]);
    return l == A->nseq ? 0 : std::min(l, A->nseq);
  };
  if (display == 1) {
    int s = M->nseq ? first_row(0) : 0;
    fprintf(stdout, "\nCompound %s ; Ntargets %d", "all", A->nseq - s);
    for (int j = s; j < A->nseq; j++) fprintf(stdout, ";%s", A->name[j]);
    fprintf(stdout, ";npred;");
  }
  std::vector<Sar_confusion> overall((size_t)2 * F, Sar_confusion{});
  // Declared outside the loop because the choice to print the totals at the end still uses its
  // last value.
  int s = 0;
  for (int i = 0; i < M->nseq; i++) {
    std::vector<Sar_confusion> per((size_t)2 * F, Sar_confusion{});
    const char *act = M->seq_al[i];
    int alen = (int)strlen(act);
    s = first_row(i);
    if (display == 1) fprintf(stdout, "\n%s;%d", M->name[i], actives[(size_t)i]);
    std::vector<int **> sims((size_t)F, nullptr);
    std::vector<Alignment *> views((size_t)F, nullptr);
    int with_t = 0;
    for (int j = s; j < A->nseq; j++) {
      bool truth = j < alen && act[j] != 'O';
      if (display == 0) fprintf(stdout, "\n>%-15s %10s %c ", M->name[i], A->name[j], s ? '?' : (j < alen ? act[j] : '?'));
      // With jack, the filters run again for every row with that row left out, so its own activity
      // cannot shape the columns used to predict it. Without jack, the views made for the first
      // row serve all others.
      if (jack || j == s) {
        for (int f = 0; f < F; f++) {
          if (sims[(size_t)f]) free_int(sims[(size_t)f], -1);
          free_aln(views[(size_t)f]);
          views[(size_t)f] = filters[(size_t)f](A, M, i, jack ? j : -1, parameters);
          sims[(size_t)f] = aln2sim_mat(views[(size_t)f], "idmat");
        }
      }
      std::string primary;
      int T = 0;
      for (int f = 0; f < F; f++) {
        int hiO = 0, hiI = 0;
        for (int d = 0; d < alen && d < A->nseq; d++) {
          // A row must not be its own neighbour, or its known activity would decide the
          // prediction.
          if (d == j) continue;
          int v = sims[(size_t)f][j][d];
          if (act[d] == 'O') hiO = std::max(hiO, v);
          else hiI = std::max(hiI, v);
        }
        // The closest active must be strictly closer than the closest inactive: 62 against 62
        // predicts inactive, as does a similarity of 0.
        int pred = hiI > hiO && hiI > 0;
        primary += pred ? '1' : '0';
        T += pred;
        if (s == 0) per[(size_t)f].n[pred][truth]++, overall[(size_t)f].n[pred][truth]++;
      }
      if (display == 0)
        fprintf(stdout, "Compound_Count:%d primary_predictions: %s Total: %d", actives[(size_t)i], primary.c_str(), T);
      else if (display == 1)
        fprintf(stdout, ";%d", T);
      for (int k = 1; k <= F; k++) {
        // Entry F + k - 1 treats k votes as enough. With four filters and T = 2, the entries for k
        // = 1 and 2 count the row as active, those for 3 and 4 as inactive.
        int pred = T >= k;
        if (s == 0) per[(size_t)(F + k - 1)].n[pred][truth]++, overall[(size_t)(F + k - 1)].n[pred][truth]++;
      }
      with_t += T > 0;
    }
    // Inside the row loop, matrices and views are freed only when new ones replace them, so the
    // last set is released here.
    for (int f = 0; f < F; f++) {
      if (sims[(size_t)f]) free_int(sims[(size_t)f], -1);
      free_aln(views[(size_t)f]);
    }
    if (display != 0) fprintf(stdout, ";%d;", with_t);
    else if (s == 0) display_prediction(per.data(), M, i, 2 * F);
  }
  if (display == 0 && s == 0) display_prediction(overall.data(), M, -1, 2 * F);
  free_aln(A);
  free_aln(M);
  myexit(0);
  exit(0);
}
