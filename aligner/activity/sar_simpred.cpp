// Similarity predictors and position weights.
#include "activity/sar_simpred.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "alnutil/aln_similarity.h"
#include "alnutil/aln_ungap.h"
#include "activity/sar_inputs.h"
#include "formats/aln_readers.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "base/memory.h"
#include "base/program_info.h"
#include "base/residues.h"
#include "records/sequence.h"

namespace {

// Place k of the activity row ('\0' beyond its end).
char place(const char *row, int k)
{
  return k >= 0 && k < (int)strlen(row) ? row[k] : '\0';
}

// The overall identity table and the one of the positions ("all": the same).
struct Tables {
  int **all = nullptr, **pos = nullptr;
  Alignment *cut = nullptr;
  Tables(Alignment *A, const char *positions)
  {
    all = aln2sim_mat(A, "idmat");
    if (!positions || !strcmp(positions, "all")) {
      pos = all;
    } else {
      cut = extract_aln3(A, positions);
      pos = aln2sim_mat(cut, "idmat");
    }
  }
  ~Tables()
  {
    if (pos != all) free_int(pos, -1);
    free_int(all, -1);
    free_aln(cut);
  }
};

struct Weight {
  int column, weight;
  char residue;
};

// Weight-file lines whose first word is one of names (index into names).
std::vector<std::vector<Weight>> read_weights(const char *file, const std::vector<std::string> &names,
                                              bool positive_only)
{
  std::ifstream in(file ? file : "");
  if (!file || !in) printf_exit(1, stderr, "ERROR: Could not read the weight file %s [FATAL:%s]", file ? file : "",
                                PROGRAM);
  std::vector<std::vector<Weight>> out(names.size());
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::vector<std::string> w;
    std::string x;
    while (words >> x) w.push_back(x);
    if (w.size() < 5) continue;
    for (size_t k = 0; k < names.size(); k++) {
      if (w[0] != names[k]) continue;
      Weight e = {atoi(w[1].c_str()) - 1, atoi(w[2].c_str()), w[4][0]};
      if (!positive_only || e.weight > 0) out[k].push_back(e);
    }
  }
  return out;
}

long weighted_sum(Alignment *A, int row, const std::vector<Weight> &entries)
{
  long sum = 0;
  for (const Weight &e : entries) {
    if (e.column < 0 || e.column >= A->len_aln) continue;
    char r = A->seq_al[row][e.column];
    if (!is_gap(r) && tolower((unsigned char)r) == e.residue) sum += e.weight;
  }
  return sum;
}

double ln_choose(int n, int k)
{
  if (k < 0 || k > n) return 0;
  return std::lgamma(n + 1.0) - std::lgamma(k + 1.0) - std::lgamma(n - k + 1.0);
}

}  // namespace

void sar2simpred(Alignment *A, Alignment *M, const char *positions, const char *compound, int limit, int)
{
  Tables t(A, positions);
  long c_all = 0, d_all = 0, c_close = 0, d_close = 0, n_close = 0;
  double sim_close = 0;
  for (int p = 0; p < A->nseq; p++)
    for (int q = p + 1; q < A->nseq; q++)
      for (int k = 0; k < M->nseq; k++) {
        if (strcmp(compound, "all") && strcmp(compound, M->name[k])) continue;
        bool a = place(M->seq_al[k], p) == 'I', b = place(M->seq_al[k], q) == 'I';
        int c = a && b, d = a && !b;
        c_all += c, d_all += d;
        if (t.pos[p][q] >= limit) {
          c_close += c, d_close += d, n_close++;
          sim_close += t.all[p][q];
        }
      }
  fprintf(stdout, "\n%15s N11 %5ld SP %.2f ", compound, c_all, c_all + d_all ? (double)c_all / (c_all + d_all) : 1.0);
  fprintf(stdout, " N11 %5ld SP %.2f SN %.2f SIM %.2f", c_close,
          c_close + d_close ? (double)c_close / (c_close + d_close) : 1.0, c_all ? (double)c_close / c_all : 1.0,
          n_close ? sim_close / n_close : 0.0);
  myexit(1);
  exit(1);
}

void sar2simpred2(Alignment *A, Alignment *M, const char *references, const char *positions, const char *compound,
                  int limit)
{
  int r = sar_row_index(M, compound);
  if (r < 0)
    printf_exit(1, stderr, "ERROR: compound %s is not in the activity matrix [FATAL:%s]", compound, PROGRAM);
  const char *act = M->seq_al[r];
  std::vector<char> is_ref((size_t)A->nseq, 0);
  bool all = !strcmp(references, "all");
  if (!strcmp(references, "first")) {
    for (int k = 0; k < M->nseq; k++) {
      if (strcmp(M->name[k], compound)) continue;
      const char *i = strchr(M->seq_al[k], 'I');
      if (!i || i - M->seq_al[k] >= A->nseq) continue;
      is_ref[(size_t)(i - M->seq_al[k])] = 1;
      fprintf(stderr, "COMP: %s REF SEQ: %s\n", A->name[i - M->seq_al[k]], compound);
    }
  } else if (all) {
    for (char &x : is_ref) x = 1;
  } else if (sar_row_index(A, references) >= 0) {
    is_ref[(size_t)sar_row_index(A, references)] = 1;
  } else {
    Alignment *R = main_read_aln(references, nullptr);
    if (!R) printf_exit(1, stderr, "ERROR: Could not read the references %s [FATAL:%s]", references, PROGRAM);
    for (int i = 0; i < R->nseq; i++) {
      int j = sar_row_index(A, R->name[i]);
      if (j >= 0) is_ref[(size_t)j] = 1;
    }
    free_sequence(free_aln(R), -1);
  }
  Tables t(A, positions);
  Alignment *cut = t.cut ? t.cut : A;
  int nref = 0, ref_active = 0;
  for (int j = 0; j < A->nseq; j++)
    if (is_ref[(size_t)j]) nref++, ref_active += place(act, j) == 'I';
  std::string symbols;
  int n_I = 0, n_i = 0, n_O = 0, predicted = 0, truly_active = 0;
  for (int j = 0; j < A->nseq; j++) {
    bool active = place(act, j) == 'I';
    if (is_ref[(size_t)j] && !all) {
      symbols += active ? 'Z' : 'z';
      continue;
    }
    long on = 0, off = 0, overall = 0, position = 0;
    for (int k = 0; k < A->nseq; k++) {
      if (!is_ref[(size_t)k] || place(act, k) == 'o') continue;
      int s = t.pos[j][k];
      if (s >= limit) (place(act, k) == 'I' ? on : off) += s;
      overall += t.all[j][k];
      position += s;
    }
    long D = on - off;
    char c = D < 0 ? (active ? 'o' : 'O') : D > 0 ? (active ? 'I' : 'i') : (active ? 'U' : 'u');
    symbols += c;
    predicted++;
    truly_active += active;
    n_I += c == 'I', n_i += c == 'i', n_O += c == 'O';
    fprintf(stdout, ">%-15s %d %c OVERALL_SIM:%d POSITION_SIM %d\n%s\n", A->name[j], active ? 1 : 0, c,
            nref ? (int)(overall / nref) : 0, nref ? (int)(position / nref) : 0,
            j < cut->nseq ? cut->seq_al[j] : "");
  }
  double half = ln_choose(nref, nref / 2);
  fprintf(stdout, ">%-15s Sp %.2f  Sn %.2f Pred %.2f E %.2f\n", compound,
          n_I + n_i ? (double)n_I / (n_I + n_i) : 1.0, truly_active ? (double)n_I / truly_active : 1.0,
          predicted ? (double)(n_I + n_O) / predicted : 0.0, half > 0 ? ln_choose(nref, ref_active) / half : 0.0);
  fprintf(stdout, "%s\n", symbols.c_str());
  myexit(0);
  exit(0);
}

void weight2sar(Alignment *A, Alignment *M, const char *file, int limit)
{
  std::vector<std::string> names;
  for (int k = 0; k < M->nseq; k++) names.push_back(M->name[k]);
  std::vector<std::vector<Weight>> entries = read_weights(file, names, true);
  for (size_t k = 0; k < names.size(); k++) fprintf(stderr, "\n%s %d", names[k].c_str(), (int)entries[k].size());
  for (int j = 0; j < A->nseq; j++) {
    fprintf(stdout, ">%s\n", A->name[j]);
    for (size_t k = 0; k < names.size(); k++) fputc(weighted_sum(A, j, entries[k]) > limit ? 'I' : 'O', stdout);
    fprintf(stdout, "\n");
  }
  myexit(0);
  exit(0);
}

Alignment *aln2weighted_sar_score(Alignment *A, Alignment *M, const char *file, const char *compound)
{
  std::vector<Weight> entries;
  if (strcmp(compound, "TOTPOS")) entries = read_weights(file, {compound}, false)[0];
  int r = M ? sar_row_index(M, compound) : -1;
  for (int j = 0; j < A->nseq; j++) {
    char s = r >= 0 ? place(M->seq_al[r], j) : 'U';
    if (!s) s = 'U';
    char buf[64];
    snprintf(buf, sizeof buf, " Reactivity %c SAR_SCORE %5d", s, (int)weighted_sum(A, j, entries));
    std::string text = std::string("Compound ") + compound;
    if (strlen(compound) < 15) text += std::string(15 - strlen(compound), ' ');
    text += buf;
    if (!A->seq_comment[j] || read_array_size(A->seq_comment[j], 1) < (long)text.size() + 1)
      A->seq_comment[j] = (char *)vrealloc(A->seq_comment[j], text.size() + 1);
    memcpy(A->seq_comment[j], text.c_str(), text.size() + 1);
  }
  return A;
}
