// Word-composition vectors and k-means operations on alignment rows.
#include "alnutil/composition.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kmeans/kmeans.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "base/memory.h"
#include "base/program_info.h"
#include "base/residues.h"

namespace {

// Counters of the k-letter words, one table per word length, kept for the
// process.
int *word_counters(int k)
{
  // The index is the word length, so k must stay within 0 to 4. A table has to hold zeros when
  // seq2words starts counting in it, and seq2words keeps that rule by clearing the counts as it
  // reads them.
  static int *counters[5];
  if (!counters[k]) {
    size_t size = 1;
    for (int i = 0; i < k; i++) size *= 26;
    counters[k] = (int *)vcalloc(size, sizeof(int));
  }
  return counters[k];
}

// Slides a window of k letters over s, counts the words in the shared table, then divides by the
// number of counted windows. For "acac" and k = 2 the windows are ac, ca and ac, so out[2] becomes
// 2/3 and out[52] becomes 1/3.
double *seq2words(const char *s, double *out, int k)
{
  size_t size = 1;
  for (int i = 0; i < k; i++) size *= 26;
  if (!out) out = (double *)vcalloc(size, sizeof(double));
  int *count = word_counters(k);
  long total = 0;
  const int len = s ? (int)strlen(s) : 0;
  for (int i = 0; i + k <= len; i++) {
    size_t word = 0;
    bool ok = true;
    for (int j = 0; j < k && ok; j++) {
      const int c = tolower((unsigned char)s[i + j]);
      if (c < 'a' || c > 'z') ok = false;
      // A character outside a to z makes this value meaningless, but ok is already false by then,
      // so the loop ends and the window is dropped before word serves as an index.
      word = word * 26 + (size_t)(c - 'a');
    }
    if (!ok) continue;
    count[word]++;
    total++;
  }
  for (size_t w = 0; w < size; w++) {
    out[w] = total ? (double)count[w] / (double)total : 0.0;
    // Later calls with the same k share this table, so counts left here would leak into the next
    // sequence.
    count[w] = 0;
  }
  return out;
}

// The order matters: the word modes come first, so m <= KM_TETRAA tests for them and 2 + m gives
// the word length. The values also index the word list in km_mode.
enum Km_mode { KM_DIAA, KM_TRIAA, KM_TETRAA, KM_MSAR, KM_MSA1, KM_MSA2, KM_MSA3, KM_MSA4 };

Km_mode km_mode(const char *mode)
{
  static const char *words[] = {"diaa", "triaa", "tetraa", "msar", "msa1", "msa2", "msa3", "msa4"};
  // The order of the list decides, not the position in the text: "msa1_diaa" gives KM_DIAA.
  for (int i = 0; i < 8; i++)
    if (mode && strstr(mode, words[i])) return (Km_mode)i;
  return KM_TRIAA;
}

// Because gaps go before the words are counted, a word can span them: "a-c" contributes ac.
std::string ungapped(const char *row)
{
  std::string out;
  for (const char *p = row; *p; p++)
    if (!is_gap(*p)) out += *p;
  return out;
}

// Raw features of every row (n rows of F values).
std::vector<std::vector<double>> raw_features(Alignment *A, Km_mode m, const char *mode)
{
  const int n = A->nseq, L = A->len_aln;
  std::vector<std::vector<double>> f((size_t)n);
  if (m <= KM_TETRAA) {
    const int k = 2 + (int)m;
    size_t size = 1;
    for (int i = 0; i < k; i++) size *= 26;
    for (int r = 0; r < n; r++) {
      f[r].assign(size, 0.0);
      seq2words(ungapped(A->seq_al[r]).c_str(), f[r].data(), k);
    }
    return f;
  }
  if (m == KM_MSAR) {
    if (L <= 110)
      printf_exit(1, stderr,
                  "\nERROR: k-means vectors of mode msar need an alignment of more than 110 columns (%d given) "
                  "[mode=%s][FATAL:%s]\n",
                  L, mode ? mode : "", PROGRAM);
    // The check above keeps the modulus positive. start is at most L - 111, so the 100 columns
    // read below stay inside the row. It is drawn once, before the loop, so that the rows are
    // compared over the same columns.
    const int start = rand() % (L - 110);
    for (int r = 0; r < n; r++) {
      f[r].assign(101, 0.0);
      for (int c = 0; c < 100; c++) f[r][c] = is_gap(A->seq_al[r][start + c]) ? 1 : 0;
    }
    return f;
  }
  int run = 0;  // msa4: gaps since the previous residue, across rows
  for (int r = 0; r < n; r++) {
    f[r].assign((size_t)L, 0.0);
    for (int c = 0; c < L; c++) {
      const char x = A->seq_al[r][c];
      const bool gap = is_gap(x);
      switch (m) {
        case KM_MSA1: f[r][c] = gap ? 1 : 0; break;
        case KM_MSA2: f[r][c] = (unsigned char)x; break;
        // The last ten columns stay 0 whatever they hold.
        case KM_MSA3: f[r][c] = (c < L - 10 && gap) ? 10 : 0; break;
        default:
          if (gap) {
            run++;
          } else {
            // For "a--c" the value 2 lands on the column of c, while the gap columns keep 0.
            f[r][c] = run;
            run = 0;
          }
      }
    }
  }
  return f;
}

// The composition table of every row over all F words of k letters,
// then the scaled length; the layout of aln2km_vector.
double **word_vectors(Alignment *A, int k, int F, int *dim)
{
  const int n = A->nseq;
  // Columns 0 to F - 1 hold the words and F the length. With dim = F + 1 the class place is F + 2
  // and the row index F + 3, hence F + 4 columns.
  double **V = declare_double(n, F + 4);
  double total = 0, total_len = 0;
  for (int r = 0; r < n; r++) {
    const std::string s = ungapped(A->seq_al[r]);
    seq2words(s.c_str(), V[r], k);
    for (int i = 0; i < F; i++) total += V[r][i];
    V[r][F] = (double)s.size();
    total_len += V[r][F];
  }
  const double mean_value = F > 0 ? total / ((double)n * F) : 0;
  const double mean_len = total_len / n;
  // Makes the average length feature equal the average word feature, so that raw lengths do not
  // swamp the distances. With k = 2 and rows of 100 and 300 residues, each having counted words,
  // the mean word value is 1/676 and the lengths become 0.5/676 and 1.5/676.
  const double scale = mean_len > 0 ? mean_value / mean_len : 0;
  for (int r = 0; r < n; r++) {
    V[r][F] *= scale;
    V[r][F + 3] = r;
  }
  *dim = F + 1;
  return V;
}

}  // namespace

double *seq2diaa(const char *s, double *out) { return seq2words(s, out, 2); }
double *seq2triaa(const char *s, double *out) { return seq2words(s, out, 3); }
double *seq2tetraa(const char *s, double *out) { return seq2words(s, out, 4); }

// Takes a direct route for word modes that keep every feature. Otherwise it builds the raw
// features, lists the columns to keep, and copies those into the table in the order of keep.
double **aln2km_vector(Alignment *aln, const char *mode, int *dim)
{
  const Km_mode m = km_mode(mode);
  const int n = aln->nseq;
  const bool words = m <= KM_TETRAA;
  if (words && n > 0) {
    int F = 1;
    for (int i = 0; i < 2 + (int)m; i++) F *= 26;
    // every word kept: the counts go straight into the table, which is
    // large (17,576 words of three letters)
    if (*dim <= 0 || *dim >= F) return word_vectors(aln, 2 + (int)m, F, dim);
  }
  std::vector<std::vector<double>> f = raw_features(aln, m, mode);
  // Without rows F is 0, which leads to the keep-everything branch and so avoids the divisions by
  // n further down.
  const int F = n ? (int)f[0].size() : 0;
  const char *mode_text = mode ? mode : "";
  int c = *dim;
  std::vector<int> keep;
  if (c <= 0 || c >= F) {
    c = F;
    if (F == 0) fprintf(stderr, "\n\t-- 1-Keep %d components out of %d [mode=%s]\n", c, F, mode_text);
    for (int i = 0; i < F; i++) keep.push_back(i);
  } else if (c > 100) {
    // No ranking here: the features are taken in their own order, and the branch above guarantees
    // c < F.
    for (int i = 0; i < c; i++) keep.push_back(i);
  } else {
    std::vector<double> sd((size_t)F, 0.0);
    double S = 0;
    for (int i = 0; i < F; i++) {
      double sum = 0, sq = 0;
      for (int r = 0; r < n; r++) {
        sum += f[r][i];
        sq += f[r][i] * f[r][i];
      }
      const double var = sq / n - (sum / n) * (sum / n);
      // Rounding can push the variance of a constant feature slightly below zero, which sqrt must
      // not see.
      sd[i] = var > 0 ? sqrt(var) : 0;
      S += sd[i];
    }
    std::vector<int> order((size_t)F);
    for (int i = 0; i < F; i++) order[i] = i;
    // A stable sort leaves features of equal spread in index order, so the choice is reproducible.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return sd[a] > sd[b]; });
    double running = 0;
    for (int i = 0; i < F; i++) {
      running += sd[order[i]];
      // Stops before the feature that would exceed the share. With spreads 5, 3, 2 and c = 60 the
      // limit is 6: 5 fits, 8 does not, so one feature is kept. If all spreads are 0 the test
      // never holds and every feature stays.
      if (running > c * S / 100) break;
      keep.push_back(order[i]);
    }
    c = (int)keep.size();
    if (c == 0) fprintf(stderr, "\n\t-- 2-Keep %d components out of %d [mode=%s]\n", c, F, mode_text);
  }
  const int out_dim = c + (words ? 1 : 0);
  double **V = declare_double(n > 0 ? n : 1, out_dim + 3);
  double total = 0, total_len = 0;
  for (int r = 0; r < n; r++) {
    for (int i = 0; i < c; i++) {
      V[r][i] = f[r][keep[i]];
      total += V[r][i];
    }
    if (words) {
      // The length is added after the selection, so the spread filter cannot drop it.
      V[r][c] = (double)ungapped(aln->seq_al[r]).size();
      total_len += V[r][c];
    }
  }
  if (words && n > 0) {
    // the length scaled to the size of the other features
    const double mean_value = c > 0 ? total / ((double)n * c) : 0;
    const double mean_len = total_len / n;
    const double scale = mean_len > 0 ? mean_value / mean_len : 0;
    for (int r = 0; r < n; r++) V[r][c] *= scale;
  }
  for (int r = 0; r < n; r++) V[r][out_dim + 2] = r;
  *dim = out_dim;
  return V;
}

// Sparse counterpart of word_vectors: it sorts the word numbers of a row and turns runs of equal
// numbers into cells, which avoids a table of n * F values. For other modes or no rows, *dim is
// left untouched.
std::vector<Km_cells> aln2km_cells(Alignment *aln, const char *mode, int *dim)
{
  const Km_mode m = km_mode(mode);
  const int n = aln->nseq;
  std::vector<Km_cells> rows;
  if (m > KM_TETRAA || n == 0) return rows;
  const int k = 2 + (int)m;
  int F = 1;
  for (int i = 0; i < k; i++) F *= 26;
  rows.resize((size_t)n);
  double total = 0, total_len = 0;
  std::vector<int> words;
  for (int r = 0; r < n; r++) {
    const std::string s = ungapped(aln->seq_al[r]);
    // the windows of k letters, as seq2words counts them
    words.clear();
    for (size_t i = 0; i + (size_t)k <= s.size(); i++) {
      int word = 0;
      bool ok = true;
      for (int j = 0; j < k && ok; j++) {
        const int c = tolower((unsigned char)s[i + (size_t)j]);
        if (c < 'a' || c > 'z') ok = false;
        word = word * 26 + (c - 'a');
      }
      if (ok) words.push_back(word);
    }
    std::sort(words.begin(), words.end());
    Km_cells &row = rows[(size_t)r];
    for (size_t i = 0; i < words.size();) {
      size_t j = i;
      while (j < words.size() && words[j] == words[i]) j++;
      row.push_back({words[i], (double)(j - i) / (double)words.size()});
      total += row.back().second;
      i = j;
    }
    // Index F lies above every word number, so the cells of a row stay in ascending order.
    row.push_back({F, (double)s.size()});
    total_len += (double)s.size();
  }
  // The absent cells count as zeros, so the divisor is still n * F and the scale follows the same
  // formula as in word_vectors.
  const double mean_value = total / ((double)n * F);
  const double mean_len = total_len / n;
  const double scale = mean_len > 0 ? mean_value / mean_len : 0;
  for (Km_cells &row : rows) {
    row.back().second *= scale;
    // Drops a zero length cell, so a row without residues ends up empty.
    if (row.back().second == 0) row.pop_back();
  }
  *dim = F + 1;
  return rows;
}

// Works in two passes, first the mean of the members and then the member closest to it. The class
// is read from column dim + 1, so the clustering must have run before.
int km_group2centroid(int klass, double **vectors, int n, int dim, int *size)
{
  std::vector<double> mean((size_t)(dim > 0 ? dim : 0), 0.0);
  int members = 0;
  for (int r = 0; r < n; r++) {
    if ((int)vectors[r][dim + 1] != klass) continue;
    members++;
    for (int x = 0; x < dim; x++) mean[x] += vectors[r][x];
  }
  if (size) *size = members;
  if (!members) return -1;
  for (int x = 0; x < dim; x++) mean[x] /= members;
  int best = -1;
  double best_d = 0;
  for (int r = 0; r < n; r++) {
    if ((int)vectors[r][dim + 1] != klass) continue;
    double d = 0;
    for (int x = 0; x < dim; x++) d += (vectors[r][x] - mean[x]) * (vectors[r][x] - mean[x]);
    // Squared distances are enough for ranking, and the strict comparison keeps the earliest row
    // on ties.
    if (best < 0 || d < best_d) {
      best = r;
      best_d = d;
    }
  }
  return best;
}

int *km2centroids(Alignment *aln, int k, const char *mode, int *flags)
{
  const int n = aln->nseq;
  const int clusters = std::min(k, n);
  // On entry this is a percentage of the spread; aln2km_vector replaces it with the feature count
  // that the later calls need.
  int dim = 60;
  double **V = aln2km_vector(aln, mode, &dim);
  km_kmeans(V, n, dim, clusters, 0.0001, nullptr);
  // Must come before the loop below, which sets the representatives back to 0.
  for (int r = 0; r < n; r++)
    if (flags[r] == 0) flags[r] = -1;
  for (int c = 0; c < clusters; c++) {
    int size = 0;
    const int r = km_group2centroid(c, V, n, dim, &size);
    // A cluster without members has no representative, so fewer than clusters rows may be chosen.
    if (r < 0) continue;
    flags[r] = 0;
    char comment[64];
    snprintf(comment, sizeof comment, "Kmeans Cluster Size: %4d", size);
    set_text_row(aln->seq_comment, r, comment);
  }
  free_double(V, -1);
  return flags;
}

int *seq2kmeans_class(Alignment *aln, int k, const char *mode)
{
  const int n = aln->nseq;
  int dim = 60;
  double **V = aln2km_vector(aln, mode, &dim);
  km_kmeans(V, n, dim, std::min(k, n), 0.0001, nullptr);
  int *out = (int *)vcalloc(n > 0 ? n : 1, sizeof(int));
  // The classes are copied out because the table that holds them is freed next.
  for (int r = 0; r < n; r++) out[r] = (int)V[r][dim + 1];
  free_double(V, -1);
  return out;
}

int **aln2sim_mat_km(Alignment *aln, const char *mode)
{
  const int n = aln->nseq;
  int dim = 60;
  double **V = aln2km_vector(aln, mode, &dim);
  // The distances are stored first because the scaling needs the largest of them.
  std::vector<std::vector<double>> d((size_t)n, std::vector<double>((size_t)n, 0.0));
  double D = 0;
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) {
      double s = 0;
      for (int x = 0; x < dim; x++) s += (V[i][x] - V[j][x]) * (V[i][x] - V[j][x]);
      d[(size_t)i][(size_t)j] = sqrt(s);
      D = std::max(D, d[(size_t)i][(size_t)j]);
    }
  int **M = declare_int(n > 0 ? n : 1, n > 0 ? n : 1);
  // With D = 4, a distance of 1 gives 750. The farthest pair gets 0 and the diagonal 1000;
  // fractions are cut off.
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) M[i][j] = D > 0 ? (int)((D - d[(size_t)i][(size_t)j]) / D * 1000) : 1000;
  free_double(V, -1);
  return M;
}
