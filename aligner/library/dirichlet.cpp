// Dirichlet mixtures, amino-acid codes and the matrix-based letter estimate.
#include "library/dirichlet.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "alphabet/matrices.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/debug_env.h"
#include "base/errors.h"
#include "system/file_utils.h"
#include "base/memory.h"
#include "base/program_info.h"
#include "base/residues.h"

namespace {

// Turns amino-acid counts into posterior log probabilities under a nine-component Dirichlet
// mixture. aln2prf makes column frequencies from an alignment, and prf2dmx hands each column to
// compute_dirichlet_p, which weighs the components by how well they explain the counts and then
// blends their letter estimates through compute_X. The log_post and count_sum fields of the
// mixture are scratch space that compute_dirichlet_p fills before compute_X reads them.
// compute_matrix_p stands apart: it works on 26 letters counted from 'a' and rests on a
// substitution matrix.
const char AA[] = "acdefghiklmnpqrstvwy";
const int N_COMP = 9, N_AA = 20, LUP_SIZE = 200, LUP_FILLED = 100;

// Nine-component mixture estimated from BLOCKS (Sjolander et al. 1996), per
// component: coefficient, total alpha, 20 alphas in the order of AA.
const float blocks9[N_COMP][22] = {
    {0.178091f, 1.18065f, 0.270671f, 0.039848f, 0.017576f, 0.016415f, 0.014268f, 0.131916f, 0.012391f, 0.022599f, 0.020358f, 0.030727f, 0.015315f, 0.048298f, 0.053803f, 0.020662f, 0.023612f, 0.216147f, 0.147226f, 0.065438f, 0.003758f, 0.009621f},
    {0.056591f, 1.35583f, 0.021465f, 0.010300f, 0.011741f, 0.010883f, 0.385651f, 0.016416f, 0.076196f, 0.035329f, 0.013921f, 0.093517f, 0.022034f, 0.028593f, 0.013086f, 0.023011f, 0.018866f, 0.029156f, 0.018153f, 0.036100f, 0.071770f, 0.419641f},
    {0.0960191f, 6.66436f, 0.561459f, 0.045448f, 0.438366f, 0.764167f, 0.087364f, 0.259114f, 0.214940f, 0.145928f, 0.762204f, 0.247320f, 0.118662f, 0.441564f, 0.174822f, 0.530840f, 0.465529f, 0.583402f, 0.445586f, 0.227050f, 0.029510f, 0.121090f},
    {0.0781233f, 2.08141f, 0.070143f, 0.011140f, 0.019479f, 0.094657f, 0.013162f, 0.048038f, 0.077000f, 0.032939f, 0.576639f, 0.072293f, 0.028240f, 0.080372f, 0.037661f, 0.185037f, 0.506783f, 0.073732f, 0.071587f, 0.042532f, 0.011254f, 0.028723f},
    {0.0834977f, 2.08101f, 0.041103f, 0.014794f, 0.005610f, 0.010216f, 0.153602f, 0.007797f, 0.007175f, 0.299635f, 0.010849f, 0.999446f, 0.210189f, 0.006127f, 0.013021f, 0.019798f, 0.014509f, 0.012049f, 0.035799f, 0.180085f, 0.012744f, 0.026466f},
    {0.0904123f, 2.56819f, 0.115607f, 0.037381f, 0.012414f, 0.018179f, 0.051778f, 0.017255f, 0.004911f, 0.796882f, 0.017074f, 0.285858f, 0.075811f, 0.014548f, 0.015092f, 0.011382f, 0.012696f, 0.027535f, 0.088333f, 0.944340f, 0.004373f, 0.016741f},
    {0.114468f, 1.76606f, 0.093461f, 0.004737f, 0.387252f, 0.347841f, 0.010822f, 0.105877f, 0.049776f, 0.014963f, 0.094276f, 0.027761f, 0.010040f, 0.187869f, 0.050018f, 0.110039f, 0.038668f, 0.119471f, 0.065802f, 0.025430f, 0.003215f, 0.018742f},
    {0.0682132f, 4.98768f, 0.452171f, 0.114613f, 0.062460f, 0.115702f, 0.284246f, 0.140204f, 0.100358f, 0.550230f, 0.143995f, 0.700649f, 0.276580f, 0.118569f, 0.097470f, 0.126673f, 0.143634f, 0.278983f, 0.358482f, 0.661750f, 0.061533f, 0.199373f},
    {0.234585f, 0.0995f, 0.005193f, 0.004039f, 0.006722f, 0.006121f, 0.003468f, 0.016931f, 0.003647f, 0.002184f, 0.005019f, 0.005990f, 0.001473f, 0.004158f, 0.009055f, 0.003630f, 0.006583f, 0.003172f, 0.003690f, 0.002967f, 0.002772f, 0.002686f},
};

// Reserves the arrays but sets no mixture numbers. read_dirichlet then fills weight and alpha,
// while log_B and alpha_sum are filled only by builtin_mixture, so a mixture straight from
// read_dirichlet is not yet ready for compute_exponant or compute_X.
Mixture *new_mixture()
{
  Mixture *D = (Mixture *)vcalloc(1, sizeof(Mixture));
  D->n_comp = N_COMP;
  D->n_letters = N_AA;
  D->log_B = (double *)vcalloc(N_COMP, sizeof(double));
  D->log_post = (double *)vcalloc(N_COMP, sizeof(double));
  D->weight = (double *)vcalloc(N_COMP, sizeof(double));
  D->alpha_sum = (double *)vcalloc(N_COMP, sizeof(double));
  D->alpha = declare_double(N_COMP, N_AA);
  return D;
}

// The mixture of compute_dirichlet_p with its derived arrays.
Mixture *builtin_mixture()
{
  static Mixture *D = nullptr;
  if (!D) {
    D = read_dirichlet(nullptr);
    D->n_letters = N_AA;
    precompute_log_B(D->log_B, D);
    for (int i = 0; i < D->n_comp; i++) {
      // The sum is rebuilt from the 20 alphas because read_dirichlet skips the total that each
      // record carries as its second number.
      D->alpha_sum[i] = 0;
      for (int j = 0; j < N_AA; j++) D->alpha_sum[i] += D->alpha[i][j];
    }
  }
  return D;
}

// lgamma(k + alpha_ij): the table below 100, computed beyond.
double lup_value(Mixture *D, int i, int j, double count)
{
  const double k = trunc(count);
  // Rows have 200 cells but only the first 100 are filled, so the bound is LUP_FILLED and not the
  // row length. A count of 2.7 reads cell 2; a count of 100 or a negative one takes the direct
  // path.
  if (k >= 0 && k < LUP_FILLED) return make_lup_table(D)[i][j][(int)k];
  return lgamma2(k + D->alpha[i][j]);
}

}  // namespace

int dirichlet_code(char c)
{
  const int x = tolower((unsigned char)c);
  if (x == 'x' || x == 'z') {
    crash("ERROR in dirichlet_code");
    return -1;
  }
  int code = x;
  if (x == 'b' || x == 'j' || x == 'o' || x == 'u') code = x - 1;
  // strchr also matches the terminating null of AA, so without the range test a zero character
  // would come back as code 20, one past the last letter.
  const char *at = (code >= 'a' && code <= 'z') ? strchr(AA, code) : nullptr;
  if (!at) {
    crash("CODE UNDEFINED");
    return -1;
  }
  return (int)(at - AA);
}

int *aa2dirichlet_code_lu()
{
  static int *lu = nullptr;
  if (!lu) {
    lu = (int *)vcalloc(265, sizeof(int));
    for (int c = 0; c < 265; c++) lu[c] = -1;
    for (int j = 0; j < N_AA; j++) {
      lu[(int)AA[j]] = j;
      lu[toupper(AA[j])] = j;
      // The third way to index the table, by offset from 'a'. Code 1 for 'c' therefore sits at 99,
      // 67 and 2, and these small offsets cannot collide with the character codes of letters.
      lu[AA[j] - 'a'] = j;
    }
  }
  return lu;
}

int *dirichlet_code2aa_lu()
{
  static int *lu = nullptr;
  if (!lu) {
    lu = (int *)vcalloc(265, sizeof(int));
    for (int j = 0; j < N_AA; j++) lu[j] = AA[j];
  }
  return lu;
}

Mixture *read_dirichlet(const char *file)
{
  Mixture *D = new_mixture();
  if (!file) {
    for (int i = 0; i < N_COMP; i++) {
      D->weight[i] = blocks9[i][0];
      // The two leading numbers of a record are the coefficient and the total alpha, so the
      // letters start at index 2: for i = 0 and j = 0 this reads 0.270671, the alpha of 'a'.
      for (int j = 0; j < N_AA; j++) D->alpha[i][j] = blocks9[i][j + 2];
    }
    return D;
  }
  FILE *fp = fopen(file, "r");
  if (!fp) {
    free_mixture(D);
    printf_exit(1, stderr, "\nERROR: could not open the Dirichlet mixture file %s [FATAL:%s]\n", file, PROGRAM);
    return nullptr;
  }
  for (int i = 0; i < N_COMP; i++) {
    float v[22];
    for (int k = 0; k < 22; k++) {
      if (fscanf(fp, "%f", &v[k]) != 1) {
        fclose(fp);
        free_mixture(D);
        printf_exit(1, stderr,
                    "\nERROR: the Dirichlet mixture file %s holds fewer than %d records of 22 numbers [FATAL:%s]\n",
                    file, N_COMP, PROGRAM);
        return nullptr;
      }
    }
    D->weight[i] = v[0];
    for (int j = 0; j < N_AA; j++) D->alpha[i][j] = v[j + 2];
  }
  fclose(fp);
  for (int i = 0; i < N_COMP; i++) {
    fprintf(stderr, "\n%f\n", D->weight[i]);
    for (int j = 0; j < N_AA; j++) fprintf(stderr, "%f ", D->alpha[i][j]);
    fprintf(stderr, "\n");
  }
  fprintf(stderr, "\nN_C=%d", D->n_comp);
  return D;
}

void free_mixture(Mixture *D)
{
  if (!D) return;
  vfree(D->log_B);
  vfree(D->log_post);
  vfree(D->weight);
  vfree(D->alpha_sum);
  free_double(D->alpha, -1);
  vfree(D);
}

double **aln2prf(Alignment *A, int n, int *rows, int len, double **prf)
{
  std::vector<int> list;
  if (n == 0 || !rows || len == 0) {
    for (int i = 0; i < A->nseq; i++) list.push_back(i);
    len = A->len_aln;
  } else {
    list.assign(rows, rows + n);
  }
  // A table with too few rows is freed and replaced, so a caller must go on with the returned
  // pointer and drop the one it passed in.
  if (!prf || read_array_size(prf, sizeof(double *)) < len) {
    if (prf) free_double(prf, -1);
    prf = declare_double(len > 0 ? len : 1, N_AA);
  }
  int *lu = aa2dirichlet_code_lu();
  for (int c = 0; c < len; c++) {
    for (int j = 0; j < N_AA; j++) prf[c][j] = 0;
    double total = 0;
    for (int r : list) {
      const int code = lu[(unsigned char)A->seq_al[r][c]];
      // Gaps and characters outside the 20 letters count neither for a letter nor in the total: a
      // column of A, A, C and a gap gives a = 2/3 and c = 1/3.
      if (code < 0) continue;
      prf[c][code]++;
      total++;
    }
    // A column without one coded letter keeps its 20 zeros instead of dividing 0 by 0.
    if (total > 0)
      for (int j = 0; j < N_AA; j++) prf[c][j] /= total;
  }
  return prf;
}

// Works in three passes: a log score per component, a blended estimate per letter, then division
// by the total of the estimates, done as a difference of logs. The result lives in a static buffer
// that the next call overwrites.
double *compute_dirichlet_p(double *counts)
{
  static double result[N_AA];
  Mixture *D = builtin_mixture();
  D->count_sum = 0;
  for (int j = 0; j < N_AA; j++) D->count_sum = (int)(D->count_sum + counts[j]);
  double m = 0;
  for (int i = 0; i < D->n_comp; i++) {
    D->log_post[i] = compute_exponant(counts, i, D);
    if (i == 0 || D->log_post[i] > m) m = D->log_post[i];
  }
  // Shifting by the maximum makes the best component 0, so exp in compute_X gives 1 for it and
  // less for the others. Unshifted, very negative logs could all underflow to 0. The shift is a
  // common factor of every g[j] and cancels when the total is divided out.
  for (int i = 0; i < D->n_comp; i++) D->log_post[i] -= m;
  double g[N_AA], total = 0;
  for (int j = 0; j < N_AA; j++) {
    g[j] = compute_X(counts, j, D);
    total += g[j];
  }
  for (int j = 0; j < N_AA; j++) result[j] = log(g[j]) - log(total);
  return result;
}

double **prf2dmx(double **prf, double **out, int len)
{
  if (!out || read_array_size(out, sizeof(double *)) < len) {
    if (out) free_double(out, -1);
    out = declare_double(len > 0 ? len : 1, N_AA);
  }
  // The row has to be copied at once, since each call returns the same static buffer.
  for (int c = 0; c < len; c++) memcpy(out[c], compute_dirichlet_p(prf[c]), sizeof(double) * N_AA);
  return out;
}

// Blends the components' estimates of letter j, each weighted by its posterior term and
// coefficient. With a count of 3, an alpha of 0.5, a count total of 10 and an alpha sum of 2, a
// component contributes 3.5 / 12, about 0.29, before weighting.
double compute_X(double *counts, int j, Mixture *D)
{
  double x = 0;
  for (int i = 0; i < D->n_comp; i++)
    x += exp(D->log_post[i]) * D->weight[i] * (counts[j] + D->alpha[i][j]) / (D->count_sum + D->alpha_sum[i]);
  return x;
}

double ***make_lup_table(Mixture *D)
{
  static double ***lup = nullptr;
  static Mixture *owner = nullptr;
  static std::vector<double> store;
  static std::vector<double *> rows;
  static std::vector<double **> comps;
  // One table is kept, for the mixture last asked for, and it is recognised by address alone. The
  // alphas of a mixture must therefore stay fixed once its table is built, and a call with another
  // mixture rebuilds the storage, which ends the use of pointers obtained earlier.
  if (lup && owner == D) return lup;
  store.assign((size_t)D->n_comp * N_AA * LUP_SIZE, 0.0);
  rows.assign((size_t)D->n_comp * N_AA, nullptr);
  comps.assign((size_t)D->n_comp, nullptr);
  for (int i = 0; i < D->n_comp; i++) {
    comps[(size_t)i] = &rows[(size_t)i * N_AA];
    for (int j = 0; j < N_AA; j++) {
      // All cells lie in one flat block, and rows and comps only point into it, which is why the
      // vectors get their full size first. Component 1, letter 2 starts at cell (20 + 2) * 200 =
      // 4400.
      double *row = &store[((size_t)i * N_AA + j) * LUP_SIZE];
      rows[(size_t)i * N_AA + j] = row;
      for (int k = 0; k < LUP_FILLED; k++) row[k] = lgamma2(k + D->alpha[i][j]);
    }
  }
  lup = comps.data();
  owner = D;
  return lup;
}

double double_logB2(int i, double *counts, Mixture *D)
{
  double sum = 0, total = 0;
  for (int j = 0; j < N_AA; j++) {
    sum += lup_value(D, i, j, counts[j]);
    total += counts[j] + D->alpha[i][j];
  }
  return sum - lgamma2(total);
}

// The log of the ratio B(counts + alpha) / B(alpha), which is 0 for a vector of zero counts.
// D->log_B must have been filled by precompute_log_B beforehand.
double compute_exponant(double *counts, int i, Mixture *D)
{
  if (i > 8) fprintf(stderr, "\nPB: j=%d", i);
  return double_logB2(i, counts, D) - D->log_B[i];
}

double double_logB(double *x, int n)
{
  double sum = 0, total = 0;
  for (int j = 0; j < n; j++) {
    sum += lgamma2(x[j]);
    total += x[j];
  }
  return sum - lgamma2(total);
}

double float_logB(float *x, int n)
{
  static double buffer[1000];
  if (n > 1000) n = 1000;
  for (int j = 0; j < n; j++) buffer[j] = x[j];
  return double_logB(buffer, n);
}

double int_logB(int *x, int n)
{
  static double buffer[1000];
  if (n > 1000) n = 1000;
  for (int j = 0; j < n; j++) buffer[j] = x[j];
  return double_logB(buffer, n);
}

double *precompute_log_B(double *out, Mixture *D)
{
  for (int i = 0; i < D->n_comp; i++) out[i] = double_logB(D->alpha[i], N_AA);
  return out;
}

double *compute_matrix_p(double *v)
{
  static int **M = nullptr;
  static double p[26];
  if (!M) M = read_matrice("pam250mt");
  for (int k = 0; k < 26; k++) p[k] = 0;
  for (int i = 0; i < 26; i++) {
    if (!is_aa((char)('a' + i)) || v[i] == 0) continue;
    for (int k = 0; k < 26; k++) {
      if (!is_aa((char)('a' + k))) continue;
      const double c = M[i][k] * v[i];
      // Only a positive product adds to the score, and it brings a bonus of ten times the letter's
      // value: v[i] = 0.5 with a matrix score of 3 adds 5 + 1.5 = 6.5, while a score of 0 adds
      // nothing.
      if (c > 0) p[k] += 10 * v[i] + c;
    }
  }
  double low = p[0];
  for (int k = 1; k < 26; k++) low = p[k] < low ? p[k] : low;
  double s = 0;
  for (int k = 0; k < 26; k++) {
    p[k] -= low;
    s += p[k];
  }
  // The sum is 0 when v is all zeros or all scores are equal; the zeros are then returned as they
  // are. Otherwise scores of 6 and 2 are scaled by 12.5 to 75 and 25.
  if (s > 0) {
    const float f = (float)(100 / s);
    for (int k = 0; k < 26; k++)
      if (is_aa((char)('a' + k))) p[k] = (float)(p[k] * f);
  }
  return p;
}

double lgamma2(double x) { return lgamma(x); }

void sb()
{
  double v[26] = {0};
  v[dirichlet_code('y')] = 0.5;
  v[dirichlet_code('k')] = 0.5;
  double *R = compute_dirichlet_p(v);
  double total = 0;
  for (int c = 'a'; c <= 'z'; c++) {
    // Letters outside AA are passed over because dirichlet_code ends the run on 'x' and 'z' and
    // would count a neighbour twice for 'b', 'j', 'o' and 'u'.
    if (!strchr(AA, c)) continue;
    const double p = exp(R[dirichlet_code((char)c)]);
    HERE("%c %.2f", c, p);
    total += p;
  }
  HERE("TOT=%.2f", total);
  myexit(0);
  // The function is declared noreturn, so control must not reach its closing brace even if myexit
  // came back.
  abort();
}
