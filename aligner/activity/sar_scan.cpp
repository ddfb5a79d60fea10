// The or_scan analysis.
#include "activity/sar_scan.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "alnutil/aln_convert.h"
#include "alnutil/aln_ungap.h"
#include "activity/sar_inputs.h"
#include "activity/sar_or.h"
#include "activity/sar_predict.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "base/memory.h"
#include "base/residues.h"
#include "base/strings.h"

namespace {

// or_sar score of B; B is freed.
int score_of(Alignment *B, Alignment *M, const char *parameters)
{
  int s = or_sar(B, M, parameters, 35)->score_aln;
  free_aln(B);
  return s;
}

bool column_has_gap(Alignment *A, int c)
{
  for (int i = 0; i < A->nseq; i++)
    if (A->seq_al[i][c] == '-') return true;
  return false;
}

void scan_single(Alignment *A, Alignment *M, const char *parameters, int w)
{
  for (int k = 1; k <= A->len_aln - 2; k++) {
    int score = column_has_gap(A, k - 1) ? 0 : score_of(extract_aln(A, k, k + 1), M, parameters);
    fprintf(stdout, "P: %*d  S: %4d\n", w, k, score);
  }
}

void scan_windows(Alignment *A, Alignment *M, const char *parameters, int w)
{
  int sw = sar_param_int(parameters, "_SW_", 15), sminw = sar_param_int(parameters, "_SMINW_", 5);
  int sstart = sar_param_int(parameters, "_SSTART_", 5), len = A->len_aln;
  for (int K = 1; K <= len; K++) {
    int best = 0, bK = 0, bh = 0, bs = 0, be = 0;
    for (int h = sminw; h <= sw; h++) {
      int s = K - h, e = K + h;
      if (s <= 0 || s > len || e <= 0 || e > len) continue;
      int score = score_of(extract_aln(A, s, e), M, parameters);
      if (score >= best) best = score, bK = K, bh = h, bs = s, be = e;
    }
    fprintf(stdout, "P: %*d  I: %*d %*d Score: %5d L: %2d\n", w, bK, w, bs + sstart, w, be, best, 2 * bh + 1);
  }
}

void scan_combinations(Alignment *A, Alignment *M, const char *parameters)
{
  int npos = sar_param_int(parameters, "_NPOS_", 1), sth = sar_param_int(parameters, "_STH_", 0);
  long sev = sar_param_int(parameters, "_SEV_", 0);
  int len = A->len_aln;
  if (npos < 1 || len < 1) return;
  if (sev == 0) {
    sev = 1;
    for (int k = 0; k < npos && sev < (1L << 40); k++) sev *= len;
  }
  int **pos = aln2pos_simple(A, A->nseq);
  std::vector<long> total((size_t)len, 0);
  std::vector<int> mask((size_t)len + 1, 0);
  for (int c = 0; c < M->len_aln; c++) {
    Alignment *Mc = sar_compound_column(M, c);
    std::string name = get_compound_name(c, parameters);
    fprintf(stderr, "\nProcess: %s ...\n", name.c_str());
    float best = 0;
    long nbest = 0;
    std::vector<int> combo((size_t)npos, 0), best_combo((size_t)npos, 0);
    std::string best_word;
    while (true) {
      for (int p : combo) mask[(size_t)p] = 1;
      float score = 0;
      char *word = or_id_evaluate2(A, Mc, parameters, mask.data(), 35, &score);
      for (int p : combo) mask[(size_t)p] = 0;
      if (word) {
        if (score > best) {
          best = score, best_combo = combo, best_word = word, nbest = 1;
        } else if (score == best) {
          nbest++;
        }
        vfree(word);
      }
      int k = npos;
      while (k > 0 && ++combo[(size_t)k - 1] == len) combo[(size_t)--k] = 0;
      if (k == 0) break;
    }
    nbest /= npos;
    for (int r = 0; r <= A->nseq; r++) {
      bool cons = r == A->nseq;
      fprintf(stdout, "\n>%s PPPP: S: %s SC: %d EV: %d NBest: %ld W: %s", name.c_str(), cons ? "cons" : A->name[r],
              (int)best, 0, nbest, best_word.c_str());
      for (int p : best_combo) fprintf(stdout, " %d ", cons ? p + 1 : pos[r][p]);
    }
    if (best > sth && nbest < sev)
      for (int p : best_combo) total[(size_t)p]++;
    free_aln(Mc);
  }
  for (int p = 0; p < len; p++) fprintf(stdout, "\n>TOT_P: %d %ld", p + 1, total[(size_t)p]);
  free_int(pos, -1);
}

void scan_pairs(Alignment *A, Alignment *M, const char *parameters)
{
  int sw = sar_param_int(parameters, "_SW_", 15), len = A->len_aln;
  std::vector<long> total((size_t)len, 0);
  std::vector<int> flags((size_t)len + 1, 0);
  long firsts = 0;
  for (int c = 0; c < M->len_aln; c++) {
    Alignment *Mc = sar_compound_column(M, c);
    std::string name = get_compound_name(c, parameters);
    fprintf(stderr, "\nProcess: %s ...", name.c_str());
    int bi = -1, bj = -1, bscore = 0;
    for (int i = 0; i < len - sw; i++) {
      for (int j = i; j < len - sw; j++) {
        flags[(size_t)i] = flags[(size_t)j] = 1;
        Alignment *B = alnpos2block(A, flags.data(), nullptr);
        int score = aln2ngap(B) ? 0 : or_sar(B, Mc, parameters, 35)->score_aln;
        free_aln(B);
        flags[(size_t)i] = flags[(size_t)j] = 0;
        if (bi < 0 || score > bscore) bi = i, bj = j, bscore = score;  // first of the highest
      }
      if (++firsts % 50 == 0) fprintf(stderr, "*");
    }
    if (bi >= 0) {  // no pair fits when the length is not above _SW_
      fprintf(stdout, "\n>%s PPPP: %d %d SC: %d", name.c_str(), bi + 1, bj + 1, bscore);
      fprintf(stderr, "\n>%s PPPP: %d %d SC: %d", name.c_str(), bi + 1, bj + 1, bscore);
      total[(size_t)bi]++;
      total[(size_t)bj]++;
    }
    free_aln(Mc);
  }
  for (int p = 0; p < len; p++)
    if (total[(size_t)p]) fprintf(stdout, "\n>TOT_P: %d %ld", p + 1, total[(size_t)p]);
}

}  // namespace

void or_scan(Alignment *A, Alignment *M, const char *parameters)
{
  const char *p = parameters ? parameters : "";
  fprintf(stdout, "\nPARAMETERS: %s\n", p);
  fprintf(stderr, "\nPARAMETERS: %s\n", p);
  std::string mode = sar_param_word(parameters, "_SMODE_", "single");
  int w = intlen(A->len_aln);
  if (mode == "single") scan_single(A, M, parameters, w);
  else if (mode == "scan") scan_windows(A, M, parameters, w);
  else if (mode == "scan_comp") scan_combinations(A, M, parameters);
  else if (mode == "scan_comp_old") scan_pairs(A, M, parameters);
  myexit(0);
  exit(0);
}
