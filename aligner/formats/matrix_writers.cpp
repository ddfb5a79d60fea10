// Matrix writers and matrices learned from sequences or alignments.
#include "formats/matrix_writers.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "alphabet/matrices.h"
#include "alnutil/aln_convert.h"
#include "formats/aln_readers.h"
#include "formats/seq_writers.h"
#include "base/accuracy_stats.h"
#include "records/alignment.h"
#include "base/array_stats.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "system/file_access.h"
#include "system/file_utils.h"
#include "base/memory.h"
#include "system/output_report.h"
#include "base/program_info.h"
#include "base/residues.h"
#include "records/sequence.h"
#include "base/text_case.h"

namespace {

const char *kBlastAlphabet = "arndcqeghilkmfpstwyvbzx*";
const char *kAgeAlphabet = "abcdefghij-";

// The cell of (x, y) in a table shifted by offset; 0 outside the table.
int cell(int **M, int x, int y, int offset)
{
  x -= offset;
  y -= offset;
  if (x < 0 || y < 0 || x >= 256 || y >= 256) return 0;
  return M[x][y];
}

void set_cell(int **M, int x, int y, int offset, int v)
{
  x -= offset;
  y -= offset;
  if (x < 0 || y < 0 || x >= 256 || y >= 256) return;
  M[x][y] = v;
}

int lower(int c) { return tolower((unsigned char)c); }
int upper(int c) { return toupper((unsigned char)c); }

// The letters counted by the alignment statistics: the 20 amino acids.
bool counted(int c) { return c >= 'a' && c <= 'z' && !strchr("bjouxz", c); }

// Every row of every alignment named by S, lower-cased, handed to f.
template <class F>
void for_each_alignment(Sequence *S, F f)
{
  for (int k = 0; S && k < S->nseq; k++) {
    fprintf(stderr, "%s\n", S->name[k]);
    Alignment *A = main_read_aln(S->name[k], nullptr);
    if (!A) printf_exit(1, stderr, "\nERROR: %s is not an alignment [FATAL:%s]\n", S->name[k], PROGRAM);
    for (int i = 0; i < A->nseq; i++) lower_string(A->seq_al[i]);
    f(A);
    free_sequence(free_aln(A), -1);
  }
}

}  // namespace

int output_mat(int **M, const char *file, const char *alphabet, int offset)
{
  FILE *fp = open_output_or_null(file);
  if (!fp) return 0;
  write_mat(fp, M, alphabet, offset);
  vfclose(fp);
  return 1;
}

void write_mat(FILE *fp, int **M, const char *alphabet, int offset)
{
  const char *alp = alphabet ? alphabet : "";
  std::string low = alp;
  for (char &c : low) c = (char)lower(c);
  fprintf(fp, "# BLAST_MATRIX FORMAT\n#ALPHABET=%s\n  ", alp);
  for (const char *p = alp; *p; p++) fprintf(fp, "%5c ", upper(*p));
  fprintf(fp, "\n");
  for (char x : low) {
    fprintf(fp, "%c", upper(x));
    for (char y : low) fprintf(fp, " %5d", (x == '*' || y == '*') ? 0 : cell(M, x, y, offset));
    fprintf(fp, "\n");
  }
}

int output_blast_mat(int **M, const char *file) { return output_mat(M, file, kBlastAlphabet, 'a'); }

int output_header_mat(int **M, const char *file)
{
  FILE *fp = vfopen(file, "w");
  write_header_mat(fp, M);
  vfclose(fp);
  return 1;
}

void write_header_mat(FILE *fp, int **M)
{
  const char *alp = "ABCDEFGHIKLMNPQRSTVWXYZ";
  fprintf(fp, "int new_mat[]={\n");
  for (int i = 0; alp[i]; i++) {
    for (int j = 0; j <= i; j++) fprintf(fp, "%3d, ", cell(M, lower(alp[i]), lower(alp[j]), 'a'));
    fprintf(fp, "\n");
  }
  fprintf(fp, "}");
}

int output_gorbel_mat(int **M, const char *file, float gap, const char *alphabet)
{
  const char *alp = alphabet ? alphabet : "";
  FILE *fp = vfopen(file, "w");
  fprintf(fp, "# GORBEL_MATRIX FORMAT\n#ALPHABET=%s\n", alp);
  const int n = (int)strlen(alp);
  for (int i = 0; i < n; i++)
    for (int j = i; j < n; j++)
      fprintf(fp, "%c %c %.3f\n", upper(alp[i]), upper(alp[j]), (float)cell(M, alp[i], alp[j], 'A') / 1000);
  if (gap != UNDEFINED) fprintf(fp, "- - %.3f\n", gap / 1000);
  vfclose(fp);
  return 1;
}

int output_age_matrix(const char *file, int modulo)
{
  FILE *fp = open_output_or_null(file);
  if (!fp) return 0;
  write_age_matrix(fp, modulo);
  vfclose(fp);
  return 1;
}

void write_age_matrix(FILE *fp, int modulo)
{
  int **M = declare_int(256, 256);
  const int step = modulo ? modulo : 1;
  const int n = (int)strlen(kAgeAlphabet);
  for (int p = 0; p < n; p++)
    for (int q = 0; q < n; q++) {
      const char x = kAgeAlphabet[p], y = kAgeAlphabet[q];
      const int v = (x == '-' || y == '-') ? -step : -step * std::abs(p - q);
      set_cell(M, x, y, 0, v);
    }
  write_mat(fp, M, kAgeAlphabet, 0);
  free_int(M, -1);
}

Sequence *seq2year(Sequence *S, int modulo)
{
  const int m = modulo > 0 ? modulo : 1;
  for (int i = 0; S && i < S->nseq; i++) {
    int year = 1;
    const char *mark = strstr(S->seq_comment[i], "_FIRSTYEAR");
    if (mark) year = atoi(mark + strlen("_FIRSTYEAR"));
    for (char *p = S->seq[i]; *p; p++) {
      if (is_gap(*p)) continue;
      *p = (char)('a' + (year / m) % 10);
      year++;
    }
    char *name = S->name[i];
    char *old = strstr(name, "_agechannel");
    if (old) *old = '\0';
    char suffix[40];
    snprintf(suffix, sizeof suffix, "_agechannel%d", modulo);
    const size_t room = 100 - std::min<size_t>(100, strlen(suffix));
    if (strlen(name) > room) name[room] = '\0';
    strcat(name, suffix);
  }
  return S;
}

Sequence *output_gorbel_age_channel(Sequence *S, const char *prefix, int modulo)
{
  // The first call of the process starts the list and the FASTA file anew,
  // later calls append to them; a file that cannot be written ends the run.
  static bool first = true;
  const char *mode = first ? "w" : "a";
  const std::string list = std::string(prefix) + "_gorbel_age_matrix.mat_list";
  const std::string fasta = std::string(prefix) + "_age_channel.fasta";
  const std::string mat = std::string(prefix) + "_age_mat_mod" + std::to_string(modulo) + ".mat";
  FILE *fp = vfopen(mat.c_str(), "w");
  write_age_matrix(fp, modulo);
  vfclose(fp);
  fp = vfopen(list.c_str(), mode);
  fprintf(fp, "%s\n", mat.c_str());
  vfclose(fp);
  seq2year(S, modulo);
  Alignment *A = seq2aln(S, nullptr, 1);
  fp = vfopen(fasta.c_str(), mode);
  write_fasta_seq(fp, A);
  vfclose(fp);
  free_aln(A);
  if (first) {
    display_output_filename(stdout, "AGE_MAT_LIST", "MAT_LIST", list.c_str(), 1);
    display_output_filename(stdout, "AGE_SEQ", "FASTA", fasta.c_str(), 1);
  }
  fprintf(stderr, "\nModulo:%d years\n", modulo);
  first = false;
  return S;
}

int **seq2latmat(Sequence *S, const char *file)
{
  const char *alp = kBlastAlphabet;
  const int n = (int)strlen(alp);
  std::vector<std::vector<long>> pair(256, std::vector<long>(256, 0));
  std::vector<long> count(256, 0);
  long T = 0;
  for (int i = 0; S && i < S->nseq; i++) {
    ungap(S->seq[i]);
    const char *s = S->seq[i];
    for (int k = 1; s[0] && s[k]; k++) {
      const int a = lower(s[k - 1]), b = lower(s[k]);
      pair[a][b]++;
      count[b]++;
      T++;
    }
  }
  int **M = declare_int(256, 256);
  for (int p = 0; p < n; p++)
    for (int q = 0; q < n; q++) {
      const int x = alp[p], y = alp[q];
      if (x == '*' || y == '*') {
        M[x][y] = (int)pair[x][y];
        continue;
      }
      const double c = (double)pair[x][y];
      const double e = T ? ((double)count[x] / T) * ((double)count[y] / T) * T : 0;
      M[x][y] = (c != 0 && e != 0) ? (int)(10 * log(c / e)) : 0;
    }
  FILE *fp = vfopen(file, "w");
  fprintf(fp, "# BLAST_MATRIX FORMAT\n#ALPHABET=%s\n#TRANSITION MATRIX TRAINED ON %d Sequence\n#", alp,
          S ? S->nseq : 0);
  for (int p = 0; p < n; p++) fprintf(fp, "%3c ", upper(alp[p]));
  fprintf(fp, "\n");
  for (int p = 0; p < n; p++) {
    fprintf(fp, "%c", upper(alp[p]));
    for (int q = 0; q < n; q++) fprintf(fp, "%3d ", M[(int)alp[p]][(int)alp[q]]);
    fprintf(fp, "\n");
  }
  vfclose(fp);
  return M;
}

int output_transitions(const char *file, Alignment *A)
{
  FILE *fp = vfopen(file, "w");
  write_transitions(fp, A);
  vfclose(fp);
  return 1;
}

void write_transitions(FILE *fp, Alignment *A)
{
  std::vector<std::vector<long>> pair(256, std::vector<long>(256, 0));
  std::vector<long> single(256, 0);
  long T = 0;
  for (int i = 0; i < A->nseq; i++) {
    ungap(A->seq_al[i]);
    lower_string(A->seq_al[i]);
    const unsigned char *s = (const unsigned char *)A->seq_al[i];
    for (int k = 0; s[k]; k++) {
      single[s[k]]++;
      if (k > 0) {
        pair[s[k - 1]][s[k]]++;
        T++;
      }
    }
  }
  std::string alp;
  for (int c = 1; c < 256; c++)
    if (single[c]) alp += (char)c;
  int **M = declare_int(256, 256);
  std::vector<std::vector<double>> L(256, std::vector<double>(256, -999));
  for (unsigned char k : alp)
    for (unsigned char j : alp) {
      const long c = pair[k][j];
      double l = -999;
      if (c && T > 0) l = log(((double)c / T) / ((double)single[k] * single[j] / ((double)T * T)));
      L[k][j] = l;
      set_cell(M, k, j, 'A', c && T > 0 ? (int)(10 * l) : -999);
    }
  write_mat(fp, M, alp.c_str(), 'A');
  free_int(M, -1);
  for (unsigned char k : alp) fprintf(fp, "# %c tot: %6ld freq: %7.5f\n", k, single[k], T ? (float)single[k] / T : 0.f);
  for (unsigned char k : alp)
    for (unsigned char j : alp)
      fprintf(fp, "# %c%c tot: %6ld freq: %7.5f log_odd: %9.3f\n", k, j, pair[k][j],
              T ? (float)pair[k][j] / T : 0.f, L[k][j]);
}

int output_conservation_statistics(const char * /*file*/, Alignment *A)
{
  const char *alp = kBlastAlphabet;
  std::vector<std::vector<long>> pair(256, std::vector<long>(256, 0));
  std::vector<long> single(256, 0);
  long total = 0;
  // Rows in consecutive pairs; an odd last row has no partner and is left out.
  for (int i = 0; i + 1 < A->nseq; i += 2)
    for (int c = 0; c < A->len_aln; c++) {
      const char a = A->seq_al[i][c], b = A->seq_al[i + 1][c];
      if (is_gap(a) || is_gap(b)) continue;
      const int x = lower(a), y = lower(b);
      pair[x][y]++;
      pair[y][x]++;
      single[x]++;
      single[y]++;
      total++;
    }
  printf("# BLAST_MATRIX FORMAT\n#ALPHABET=%s\n", alp);
  for (const char *p = alp; *p; p++) printf("%3c ", upper(*p));
  printf("\n");
  for (const char *p = alp; *p; p++) {
    printf("%c", upper(*p));
    for (const char *q = alp; *q; q++) {
      const long c = pair[(int)*p][(int)*q], x = single[(int)*p], y = single[(int)*q];
      int v = 0;
      if (c && x && y)
        v = (int)(10 * log((2.0 * c / total) / (((double)x / total) * ((double)y / total))));
      printf(" %5d", v);
    }
    printf("\n");
  }
  return 1;
}

double *mat2cmp(int **M1, int **M2)
{
  if (!M1 || !M2) printf_exit(1, stderr, "\nERROR: mat2cmp needs two matrices [FATAL:%s]", PROGRAM);
  std::vector<double> x, y;
  for (int i = 0; i < 256; i++)
    for (int j = 0; j < 256; j++)
      if (M1[i][j] || M2[i][j]) {
        x.push_back(M1[i][j]);
        y.push_back(M2[i][j]);
      }
  if (x.empty()) return nullptr;
  double **pairs = declare_double((int)x.size(), 2);
  for (size_t k = 0; k < x.size(); k++) {
    pairs[k][0] = x[k];
    pairs[k][1] = y[k];
  }
  double *r = return_r(pairs, (int)x.size());
  free_double(pairs, -1);
  return r;
}

int is_matrix(const char *name)
{
  if (!name) return 0;
  int **m = probe_matrice(name);
  if (!m) return 0;
  free_int(m, -1);
  return 1;
}

namespace {

struct Pair_counts {
  std::vector<long> single = std::vector<long>(26, 0);
  std::vector<long> pair = std::vector<long>(26 * 26, 0);
  long N = 0;
};

Pair_counts count_pairs(Sequence *S)
{
  Pair_counts k;
  for_each_alignment(S, [&](Alignment *A) {
    for (int i = 0; i < A->nseq; i++)
      for (int j = i + 1; j < A->nseq; j++)
        for (int c = 0; c < A->len_aln; c++) {
          const int x = A->seq_al[i][c], y = A->seq_al[j][c];
          if (!counted(x) || !counted(y)) continue;
          k.single[x - 'a']++;
          k.single[y - 'a']++;
          k.pair[(x - 'a') * 26 + (y - 'a')]++;
          k.N += 2;
        }
  });
  return k;
}

}  // namespace

void aln2mat(Sequence *S)
{
  const Pair_counts k = count_pairs(S);
  int **M = declare_int(256, 256);
  for (int a = 0; a < 26 && k.N; a++)
    for (int b = 0; b < 26; b++) {
      if (!counted('a' + a) || !counted('a' + b)) continue;
      const double e = ((double)k.single[a] / k.N) * ((double)k.single[b] / k.N);
      if (e < 0.00001) continue;
      const double o = (double)(k.pair[a * 26 + b] + k.pair[b * 26 + a]) / (0.5 * k.N);
      M[a][b] = o < 0.00001 ? -100 : (int)(log(o / e) / (0.5 * log(2.0)));
    }
  printf("# MONOAA_MATRIX_FORMAT_01\n");
  fflush(stdout);
  output_mat(M, "stdout", kBlastAlphabet, 'a');
  free_int(M, -1);
  myexit(0);
}

void aln2proba_mat(Sequence *S)
{
  const Pair_counts k = count_pairs(S);
  printf("# PROBABILITY_MATRIX_01\n");
  for (int a = 0; a < 26; a++)
    for (int b = 0; b < 26; b++) {
      float v = 0;
      if (k.N && counted('a' + a) && counted('a' + b))
        v = (float)(k.pair[a * 26 + b] + k.pair[b * 26 + a]) / (float)k.N;
      printf("%c %c %.5f\n", 'a' + a, 'a' + b, v);
    }
  myexit(0);
}

void aln2mat_diaa(Sequence *S)
{
  std::vector<long> nb(26 * 26, 0);
  std::vector<int> aligned((size_t)26 * 26 * 26 * 26, 0);
  long N = 0;
  auto at = [](int a, int b, int c, int d) { return (((size_t)a * 26 + b) * 26 + c) * 26 + d; };
  for_each_alignment(S, [&](Alignment *A) {
    for (int i = 0; i < A->nseq; i++)
      for (int j = i + 1; j < A->nseq; j++)
        for (int c = 0; c + 1 < A->len_aln; c++) {
          const int x = A->seq_al[i][c], x2 = A->seq_al[i][c + 1];
          const int y = A->seq_al[j][c], y2 = A->seq_al[j][c + 1];
          if (!counted(x) || !counted(x2) || !counted(y) || !counted(y2)) continue;
          nb[(x - 'a') * 26 + (x2 - 'a')]++;
          nb[(y - 'a') * 26 + (y2 - 'a')]++;
          aligned[at(x - 'a', x2 - 'a', y - 'a', y2 - 'a')]++;
          N += 2;
        }
  });
  printf("# DIAA_MATRIX_FORMAT_01\n");
  for (int a = 0; a < 26; a++)
    for (int b = 0; b < 26; b++)
      for (int c = 0; c < 26; c++)
        for (int d = 0; d < 26; d++) {
          if (!counted('a' + a) || !counted('a' + b) || !counted('a' + c) || !counted('a' + d)) continue;
          const int r = aligned[at(a, b, c, d)] + aligned[at(c, d, a, b)];
          int v = 0;
          if (N) {
            const double e = ((double)nb[a * 26 + b] / N) * ((double)nb[c * 26 + d] / N);
            if (e >= 0.00001) {
              const double o = r / (0.5 * N);
              v = o < 0.00001 ? -100 : (int)(10 * log(o / e));
            }
          }
          printf("%c%c %c%c %d %d\n", 'a' + a, 'a' + b, 'a' + c, 'a' + d, v, r);
        }
  myexit(0);
}
