// Column selection of the or_sar analyses.
#include "activity/sar_positions.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "alnutil/aln_convert.h"
#include "alnutil/sar_correlation.h"
#include "activity/sar_inputs.h"
#include "activity/sar_predict.h"
#include "activity/sar_similarity.h"
#include "base/accuracy_stats.h"
#include "records/alignment.h"
#include "base/errors.h"
#include "system/file_utils.h"
#include "base/memory.h"
#include "base/residues.h"
#include "base/strings.h"

namespace {

char symbol_at(Alignment *M, int r, int c)
{
  if (!M || r < 0 || r >= M->nseq || c < 0 || c >= (int)strlen(M->seq_al[r])) return 'O';
  return M->seq_al[r][c];
}

int *new_mask(Alignment *A) { return (int *)vcalloc((size_t)A->len_aln + 1, sizeof(int)); }

double score_mask(Alignment *A, Alignment *M, const char *parameters, const int *mask, const std::string &mode)
{
  if (mode == "ID") {
    float score = 0;
    vfree(or_id_evaluate2(A, M, parameters, mask, 35, &score));
    return score;
  }
  if (mode == "R") return sar_aln2r(A, M, const_cast<int *>(mask), 0);
  if (mode == "BP2") return or_loo_evaluate2(A, M, parameters, mask, 35);
  HERE("Unknown mode: %s", mode.c_str());
  myexit(1);
  exit(1);
}

int *greedy_scan(Alignment *A, Alignment *M, const char *parameters, int verbose)
{
  std::string predmode = sar_param_word(parameters, "_PREDMODE_", "ID");
  int posw = sar_param_int(parameters, "_POSW_", 1);
  int npos = sar_param_int(parameters, "_NPOS_", 2);
  std::string posfile = sar_param_word(parameters, "_POSFILE_", "NO");
  std::string tposfile = sar_param_word(parameters, "_TPOSFILE_", "NO");
  if (posfile != "NO") return file2pos_list(A, posfile.c_str());
  int len = A->len_aln;
  std::vector<int> allowed((size_t)len, 1);
  if (tposfile != "NO") {
    int *t = file2pos_list(A, tposfile.c_str());
    for (int c = 0; c < len; c++) allowed[(size_t)c] = t[c] != 0;
    vfree(t);
  }
  int *mask = new_mask(A);
  if (npos == -1) {
    for (int c = 0; c < len; c++) mask[c] = allowed[(size_t)c];
    return mask;
  }
  if (npos < -1) return mask;
  if (npos == 0) npos = len;
  std::vector<std::vector<int>> candidates;
  if (posw == 1) {
    for (int c = 0; c < len; c++)
      if (allowed[(size_t)c]) candidates.push_back({c});
  } else if (posw == 2 || posw == 3) {
    for (int i = 0; i < len; i++)
      for (int j = 0; j < len; j++) {
        if (posw == 2) candidates.push_back({i, j});
        else candidates.push_back({i, j, 0});
      }
  }
  if (candidates.empty()) return mask;
  std::vector<int> chosen;
  double best = -9999;
  for (int step = 0; step < npos; step++) {
    best = -9999;
    size_t pick = 0;
    for (size_t k = 0; k < candidates.size(); k++) {
      memset(mask, 0, sizeof(int) * (size_t)len);
      for (int c : chosen) mask[c] = 1;
      for (int c : candidates[k]) mask[c] = 1;
      double s = score_mask(A, M, parameters, mask, predmode);
      if (s > best) {
        best = s;
        pick = k;
      }
    }
    for (int c : candidates[pick]) chosen.push_back(c);
    memset(mask, 0, sizeof(int) * (size_t)len);
    for (int c : chosen) mask[c] = 1;
    if (verbose == 34) {
      fprintf(stdout, "\nP_current: ");
      for (int c : candidates[pick]) fprintf(stdout, "%d ", c + 1);
      fprintf(stdout, " S: %.3f D: %d R:%d", best, (int)sar_aln2delta(A, M, mask, 0), (int)chosen.size());
    }
  }
  if (verbose == 34) fprintf(stdout, "\nR_best: %.3f with %d pos", best, (int)chosen.size());
  return mask;
}

long pairs_of(long n) { return n * (n - 1) / 2; }

// Per column: 1000 x same-residue share of active pairs times the share of
// differing residues among the other pairs, pooled over the compounds.
int *column_scores(Alignment *A, Alignment *M, const char *parameters)
{
  int npos = sar_param_int(parameters, "_NPOS_", 2);
  int len = A->len_aln, n = A->nseq, ncomp = M ? M->len_aln : 0;
  std::vector<int> score((size_t)len, 0);
  for (int c = 0; c < len; c++) {
    bool gap = false;
    for (int i = 0; i < n && !gap; i++) gap = A->seq_al[i][c] == '-';
    if (gap) continue;
    double active_sum = 0, active_n = 0, other_sum = 0, other_n = 0;
    for (int k = 0; k < ncomp; k++) {
      std::unordered_map<char, long> all, act, zero;
      long na = 0, nz = 0;
      for (int i = 0; i < n; i++) {
        char r = A->seq_al[i][c], s = symbol_at(M, i, k);
        all[r]++;
        if (s == 'I') act[r]++, na++;
        if (s == '0') zero[r]++, nz++;
      }
      long same_all = 0, same_act = 0, same_zero = 0;
      for (auto &e : all) same_all += pairs_of(e.second);
      for (auto &e : act) same_act += pairs_of(e.second);
      for (auto &e : zero) same_zero += pairs_of(e.second);
      active_sum += same_act;
      active_n += pairs_of(na);
      other_sum += same_all - same_act - same_zero;
      other_n += pairs_of(n) - pairs_of(na) - pairs_of(nz);
    }
    double o = active_n ? 1000 * active_sum / active_n : 1000;
    double u = other_n ? 1 - other_sum / other_n : 0;
    score[(size_t)c] = (int)(o * u);
  }
  std::vector<int> order((size_t)len);
  for (int c = 0; c < len; c++) order[(size_t)c] = c;
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return score[(size_t)a] < score[(size_t)b]; });
  int *mask = new_mask(A);
  for (int k = std::max(0, len - std::max(npos, 0)); k < len && npos > 0; k++) mask[order[(size_t)k]] = 1;
  return mask;
}

}  // namespace

int *aln2predictive_positions(Alignment *A, Alignment *M, const char *parameters, int verbose)
{
  HERE("%s", parameters ? parameters : "");
  std::string mode = sar_param_word(parameters, "_POSMODE_", "scan");
  if (mode == "scan") return greedy_scan(A, M, parameters, verbose);
  if (mode == "mat") return column_scores(A, M, parameters);
  printf_exit(1, stderr, "ERROR: %s is an unknown _POSMODE_ mode", mode.c_str());
  return nullptr;
}

float or_loo_evaluate2(Alignment *A, Alignment *M, const char *, const int *mask, int)
{
  int n = A->nseq;
  std::vector<std::string> words((size_t)n);
  for (int i = 0; i < n; i++) {
    words[(size_t)i] = sar_row_word(A, i, mask);
    if (words[(size_t)i].find('-') != std::string::npos) return 0;
  }
  // the two lists hold a row's word or nothing; counts per word
  std::vector<char> in_active((size_t)n, 0), in_inactive((size_t)n, 0);
  std::unordered_map<std::string, int> active, inactive;
  auto put = [&](std::vector<char> &in, std::unordered_map<std::string, int> &count, int i) {
    if (!in[(size_t)i]) in[(size_t)i] = 1, count[words[(size_t)i]]++;
  };
  auto take = [&](std::vector<char> &in, std::unordered_map<std::string, int> &count, int i) {
    if (in[(size_t)i]) in[(size_t)i] = 0, count[words[(size_t)i]]--;
  };
  auto holds = [](std::unordered_map<std::string, int> &count, const std::string &w) {
    auto it = count.find(w);
    return it != count.end() && it->second > 0;
  };
  int tp = 0, tn = 0, fp = 0, fn = 0;
  int ncomp = M ? M->len_aln : 0;
  for (int c = 0; c < ncomp; c++) {
    for (int i = 0; i < n; i++) {
      char s = symbol_at(M, i, c);
      if (s == 'I') put(in_active, active, i);
      if (s == 'O') put(in_inactive, inactive, i);
    }
    for (int i = 0; i < n; i++) {
      char s = symbol_at(M, i, c);
      take(in_active, active, i);
      take(in_inactive, inactive, i);
      const std::string &w = words[(size_t)i];
      bool predicted = holds(active, w) && !holds(inactive, w);
      if (predicted && s == 'I') tp++;
      else if (predicted && s == 'O') fp++;
      else if (!predicted && s == 'I') fn++;
      else if (!predicted && s == 'O') tn++;
      if (s == 'I') put(in_active, active, i);
      else put(in_inactive, inactive, i);
    }
  }
  float best;
  rates2sensitivity(tp, tn, fp, fn, nullptr, nullptr, nullptr, &best);
  return 1000 * best;
}

Alignment *display_pos(Alignment *A, Alignment *M, const int *mask, const char *)
{
  (void)M;
  int w = intlen(A->len_aln);
  for (int i = 0; i < A->len_aln; i++)
    fprintf(stdout, "\nP: cons %*d %*d S: %4d [DISPLAY_FULL_POS]", w, i + 1, w, i + 2, mask[i]);
  fprintf(stdout, "\n\n");
  std::vector<int> residue((size_t)A->nseq, 0);
  std::vector<int> flags((size_t)A->len_aln + 1, 0);
  for (int i = 0; i < A->len_aln; i++) {
    for (int r = 0; r < A->nseq; r++)
      if (!is_gap(A->seq_al[r][i])) residue[(size_t)r]++;
    if (!mask[i]) continue;
    flags[(size_t)i] = 1;
    for (int r = 0; r < A->nseq; r++)
      if (!is_gap(A->seq_al[r][i]))
        fprintf(stdout, "\nP: %s %d %d S: %d [DISPLAY_POS]", A->name[r], residue[(size_t)r], residue[(size_t)r] + 1,
                mask[i]);
    fprintf(stdout, "\nP: cons %d %d S: %d [DISPLAY_POS]", i + 1, i + 2, mask[i]);
  }
  fprintf(stdout, "\n");
  return alnpos2block(A, flags.data(), nullptr);
}
