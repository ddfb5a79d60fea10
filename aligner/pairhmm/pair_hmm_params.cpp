#include "pairhmm/pair_hmm_params.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "alnutil/profiles.h"
#include "alphabet/matrices.h"
#include "library/constraint_list.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/cpu_features.h"
#include "system/environment.h"
#include "base/errors.h"
#include "base/memory.h"
#include "base/program_info.h"
#include "records/sequence.h"

const char alphabetDefault[] = "ARNDCQEGHILKMFPSTWYV";
const char DNAalphabetDefault[] = "ACGUTN";
const char RNAalphabetDefault[] = "ACGUTN";

const float emitSingleDefault[20] = {0.07831005f, 0.05246024f, 0.04433257f, 0.05130349f, 0.02189704f,
                                     0.03585766f, 0.05615771f, 0.07783433f, 0.02601093f, 0.06511648f,
                                     0.09716489f, 0.05877077f, 0.02438117f, 0.04463228f, 0.03940142f,
                                     0.05849916f, 0.05115306f, 0.01203523f, 0.03124726f, 0.07343426f};
const float DNAemitSingleDefault[6] = {0.227079f, 0.242208f, 0.283932f, 0.246468f, 0.246468f, 0.000312465f};
const float RNAemitSingleDefault[6] = {0.227079f, 0.242208f, 0.283932f, 0.246468f, 0.246468f, 0.000312465f};
const float RNAemitPairsDefault[6][6] = {
    {0.148724f, 0, 0, 0, 0, 0},
    {0.0184143f, 0.158392f, 0, 0, 0, 0},
    {0.0361397f, 0.0275537f, 0.197932f, 0, 0, 0},
    {0.0238474f, 0.0389291f, 0.0244289f, 0.155748f, 0, 0},
    {0.0238474f, 0.0389291f, 0.0244289f, 0.155748f, 0.155748f, 0},
    {3.75308e-05f, 8.15823e-05f, 8.24765e-05f, 7.43985e-05f, 7.43985e-05f, 2.63252e-05f},
};
const float initDistrib2Default[5] = {0.6814757f, 8.61534e-05f, 8.61534e-05f, 0.15917596f, 0.15917596f};
const float gapOpen2Default[4] = {0.011951107f, 0.011951107f, 0.008008335f, 0.008008335f};
const float gapExtend2Default[4] = {0.39658263f, 0.39658263f, 0.89887583f, 0.89887583f};
const float initDistrib1Default[3] = {0.6080327f, 0.19598366f, 0.19598366f};
const float gapOpen1Default[2] = {0.019931417f, 0.019931417f};
const float gapExtend1Default[2] = {0.79433453f, 0.79433453f};
const float DNAgapOpen2Default[2] = {0.01902593f, 0.01902593f};
const float DNAgapExtend2Default[2] = {0.32699135f, 0.32699135f};
const float RNAgapOpen2Default[4] = {0.008247332f, 0.008247332f, 0.010784443f, 0.010784443f};
const float RNAgapExtend2Default[4] = {0.32104608f, 0.32104608f, 0.32982293f, 0.32982293f};

namespace {

struct Parameter_set {
  const char *type;
  int NumInsertStates;
  const char *alphabet;
  const float *emitSingle;
  const float *emitPairs;  // n x n, lower triangle
  const float *initDistrib;
  const float *gapOpen;
  const float *gapExtend;
  float single_default;
  float pair_default;
};

const Parameter_set parameter_sets[] = {
    {"DNA", 1, DNAalphabetDefault, DNAemitSingleDefault, &RNAemitPairsDefault[0][0], initDistrib2Default,
     DNAgapOpen2Default, DNAgapExtend2Default, 1e-5f, 1e-10f},
    {"RNA", 2, RNAalphabetDefault, RNAemitSingleDefault, &RNAemitPairsDefault[0][0], initDistrib2Default,
     RNAgapOpen2Default, RNAgapExtend2Default, 1e-5f, 1e-10f},
    {"PROTEIN", 2, alphabetDefault, emitSingleDefault, &emitPairsDefault[0][0], initDistrib2Default,
     gapOpen2Default, gapExtend2Default, 1.0f, 1.0f},
};
const int N_SETS = sizeof(parameter_sets) / sizeof(parameter_sets[0]);

// Working copies of the default emissions, one pair per set, kept for the process.
float **work_pairs[N_SETS];
float *work_single[N_SETS];

// The matrix name get_emitPairs applied last.
std::string last_applied;

const char PROFILE_LETTERS[] = "acdefghiklmnpqrstvwy";

// Profile code of a byte (either case), -1 outside the 20 letters (made
// once, safe from several threads).
struct Profile_codes {
  int code[256];
  Profile_codes() {
    for (int c = 0; c < 256; c++) code[c] = -1;
    for (int i = 0; i < 20; i++) {
      code[(unsigned char)PROFILE_LETTERS[i]] = i;
      code[toupper((unsigned char)PROFILE_LETTERS[i])] = i;
    }
  }
};
const int *profile_codes() {
  static const Profile_codes codes;
  return codes.code;
}

// The character of a row at column p, '\0' beyond its end.
inline unsigned char column_char(const char *row, int len, int p) {
  return p < len ? (unsigned char)row[p] : 0;
}

// Per column of a group, the profile letters its rows hold (in letter
// order) with the share of the counted residues each takes: column p has
// n[p] letters, letter[p * 20 + e] and share[p * 20 + e] for e < n[p].
// The vectors keep their room from one call to the next.
struct Column_letters {
  std::vector<int> n, letter;
  std::vector<double> share;
};

void group_letters(Alignment *A, int n_rows, const int *rows, int len, Column_letters &C) {
  const int *code = profile_codes();
  const size_t cols = (size_t)(len > 0 ? len : 1);
  C.n.resize(cols);
  C.letter.resize(cols * 20);
  C.share.resize(cols * 20);
  std::vector<int> row_len(n_rows);
  for (int r = 0; r < n_rows; r++) row_len[r] = (int)strlen(A->seq_al[rows[r]]);
  for (int p = 0; p < len; p++) {
    int count[20] = {0}, c = 0;
    for (int r = 0; r < n_rows; r++) {
      if (p >= row_len[r]) continue;
      int x = code[(unsigned char)A->seq_al[rows[r]][p]];
      if (x >= 0) count[x]++, c++;
    }
    int m = 0;
    for (int x = 0; x < 20; x++)
      if (count[x]) {
        C.letter[(size_t)p * 20 + m] = x;
        C.share[(size_t)p * 20 + m] = (double)count[x] / (double)c;
        m++;
      }
    C.n[p] = m;
  }
}

// Group 2's letters laid out for the match table: its columns ordered by
// decreasing letter count (pos: the column at each position), and for rank
// b the share of the b-th letter of the first count[b] positions, from
// start[b] on, with cell[x * total + k] its matchProb entry against profile
// letter x.
struct Match_columns {
  std::vector<int> pos, count, start;
  std::vector<double> share;
  std::vector<float> cell;
  std::vector<float> acc;
  int total = 0;
};

void match_columns(const Column_letters &C, int len, float **matchProb, Match_columns &M) {
  M.pos.resize((size_t)len);
  for (int p = 0; p < len; p++) M.pos[(size_t)p] = p;
  std::stable_sort(M.pos.begin(), M.pos.end(), [&](int a, int b) { return C.n[(size_t)a] > C.n[(size_t)b]; });
  const int ranks = len > 0 ? C.n[(size_t)M.pos[0]] : 0;
  M.count.assign((size_t)ranks, 0);
  M.start.assign((size_t)ranks, 0);
  for (int p = 0; p < len; p++)
    for (int b = 0; b < C.n[(size_t)p]; b++) M.count[(size_t)b]++;
  M.total = 0;
  for (int b = 0; b < ranks; b++) {
    M.start[(size_t)b] = M.total;
    M.total += M.count[(size_t)b];
  }
  M.share.resize((size_t)M.total);
  M.cell.resize((size_t)M.total * 20);
  for (int b = 0; b < ranks; b++)
    for (int k = 0; k < M.count[(size_t)b]; k++) {
      const size_t at = (size_t)M.start[(size_t)b] + k, e = (size_t)M.pos[(size_t)k] * 20 + b;
      M.share[at] = C.share[e];
      const int y = (unsigned char)PROFILE_LETTERS[C.letter[e]];
      for (int x = 0; x < 20; x++) M.cell[(size_t)x * M.total + at] = matchProb[(unsigned char)PROFILE_LETTERS[x]][y];
    }
  M.acc.resize((size_t)(len > 0 ? len : 1));
}

// One letter of a group-1 column against rank b of the positions: the same
// float sum, term by term, as the cell-by-cell loop.
inline void add_rank(float *acc, const double *share, const float *cell, int n, double wa) {
  for (int k = 0; k < n; k++) acc[k] += wa * share[k] * cell[k];
}
#if defined(__x86_64__) || defined(__i386__)
// The same operations on wider registers (no fused multiply-add): the same bits.
__attribute__((target("avx2"))) void add_rank_avx2(float *acc, const double *share, const float *cell, int n,
                                                   double wa) {
  for (int k = 0; k < n; k++) acc[k] += wa * share[k] * cell[k];
}
#else
void add_rank_avx2(float *acc, const double *share, const float *cell, int n, double wa) {
  add_rank(acc, share, cell, n, wa);
}
#endif

// The lower-case letters a to z of one column with their counts, in order of first appearance.
typedef std::vector<std::pair<unsigned char, int>> Composition;

std::vector<Composition> group_compositions(Alignment *A, int n, const int *rows, int len) {
  std::vector<Composition> comp(len);
  for (int r = 0; r < n; r++) {
    const char *row = A->seq_al[rows[r]];
    int row_len = (int)strlen(row);
    for (int p = 0; p < len && p < row_len; p++) {
      unsigned char c = (unsigned char)tolower((unsigned char)row[p]);
      if (c < 'a' || c > 'z') continue;
      Composition &col = comp[p];
      size_t k = 0;
      while (k < col.size() && col[k].first != c) k++;
      if (k == col.size()) col.emplace_back(c, 0);
      col[k].second++;
    }
  }
  return comp;
}

// The two groups of an emission-table call.
struct Row_groups {
  Alignment *A[2];
  int ns[2];
  std::vector<int> rows[2];
  int *ls[2];
};

// A group whose first row's sequence (Alignment.order[row][0] in CL->S) has a
// profile template stands for every row of that profile. False when neither
// group has one. A profile with another column count than its sequence's
// residues ends the run.
bool profile_groups(Alignment *A1, Alignment *A2, int *ns, int **ls, Constraint_list *CL, Row_groups &G) {
  Alignment *A[2] = {A1, A2};
  bool any = false;
  for (int g = 0; g < 2; g++) {
    G.A[g] = A[g];
    G.ns[g] = ns[g];
    G.rows[g].assign(ls[g], ls[g] + ns[g]);
    int s = A[g]->order[ls[g][0]][0];
    Alignment *P = CL && CL->S && s >= 0 && s < CL->S->nseq ? seq2R_template_profile(CL->S, s) : nullptr;
    if (!P || P->nseq <= 0) continue;
    int residues = (int)strlen(A[g]->seq_al[ls[g][0]]), columns = (int)strlen(P->seq_al[0]);
    if (columns != residues)
      printf_exit(EXIT_FAILURE, stderr,
                  "\nERROR: the profile of sequence %s has %d columns for its %d residues: the pair hidden Markov "
                  "model cannot use it [FATAL:%s]\n",
                  CL->S->name[s], columns, residues, PROGRAM);
    any = true;
    G.A[g] = P;
    G.ns[g] = P->nseq;
    G.rows[g].clear();
    for (int r = 0; r < P->nseq; r++) G.rows[g].push_back(r);
  }
  G.ls[0] = G.rows[0].data();
  G.ls[1] = G.rows[1].data();
  return any;
}

}  // namespace

float **get_emitPairs(const char *matrix_name, const char *alphabet, float **p, const float *s) {
  if (!matrix_name || !matrix_name[0] || strcmp(matrix_name, "default") == 0 || last_applied == matrix_name)
    return p;
  int **M = read_matrice(matrix_name);
  if (!M)
    printf_exit(EXIT_FAILURE, stderr,
                "\nERROR: %s is not a substitution matrix: no pair emissions can be derived from it [FATAL:%s]\n",
                matrix_name, PROGRAM);
  last_applied = matrix_name;
  const float f = (float)(std::log(2.0) * 0.5);
  int n = (int)strlen(alphabet);
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) {
      float ss = s[i] * s[j];
      p[i][j] = (float)(ss * std::exp(M[alphabet[i] - 'A'][alphabet[j] - 'A'] * (double)f));
    }
  float sum = 0;
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) sum += p[i][j];
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) p[i][j] /= sum;
  free_int(M, -1);
  return p;
}

void ProbabilisticModel(int NumMatrixTypes, int NumInsertStates, const float *initDistribMat,
                        const float *emitSingle, float **emitPairs, const float *gapOpen, const float *gapExtend,
                        float **transMat, float *initialDistribution, float **matchProb, float **insProb,
                        float **transProb) {
  for (int i = 0; i < NumMatrixTypes; i++)
    for (int j = 0; j < NumMatrixTypes; j++) transMat[i][j] = 0;
  transMat[0][0] = 1;
  for (int k = 0; k < NumInsertStates; k++) {
    transMat[0][2 * k + 1] = gapOpen[2 * k];
    transMat[0][2 * k + 2] = gapOpen[2 * k + 1];
    transMat[0][0] -= gapOpen[2 * k] + gapOpen[2 * k + 1];
    transMat[2 * k + 1][2 * k + 1] = gapExtend[2 * k];
    transMat[2 * k + 2][2 * k + 2] = gapExtend[2 * k + 1];
    transMat[2 * k + 1][0] = 1 - gapExtend[2 * k];
    transMat[2 * k + 2][0] = 1 - gapExtend[2 * k + 1];
  }
  for (int i = 0; i < NumMatrixTypes; i++) {
    initialDistribution[i] = logf(initDistribMat[i]);
    for (int j = 0; j < NumMatrixTypes; j++) transProb[i][j] = logf(transMat[i][j]);
  }
  for (int c = 0; c < 256; c++) {
    for (int k = 0; k < NumMatrixTypes; k++) insProb[c][k] = logf(emitSingle[c]);
    for (int d = 0; d < 256; d++) matchProb[c][d] = logf(emitPairs[c][d]);
  }
}

Pair_hmm_model *declare_pair_hmm_model(const char *seq_type, const char *matrix_name) {
  // Proteins threaded on DNA keep their residue letters: the protein set.
  if (seq_type && strcmp(seq_type, "PROTEIN_DNA") == 0) seq_type = "PROTEIN";
  int set = -1;
  for (int i = 0; seq_type && i < N_SETS; i++)
    if (strcmp(seq_type, parameter_sets[i].type) == 0) set = i;
  if (set < 0)
    printf_exit(EXIT_FAILURE, stderr,
                "\nERROR: the pair hidden Markov model has no parameters for sequence type \"%s\" (DNA, RNA "
                "or PROTEIN) [FATAL:%s]\n",
                seq_type ? seq_type : "", PROGRAM);
  const Parameter_set &P = parameter_sets[set];
  int n = (int)strlen(P.alphabet);
  if (!work_pairs[set]) {
    work_pairs[set] = declare_float(n, n);
    work_single[set] = static_cast<float *>(vcalloc(n, sizeof(float)));
    for (int i = 0; i < n; i++) {
      work_single[set][i] = P.emitSingle[i];
      for (int j = 0; j < n; j++) work_pairs[set][i][j] = P.emitPairs[i * n + j];
    }
  }
  float **p = get_emitPairs(matrix_name, P.alphabet, work_pairs[set], work_single[set]);
  const float *s = work_single[set];

  int NumInsertStates = P.NumInsertStates;
  const float *init = P.initDistrib, *open = P.gapOpen, *extend = P.gapExtend;
  if (strcmp(P.type, "PROTEIN") == 0 && atoigetenv("NOBIPHASIC")) {
    NumInsertStates = 1;
    init = initDistrib1Default;
    open = gapOpen1Default;
    extend = gapExtend1Default;
  }

  Pair_hmm_model *M = static_cast<Pair_hmm_model *>(vcalloc(1, sizeof(Pair_hmm_model)));
  M->NumInsertStates = NumInsertStates;
  M->NumMatrixTypes = 2 * NumInsertStates + 1;
  int nmt = M->NumMatrixTypes;
  M->emitSingle = static_cast<float *>(vcalloc(256, sizeof(float)));
  M->emitPairs = declare_float(256, 256);
  for (int c = 0; c < 256; c++) {
    M->emitSingle[c] = P.single_default;
    for (int d = 0; d < 256; d++) M->emitPairs[c][d] = P.pair_default;
  }
  for (int i = 0; i < n; i++) {
    unsigned char li = (unsigned char)tolower((unsigned char)P.alphabet[i]);
    unsigned char ui = (unsigned char)toupper((unsigned char)P.alphabet[i]);
    M->emitSingle[li] = M->emitSingle[ui] = s[i];
    for (int j = 0; j <= i; j++) {
      unsigned char lj = (unsigned char)tolower((unsigned char)P.alphabet[j]);
      unsigned char uj = (unsigned char)toupper((unsigned char)P.alphabet[j]);
      for (unsigned char x : {li, ui})
        for (unsigned char y : {lj, uj}) M->emitPairs[x][y] = M->emitPairs[y][x] = p[i][j];
    }
  }
  M->transMat = declare_float(nmt, nmt);
  M->initialDistribution = static_cast<float *>(vcalloc(nmt, sizeof(float)));
  M->transProb = declare_float(nmt, nmt);
  M->insProb = declare_float(256, nmt);
  M->matchProb = declare_float(256, 256);
  ProbabilisticModel(nmt, NumInsertStates, init, M->emitSingle, M->emitPairs, open, extend, M->transMat,
                     M->initialDistribution, M->matchProb, M->insProb, M->transProb);
  M->letter_means = strcmp(P.type, "RNA") == 0;
  return M;
}

Pair_hmm_model *free_pair_hmm_model(Pair_hmm_model *M) {
  if (!M) return nullptr;
  vfree(M->emitSingle);
  free_float(M->emitPairs, -1);
  free_float(M->transMat, -1);
  vfree(M->initialDistribution);
  free_float(M->transProb, -1);
  free_float(M->insProb, -1);
  free_float(M->matchProb, -1);
  vfree(M);
  return nullptr;
}

namespace {

// Fills the emission tables from the rows ls[g] of A[g], L[g] columns long.
using Tot_prob_body = void (*)(Alignment *const A[2], const int *ns, int **ls, const int L[2], int NumMatrixTypes,
                               float **matchProb, float **insProb, float *TmatchProb, float ***TinsProb);

// Mode 'C' puts the profile groups in place of the rows where the pair has
// them; then body fills the tables.
int run_tot_prob(Tot_prob_body body, Alignment *A1, Alignment *A2, int *ns, int **ls, int NumMatrixTypes,
                 float **matchProb, float **insProb, float *TmatchProb, float ***TinsProb, Constraint_list *CL,
                 int mode) {
  Row_groups G;
  Alignment *A[2] = {A1, A2};
  if (mode == 'C' && profile_groups(A1, A2, ns, ls, CL, G)) {
    A[0] = G.A[0];
    A[1] = G.A[1];
    ns = G.ns;
    ls = G.ls;
  }
  int L[2];
  for (int g = 0; g < 2; g++) L[g] = (int)strlen(A[g]->seq_al[ls[g][0]]);
  body(A, ns, ls, L, NumMatrixTypes, matchProb, insProb, TmatchProb, TinsProb);
  return 1;
}

// Mean emissions over the residues of each column.
void tot_prob_means(Alignment *const A[2], const int *ns, int **ls, const int L[2], int NumMatrixTypes,
                    float **matchProb, float **insProb, float *TmatchProb, float ***TinsProb) {
  std::vector<Composition> comp[2];
  for (int g = 0; g < 2; g++) {
    std::vector<int> row_len(ns[g]);
    for (int r = 0; r < ns[g]; r++) row_len[r] = (int)strlen(A[g]->seq_al[ls[g][r]]);
    for (int p = 0; p < L[g]; p++)
      for (int k = 0; k < NumMatrixTypes; k++) {
        float sum = 0;
        int n = 0;
        for (int r = 0; r < ns[g]; r++) {
          unsigned char c = column_char(A[g]->seq_al[ls[g][r]], row_len[r], p);
          if (c == '-' || c == 0) continue;
          sum += insProb[c][k];
          n++;
        }
        TinsProb[g][k][p + 1] = n ? sum / n : 0;
      }
    comp[g] = group_compositions(A[g], ns[g], ls[g], L[g]);
  }
  int L2 = L[1];
  for (int i = 0; i <= L[0]; i++)
    for (int j = 0; j <= L2; j++) {
      float cell = 0;
      double weight = 0;
      if (i > 0 && j > 0) {
        for (const auto &u : comp[0][i - 1])
          for (const auto &v : comp[1][j - 1]) {
            cell += (double)u.second * v.second * matchProb[u.first][v.first];
            weight += (double)u.second * v.second;
          }
      }
      TmatchProb[(size_t)i * (L2 + 1) + j] = weight > 0 ? (float)(cell / weight) : 0;
    }
}

// Emissions weighted by the share of each letter in a column.
void tot_prob_shares(Alignment *const A[2], const int *ns, int **ls, const int L[2], int NumMatrixTypes,
                     float **matchProb, float **insProb, float *TmatchProb, float ***TinsProb) {
  thread_local Column_letters C[2];
  for (int g = 0; g < 2; g++) {
    group_letters(A[g], ns[g], ls[g], L[g], C[g]);
    for (int p = 0; p < L[g]; p++) {
      const int *x = &C[g].letter[(size_t)p * 20];
      const double *w = &C[g].share[(size_t)p * 20];
      for (int k = 0; k < NumMatrixTypes; k++) {
        float sum = 0;
        for (int e = 0; e < C[g].n[p]; e++) sum += w[e] * insProb[(unsigned char)PROFILE_LETTERS[x[e]]][k];
        TinsProb[g][k][p + 1] = sum;
      }
    }
  }
  // cell (i, j): the letters a of column i in order, for each the letters b
  // of column j in order, sum += w_a * w_b * matchProb; the sums of a row
  // are made together, rank by rank of group 2's letters
  const int L2 = L[1];
  thread_local Match_columns M;
  match_columns(C[1], L2, matchProb, M);
  const int ranks = (int)M.count.size();
  const bool wide = cpu_has_avx2();
  float *acc = M.acc.data();
  for (int i = 1; i <= L[0]; i++) {
    const int n0 = C[0].n[(size_t)i - 1];
    const int *x0 = &C[0].letter[(size_t)(i - 1) * 20];
    const double *w0 = &C[0].share[(size_t)(i - 1) * 20];
    std::fill(acc, acc + L2, 0.0f);
    for (int a = 0; a < n0; a++) {
      const float *cell = &M.cell[(size_t)x0[a] * M.total];
      for (int b = 0; b < ranks; b++) {
        const size_t at = (size_t)M.start[(size_t)b];
        if (wide)
          add_rank_avx2(acc, &M.share[at], cell + at, M.count[(size_t)b], w0[a]);
        else
          add_rank(acc, &M.share[at], cell + at, M.count[(size_t)b], w0[a]);
      }
    }
    float *out = TmatchProb + (size_t)i * (L2 + 1);
    for (int k = 0; k < L2; k++) out[M.pos[(size_t)k] + 1] = acc[k];
  }
}

}  // namespace

int get_tot_prob(Alignment *A1, Alignment *A2, int *ns, int **ls, int NumMatrixTypes, float **matchProb,
                 float **insProb, float *TmatchProb, float ***TinsProb, Constraint_list *CL, int mode) {
  return run_tot_prob(tot_prob_means, A1, A2, ns, ls, NumMatrixTypes, matchProb, insProb, TmatchProb, TinsProb, CL,
                      mode);
}

int get_tot_prob2(Alignment *A1, Alignment *A2, int *ns, int **ls, int NumMatrixTypes, float **matchProb,
                  float **insProb, float *TmatchProb, float ***TinsProb, Constraint_list *CL, int mode) {
  return run_tot_prob(tot_prob_shares, A1, A2, ns, ls, NumMatrixTypes, matchProb, insProb, TmatchProb, TinsProb, CL,
                      mode);
}

int pair_hmm_letter_class(unsigned char c, int letter_means) {
  if (letter_means) {
    const int l = tolower(c);
    if (l >= 'a' && l <= 'z') return l - 'a';
    return c == '-' ? 26 : PAIR_HMM_CLASSES - 1;
  }
  const int x = profile_codes()[c];
  return x >= 0 ? x : 20;
}

void pair_hmm_class_tables(const Pair_hmm_model *M, float tm[][PAIR_HMM_CLASSES], float ti[PAIR_HMM_CLASSES]) {
  float **matchProb = M->matchProb, **insProb = M->insProb;
  for (int a = 0; a < PAIR_HMM_CLASSES; a++) {
    ti[a] = 0;
    for (int b = 0; b < PAIR_HMM_CLASSES; b++) tm[a][b] = 0;
  }
  if (M->letter_means) {
    // get_tot_prob's means over one row: a letter's own cells (both cases
    // have the same emissions); '-' emits nothing; any other byte has the
    // set's default single emission (that of byte 0) and no match cell
    for (int a = 0; a < 26; a++) {
      ti[a] = insProb['a' + a][0];
      for (int b = 0; b < 26; b++) tm[a][b] = matchProb['a' + a]['a' + b];
    }
    ti[PAIR_HMM_CLASSES - 1] = insProb[0][0];
    return;
  }
  // one letter of share 1 per column, or none: the sums of get_tot_prob2
  for (int a = 0; a <= 20; a++) {
    const unsigned char x = a < 20 ? (unsigned char)PROFILE_LETTERS[a] : 0;
    float sum = 0;
    if (a < 20) sum += 1.0 * insProb[x][0];
    ti[a] = sum;
    for (int b = 0; b <= 20; b++) {
      const unsigned char y = b < 20 ? (unsigned char)PROFILE_LETTERS[b] : 0;
      float cell = 0;
      if (a < 20 && b < 20) cell += 1.0 * 1.0 * matchProb[x][y];
      tm[a][b] = cell;
    }
  }
}

bool pair_hmm_plain_sequences(Alignment *A1, Alignment *A2, int *ns, int **ls, Constraint_list *CL) {
  Row_groups G;
  return ns[0] == 1 && ns[1] == 1 && !profile_groups(A1, A2, ns, ls, CL, G);
}
