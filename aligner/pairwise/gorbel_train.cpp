/*
 * Trains one log-odds matrix per channel by repeated alignment. A cycle aligns the chosen pairs
 * under the present matrices, counts the paired symbols, turns the counts into scores and writes
 * them to files. The names of those files become the matrix names of the next cycle, so the
 * written files carry the scores from one cycle to the next. Training ends when the matrices
 * hardly change or the cycle limit is reached. The pair list and the log-odds mode outlive a
 * training until reset_gorbel_training.
 */
#include "pairwise/gorbel_train.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "alnfiles/similarity_cache.h"
#include "alnutil/residue_groups.h"
#include "alphabet/matrices.h"
#include "formats/matrix_writers.h"
#include "pairwise/gorbel_pair.h"
#include "records/alignment.h"
#include "base/array_stats.h"
#include "base/arrays.h"
#include "base/debug_env.h"
#include "base/errors.h"
#include "system/file_access.h"
#include "system/file_utils.h"
#include "base/memory.h"
#include "base/param_strings.h"
#include "base/program_info.h"
#include "records/sequence.h"
#include "base/timing.h"

namespace {

int logodd_mode = 0;
bool pairs_made = false;
// The sampled pairs are kept so that the cycles align the same ones; the change between two
// matrices then reflects the scores and not a new draw.
std::vector<std::pair<int, int>> kept_pairs;
bool seeded = false;
int used_blocks = 0;  // channel blocks counted by the current pass

bool has(const char *parameters, const char *key) { return parameters && strstr(parameters, key); }

// Sets the entries for row a and column b alone, in their upper and lower case forms; callers loop
// over both orders to fill the mirror entries.
void set_both_cases(int **M, char a, char b, int v) {
  for (char x : {(char)toupper((unsigned char)a), (char)tolower((unsigned char)a)})
    for (char y : {(char)toupper((unsigned char)b), (char)tolower((unsigned char)b)}) {
      const int i = (unsigned char)x - 'A', j = (unsigned char)y - 'A';
      if (i >= 0 && j >= 0 && i < ZV_MATRIX_SIZE && j < ZV_MATRIX_SIZE) M[i][j] = v;
    }
}

int cell(int **M, char a, char b) {
  const int i = (unsigned char)a - 'A', j = (unsigned char)b - 'A';
  if (!M || i < 0 || j < 0 || i >= ZV_MATRIX_SIZE || j >= ZV_MATRIX_SIZE) return 0;
  return M[i][j];
}

void copy_file(const std::string &from, const std::string &to) {
  if (!util_copy(from.c_str(), to.c_str()))
    printf_exit(1, stderr, "\nERROR: could not copy %s to %s [FATAL:%s]\n", from.c_str(), to.c_str(), PROGRAM);
}

// Euclidean distance over the alphabet's entries: differences of 6 and 8 give 10. Without a
// previous matrix the large value keeps the training going.
double channel_delta(int **prev, int **cur, const char *alphabet) {
  if (!prev) return 100000;
  double s = 0;
  for (const char *x = alphabet; *x; x++)
    for (const char *y = alphabet; *y; y++) {
      const double d = cell(prev, *x, *y) - cell(cur, *x, *y);
      s += d * d;
    }
  return sqrt(s);
}

}  // namespace

void check_gorbel_parameters(const char *parameters) {
  if (!parameters || !parameters[0]) return;
  const size_t n = strlen(parameters);
  if (parameters[0] != '_' || parameters[n - 1] != '_')
    printf_exit(1, stderr, "ERROR: parameters must start and finish with an underscore: _parameters_ [FATAL:%s]\n",
                PROGRAM);
}

// Call this before training on another set, because kept_pairs holds row indices of the set it was
// drawn from.
void reset_gorbel_training(void) {
  logodd_mode = 0;
  pairs_made = false;
  kept_pairs.clear();
}

// Averages the pairs of different symbols, each once: -200, -400 and -300 give -300. Training uses
// the mean as the channel's gap score. An alphabet of one symbol gives 0, which makes gorbel_score
// fall back on the matrix's own gap entry.
double gorbel_mat_mean(int **M, const char *alphabet) {
  double s = 0;
  int n = 0;
  const int l = (int)strlen(alphabet);
  for (int i = 0; i < l; i++)
    for (int j = i + 1; j < l; j++, n++) s += cell(M, alphabet[i], alphabet[j]);
  return n ? s / n : 0;
}

double **gorbel_aln2fmat(Alignment *A, double **F, int threshold, int channel, int nch, const char *parameters) {
  const int L = A->len_aln / nch, start = channel * L;
  Alignment *B = declare_aln2(2, L + 1);
  for (int r = 0; r < 2; r++) {
    memcpy(B->seq_al[r], A->seq_al[r] + start, (size_t)L);
    B->seq_al[r][L] = '\0';
  }
  B->nseq = 2;
  B->len_aln = L;
  // Modes 5 and 6 of gorbel_aln2id read the score, so the block carries that of the whole
  // alignment.
  B->score_aln = B->score = A->score_aln;
  // "_TWE00_" gives a flat weight of 100. Otherwise the lowest numbered key present picks the
  // identity mode, with 3 as the default; the threshold below uses mode 3 whatever the weight.
  int w = 100;
  if (!has(parameters, "_TWE00_")) {
    int mode = 3;
    for (int m = 1; m <= 6; m++) {
      char key[32];
      snprintf(key, sizeof key, "_TWE0%d_", m);
      if (has(parameters, key)) {
        mode = m;
        break;
      }
    }
    w = (int)gorbel_aln2id(B, mode);
  }
  if ((int)gorbel_aln2id(B, 3) >= threshold) {
    used_blocks++;
    for (int c = 0; c < L; c++) {
      const int a = tolower((unsigned char)B->seq_al[0][c]), b = tolower((unsigned char)B->seq_al[1][c]);
      // Symbols index F by their lower-case code, while columns 0 and 1 hold a symbol's plain and
      // weighted counts. One column pairing a with b at weight 80 adds 80 to F[a][b], 1 to
      // F[a][0], 80 to F[a][1], 2 to F[0][0] and 160 to F[1][1].
      F[a][b] += w;
      F[a][0] += 1;
      F[a][1] += w;
      F[b][0] += 1;
      F[b][1] += w;
      F[0][0] += 2;
      F[1][1] += 2.0 * w;
    }
  }
  free_aln(B);
  return F;
}

double ***gorbel_seq2gorbel_fmat(Sequence *S, double *gap, char **names, int threshold, int sample, int nch,
                                 const char *parameters) {
  double ***F = static_cast<double ***>(vcalloc(nch, sizeof(double **)));
  for (int k = 0; k < nch; k++) F[k] = declare_double(GORBEL_FMAT_SIZE, GORBEL_FMAT_SIZE);
  const int n = S->nseq;
  used_blocks = 0;
  // A positive sample draws that many random pairs, repeats allowed; a negative one keeps pairs
  // whose similarity is above its absolute value, so -40 keeps those over 40; 0 takes every pair
  // once, which is 6 for four sequences.
  std::vector<std::pair<int, int>> pairs;
  if (sample > 0) {
    if (!pairs_made) {
      if (!seeded) vsrand(0), seeded = true;
      // Fewer than two sequences: no pair can be drawn.
      while (n >= 2 && (int)kept_pairs.size() < sample) {
        const int a = rand() % n, b = rand() % n;
        if (a != b) kept_pairs.emplace_back(a, b);
      }
      pairs_made = true;
    }
    pairs = kept_pairs;
  } else if (sample < 0) {
    if (!pairs_made) {
      int **sim = seq2sim_mat(S, "idmat");
      for (int i = 0; i < n; i++)
        for (int j = i + 1; j < n; j++) {
          fprintf(stderr, "\n%s %s: %d", S->name[i], S->name[j], sim[i][j]);
          if (sim[i][j] > -sample) {
            kept_pairs.emplace_back(i, j);
            fprintf(stderr, "\nKeep %s Vs %s : %d%% ID", S->name[i], S->name[j], sim[i][j]);
          }
        }
      free_int(sim, -1);
      pairs_made = true;
    }
    pairs = kept_pairs;
  } else {
    for (int i = 0; i < n; i++)
      for (int j = i + 1; j < n; j++) pairs.emplace_back(i, j);
  }
  int done = 0;
  for (const auto &p : pairs) {
    Alignment *A = align_gorbel_sequences(S->seq[p.first], S->seq[p.second], names, gap, nch, parameters);
    for (int k = 0; k < nch; k++) gorbel_aln2fmat(A, F[k], threshold, k, nch, parameters);
    free_aln(A);
    output_completion(stderr, done++, (int)pairs.size(), 1, "Sample");
  }
  fprintf(stderr, "\n\tSample_size: %d Used alignments: %d\n", (int)pairs.size(), used_blocks);
  return F;
}

int **gorbel_fmat2gorbel_logodd_mat(double **F, const char *alphabet) {
  for (const char *x = alphabet; *x; x++) {
    const int a = tolower((unsigned char)*x);
    fprintf(stderr, "\n\tSymbol %c Freq %5.2f %%", *x, F[0][0] ? 100 * F[a][0] / F[0][0] : 0.0);
  }
  int **M = declare_int(ZV_MATRIX_SIZE, ZV_MATRIX_SIZE);
  for (const char *x = alphabet; *x; x++)
    for (const char *y = alphabet; *y; y++) {
      const int a = tolower((unsigned char)*x), b = tolower((unsigned char)*y);
      double score;
      // Mode 0 averages two log ratios of changed to unchanged counts. With 99 on both diagonal
      // entries and 9 in both others, each ratio is 0.1 and the score is -2302; a symbol against
      // itself gives 0. The added 1 keeps the logarithm defined for unseen pairs.
      if (logodd_mode == 0) {
        score = 1000 * 0.5 * (log((1 + F[a][b]) / (1 + F[a][a])) + log((1 + F[b][a]) / (1 + F[b][b])));
      } else {
        const double t = 1 + F[1][1];
        score = 1000 * log(((F[a][b] + F[b][a] + 1) / t) / (((1 + F[a][1]) / t) * ((1 + F[b][1]) / t) * 2));
      }
      set_both_cases(M, *x, *y, (int)score);
    }
  return M;
}

char **output_gorbel_mat_list(int ***matrices, double *gap, char **alphabets, int nch, const char *suffix, int cycle,
                              char **names) {
  const std::string s = suffix ? suffix : "";
  const std::string list = "gorbel_matrix" + s + ".cycle_" + std::to_string(cycle + 1) + ".mat_list";
  FILE *fp = vfopen(list.c_str(), "w");
  fprintf(stderr, "\n\tOutput Gorbel Matrix: %s", list.c_str());
  for (int k = 0; k < nch; k++) {
    // File names count from 1, so channel 0 in cycle 0 is written as ch_1.cy_1, then copied to
    // ch_1.cy_last and matrix.ch0. names[k] is overwritten with the new name and needs room for
    // 1000 characters.
    const std::string name =
        "gorbel_matrix" + s + ".ch_" + std::to_string(k + 1) + ".cy_" + std::to_string(cycle + 1) + ".gorbel_mat";
    snprintf(names[k], 1000, "%s", name.c_str());
    fprintf(stderr, "\n\t  Channel %d Matrix: %s", k + 1, name.c_str());
    output_gorbel_mat(matrices[k], name.c_str(), (float)gap[k], alphabets[k]);
    const std::string last = "gorbel_matrix" + s + ".ch_" + std::to_string(k + 1) + ".cy_last.gorbel_mat";
    copy_file(name, last);
    copy_file(last, "matrix.ch" + std::to_string(k) + ".gorbel_mat");
    fprintf(fp, "%s\n", name.c_str());
  }
  vfclose(fp);
  return names;
}

int gorbel_mat2gorbel_id_mat(int **M, const char *name, const char *alphabet, const char *zero, const char *one,
                             int threshold, const char *file) {
  if (!M && !name) return 0;
  int **src = M ? M : read_matrice(name);
  int **I = declare_int(ZV_MATRIX_SIZE, ZV_MATRIX_SIZE);
  for (const char *x = alphabet; *x; x++)
    for (const char *y = alphabet; *y; y++) set_both_cases(I, *x, *y, cell(src, *x, *y) >= threshold ? 1000 : 0);
  for (const char *o = one ? one : ""; *o; o++)
    for (const char *y = alphabet; *y; y++) set_both_cases(I, *o, *y, 1000);
  // Runs after the loop for one, so a symbol listed in both strings ends up with 0 in its row.
  for (const char *z = zero ? zero : ""; *z; z++)
    for (const char *y = alphabet; *y; y++) set_both_cases(I, *z, *y, 0);
  output_gorbel_mat(I, file, 0, alphabet);
  free_int(I, -1);
  if (!M) free_int(src, -1);
  return 1;
}

int **gorbel_seq2trained_gorbel_mat(Sequence *S, const char *parameters_in) {
  const char *parameters = parameters_in ? parameters_in : "";
  check_gorbel_parameters(parameters);
  int threshold = 0, sample = 0, nch = 1;
  strget_param(parameters, "_THR", "0", "%d", &threshold);
  strget_param(parameters, "_SAMPLE", "0", "%d", &sample);
  if (has(parameters, "_PARALOGOUS")) {
    int p = 0;
    strget_param(parameters, "_PARALOGOUS", "0", "%d", &p);
    // The negative sign selects the similarity filter, and "_PARALOGOUS" thereby overrides
    // "_SAMPLE".
    sample = -p;
  }
  strget_param(parameters, "_CHANNEL", "1", "%d", &nch);
  if (nch < 1) nch = 1;
  if (has(parameters, "_TGEPF")) {
    float tg = 50;
    strget_param(parameters, "_TGEPF", "50", "%f", &tg);
    set_gorbel_tg_factor(tg / 100.0);
  }
  if (has(parameters, "_PAMLOGODD_")) logodd_mode = 1;

  const int m = S->nseq / nch;
  std::vector<char *> alphabets((size_t)nch);
  // The alphabets must be taken before seq2gorbel_seq, which joins the channel rows and lowers
  // nseq.
  for (int k = 0; k < nch; k++) alphabets[(size_t)k] = array2alphabet(S->seq + k * m, m, "-.");
  seq2gorbel_seq(S, nch);
  gorbel_mat2gorbel_id_mat(nullptr, "idmat", alphabets[0], "X", "", 1, "gorbel_idmat");

  char **names = declare_char(nch, 1000);
  for (int k = 0; k < nch; k++) snprintf(names[k], 1000, "idmat");
  std::vector<double> gap((size_t)nch, 0);
  std::vector<int **> cur((size_t)nch, nullptr), prev((size_t)nch, nullptr);

  // One training pass. names and gap go in as the scoring to align with and come out describing
  // the new matrices, so the files are written last, once the scores and gap means exist.
  auto count_cycle = [&](int cycle) {
    double ***F = gorbel_seq2gorbel_fmat(S, gap.data(), names, threshold, sample, nch, parameters);
    for (int k = 0; k < nch; k++) {
      cur[(size_t)k] = gorbel_fmat2gorbel_logodd_mat(F[k], alphabets[(size_t)k]);
      gap[(size_t)k] = gorbel_mat_mean(cur[(size_t)k], alphabets[(size_t)k]);
      free_double(F[k], -1);
    }
    vfree(F);
    output_gorbel_mat_list(cur.data(), gap.data(), alphabets.data(), nch, "", cycle, names);
  };
  count_cycle(0);
  printf("\n");

  double delta = 0;
  // In cycle 1 no previous matrix exists, so delta is 100000 and at least two passes are made.
  // Later, the distance averaged over the channels has to fall to 10 or less.
  for (int cycle = 1;; cycle++) {
    delta = 0;
    for (int k = 0; k < nch; k++) delta += channel_delta(prev[(size_t)k], cur[(size_t)k], alphabets[(size_t)k]);
    delta /= nch;
    if (delta <= 10) break;
    if (cycle > GORBEL_MAX_CYCLES) {
      add_warning(stderr, "\nWarning: gorbel matrix training did not converge in %d cycles (Delta=%d) [WARNING:%s]",
                  GORBEL_MAX_CYCLES, (int)delta, PROGRAM);
      break;
    }
    printf("\nDelta=%d: ", (int)delta);
    for (int k = 0; k < nch; k++) {
      // The matrix from two passes ago is released before the current one takes its place.
      if (prev[(size_t)k]) free_int(prev[(size_t)k], -1);
      prev[(size_t)k] = cur[(size_t)k];
      cur[(size_t)k] = nullptr;
    }
    printf("\n");
    count_cycle(cycle);
  }
  printf("\nDelta=%d Mat: ", (int)delta);
  for (int k = 0; k < nch; k++) printf("%s ", names[k]);
  printf("\n");

  // The caller receives the matrix of channel 0 and must free it; those of the other channels are
  // freed here and remain in the files just written.
  int **result = cur[0];
  for (int k = 0; k < nch; k++) {
    if (prev[(size_t)k]) free_int(prev[(size_t)k], -1);
    if (k > 0) free_int(cur[(size_t)k], -1);
    vfree(alphabets[(size_t)k]);
  }
  free_char(names, -1);
  return result;
}
