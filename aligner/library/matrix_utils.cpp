/*
 * Rescales, inverts and compares substitution matrices, measures their statistics, and scores an
 * alignment with an inverted one. Matrices are loaded by name, with the run ended on failure, and
 * then changed in place by rescale_matrix and mat2inverted_mat, which return the pointer they were
 * given. The comparisons average over letter pairs drawn from pools that follow the background
 * frequencies. The measuring functions free the matrices they load, while rescale_two_mat hands
 * its second one to the caller. Progress and results are printed to stderr along the way.
 */
#include "library/matrix_utils.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "alphabet/matrices.h"
#include "alphabet/matrix_scores.h"
#include "library/sp_scores.h"
#include "records/alignment.h"
#include "base/array_stats.h"
#include "base/arrays.h"
#include "base/debug_env.h"
#include "base/errors.h"
#include "system/file_access.h"
#include "system/file_utils.h"
#include "base/memory.h"
#include "base/program_info.h"

namespace {

const char kBlockLetters[] = "abcdefghiklmnpqrstvwxyz";

// Letters past the twentieth are dropped, and a null alphabet counts as empty.
std::string block_of(const char *alphabet) { return std::string(alphabet ? alphabet : "").substr(0, 20); }

// The tables hold 100 floats indexed from 'A', which covers both letter cases; any character
// outside gives 0.
float frequency(const float *f, char c) {
  int x = (unsigned char)c - 'A';
  return x >= 0 && x < 100 ? f[x] : 0;
}

// Letters drawn with their background frequencies: a pool of
// (frequency x 1000) copies of each letter of the block.
struct Letter_pool {
  bool made = false;
  std::vector<char> letters;
  std::string distinct;
};

// Fills the pool on its first use and returns it ready for draw().
Letter_pool &ready_pool(Letter_pool &p, const char *alphabet) {
  if (!p.made) {
    p.made = true;
    vsrand(0);
    float *f = set_aa_frequencies();
    for (char c : block_of(alphabet)) {
      // Repeating letters makes a plain uniform draw follow the frequencies: W at 0.0128 gets 12
      // copies. A letter rarer than 0.001 gets none and is never drawn.
      int copies = (int)(frequency(f, c) * 1000);
      p.letters.insert(p.letters.end(), (size_t)(copies > 0 ? copies : 0), c);
      if (copies > 0 && p.distinct.find(c) == std::string::npos) p.distinct += c;
    }
    vfree(f);
  }
  // draw() takes a remainder by the pool's size, so an empty pool has to end the run here.
  if (p.letters.empty())
    printf_exit(1, stderr, "\nERROR: no letter of the alphabet %s has a background frequency [FATAL:%s]\n",
                alphabet ? alphabet : "", PROGRAM);
  return p;
}

char draw(const Letter_pool &p) { return p.letters[(size_t)rand() % p.letters.size()]; }

// Whether some pair of pool letters passes the test, so that drawing until
// enough pairs pass ends.
template <class F>
bool some_pair(const Letter_pool &p, F accept) {
  for (char x : p.distinct)
    for (char y : p.distinct)
      if (accept(x, y)) return true;
  return false;
}

float mean(float sum, long n) { return n > 0 ? sum / n : 0; }

int **loaded_block_scaled(const char *name, float f, const char *alphabet) {
  return rescale_matrix(load_named_matrix(name), f, alphabet);
}

}  // namespace

int **load_named_matrix(const char *name) {
  int **M = read_matrice(name);
  if (!M)
    printf_exit(1, stderr, "\nERROR: %s is not a substitution matrix [FATAL:%s]\n", name ? name : "(null)", PROGRAM);
  return M;
}

// Changes M in place, and only the cells in the letter case the alphabet is written in. A letter
// given twice would be scaled more than once, so scale a duplicate when the original is still
// needed.
int **rescale_matrix(int **M, float f, const char *alphabet) {
  std::string b = block_of(alphabet);
  for (char x : b)
    for (char y : b) {
      int i = (unsigned char)x - 'A', j = (unsigned char)y - 'A';
      if (M && i >= 0 && j >= 0 && i < ZV_MATRIX_SIZE && j < ZV_MATRIX_SIZE)
        M[i][j] = real2int(M[i][j] * f);
    }
  return M;
}

// Turns similarities into costs by subtracting each from the largest value within the alphabet:
// with a maximum of 11, a score of 11 becomes 0 and -4 becomes 15. The result is written to all
// four upper and lower case combinations of the pair.
int **mat2inverted_mat(int **M, const char *alphabet) {
  std::string a = alphabet ? alphabet : "";
  if (!M || a.empty()) return M;
  // Every value is read before any is written: with both cases in the
  // alphabet a cell would otherwise be inverted twice.
  std::vector<int> v(a.size() * a.size());
  // Starting from a real cell rather than 0 gives the right maximum even if all scores are
  // negative.
  int max = matrix_cell(M, a[0], a[0]);
  for (size_t i = 0; i < a.size(); i++)
    for (size_t j = 0; j < a.size(); j++) {
      v[i * a.size() + j] = matrix_cell(M, a[i], a[j]);
      if (v[i * a.size() + j] > max) max = v[i * a.size() + j];
    }
  for (size_t i = 0; i < a.size(); i++)
    for (size_t j = 0; j < a.size(); j++) {
      int value = max - v[i * a.size() + j];
      for (char x : {(char)tolower((unsigned char)a[i]), (char)toupper((unsigned char)a[i])})
        for (char y : {(char)tolower((unsigned char)a[j]), (char)toupper((unsigned char)a[j])}) {
          int p = (unsigned char)x - 'A', q = (unsigned char)y - 'A';
          if (p >= 0 && q >= 0 && p < ZV_MATRIX_SIZE && q < ZV_MATRIX_SIZE) M[p][q] = value;
        }
    }
  return M;
}

// Returns a new table for the caller to vfree, filled for both letter cases; letters without an
// entry stay at 0.
float *set_aa_frequencies() {
  static const struct {
    char letter;
    float f;
  } table[] = {{'A', 0.0076f}, {'C', 0.0176f}, {'D', 0.0529f}, {'E', 0.0628f}, {'F', 0.0401f}, {'G', 0.0695f},
               {'H', 0.0224f}, {'I', 0.0561f}, {'K', 0.0584f}, {'L', 0.0922f}, {'M', 0.0236f}, {'N', 0.0448f},
               {'P', 0.05f},   {'Q', 0.0403f}, {'R', 0.0523f}, {'S', 0.0715f}, {'T', 0.0581f}, {'V', 0.0652f},
               {'W', 0.0128f}, {'X', 0.0013f}, {'Y', 0.0321f}};
  float *f = static_cast<float *>(vcalloc(100, sizeof(float)));
  for (const auto &e : table) {
    f[e.letter - 'A'] = e.f;
    f[tolower(e.letter) - 'A'] = e.f;
  }
  return f;
}

namespace {

const float *lambda_frequencies() {
  // One table is kept for the process, so callers must not free it.
  static float *f = set_aa_frequencies();
  return f;
}

}  // namespace

// Searches for the lambda at which the sum of q * exp(lambda * score) over all letter pairs comes
// closest to 1, q being the product of the two background frequencies. It tries 0.001 to 0.996 in
// steps of 0.005, so the answer is no finer than that step.
float compute_lambda(int **M, const char *alphabet) {
  const float *f = lambda_frequencies();
  std::string b = block_of(alphabet);
  float best = 0, best_gap = 0;
  for (int step = 0; step < 200; step++) {
    float lambda = 0.001f + 0.005f * step;
    double S = 0;
    for (char x : b)
      for (char y : b) {
        double q = (double)frequency(f, x) * frequency(f, y);
        // Pairs with q = 0 are skipped because their logarithm does not exist; they would add
        // nothing.
        if (q > 0) S += std::exp(std::log(q) + lambda * matrix_cell(M, x, y));
      }
    fprintf(stderr, "\n%f %f ", lambda, S);
    float gap = (float)std::fabs(1 - S);
    if (step == 0 || gap < best_gap) {
      best = lambda;
      best_gap = gap;
    }
    // The sum is convex in lambda, so once it has climbed past 1 larger values only lead further
    // away. The test comes after the comparison, so the first value above 1 can still win.
    if (S > 1) break;
  }
  fprintf(stderr, "\nRESULT: %f %f ", best, best_gap);
  return best;
}

float measure_matrix_enthropy(int **M, const char *alphabet) {
  float lambda = compute_lambda(M, alphabet);
  fprintf(stderr, "\nLambda=%f", lambda);
  const float *f = lambda_frequencies();
  std::string b = block_of(alphabet);
  double H = 0, tq = 0;
  for (size_t i = 0; i < b.size(); i++)
    for (size_t j = 0; j <= i; j++) {
      double q = (double)frequency(f, b[i]) * frequency(f, b[j]);
      // A zero frequency would bring log(0) and a division by zero into the sum.
      if (q == 0) continue;
      double e = std::exp(std::log(q) + lambda * matrix_cell(M, b[i], b[j]));
      tq += e;
      H += std::log(2.0) * std::log(e / q) * e;
    }
  fprintf(stderr, "\ntq=%f\n", tq);
  return (float)H;
}

// Prints three averages over n * m draws: random pairs, each first letter against itself, and
// pairs scoring 0 or more. The bracketed figure is the percentage of draws accepted for the last:
// 100 kept out of 400 prints 25. Only the random average is returned.
float evaluate_random_match2(int **M, int n, int m, const char *alphabet) {
  static Letter_pool pool;
  ready_pool(pool, alphabet);
  long N = n > 0 && m > 0 ? (long)n * m : 0;
  float total = 0, ident = 0, good = 0;
  for (long k = 0; k < N; k++) {
    char x = draw(pool), y = draw(pool);
    total += matrix_cell(M, x, y);
    ident += matrix_cell(M, x, x);
  }
  long accepted = 0, draws = 0;
  // Drawing goes on until N pairs are accepted, which would never end if no pair of letters could
  // pass; hence the test beforehand.
  if (N > 0 && some_pair(pool, [&](char x, char y) { return matrix_cell(M, x, y) >= 0; }))
    while (accepted < N) {
      char x = draw(pool), y = draw(pool);
      draws++;
      if (matrix_cell(M, x, y) < 0) continue;
      good += matrix_cell(M, x, y);
      accepted++;
    }
  fprintf(stderr, "Random=%8.3f Id=%8.3f Good=%8.3f [%7.2f]\n", mean(total, N), mean(ident, N), mean(good, N),
          draws ? 100.0 * accepted / draws : 0.0);
  return mean(total, N);
}

float evaluate_random_match(const char *name, int n, int m, const char *alphabet) {
  fprintf(stderr, "Matrix=%15s ", name ? name : "");
  int **M = load_named_matrix(name);
  float r = evaluate_random_match2(M, n, m, alphabet);
  free_int(M, -1);
  return r;
}

// Prints the mean signed and mean absolute difference for random, identical and accepted pairs.
// The returned value is the signed mean over accepted pairs, so differences in opposite directions
// cancel out; measure_lambda takes its absolute value.
float compare_two_mat_array(int **M1, int **M2, int n, int m, const char *alphabet) {
  static Letter_pool pool;
  ready_pool(pool, alphabet);
  long N = n > 0 && m > 0 ? (long)n * m : 0;
  float d = 0, ad = 0, e = 0, ae = 0, g = 0, ag = 0;
  for (long k = 0; k < N; k++) {
    char x = draw(pool), y = draw(pool);
    float dv = (float)(matrix_cell(M1, x, y) - matrix_cell(M2, x, y));
    float ev = (float)(matrix_cell(M1, x, x) - matrix_cell(M2, x, x));
    d += dv;
    ad += std::fabs(dv);
    e += ev;
    ae += std::fabs(ev);
  }
  auto accept = [&](char x, char y) { return matrix_cell(M1, x, y) >= 0 || matrix_cell(M2, x, y) != 0; };
  long accepted = 0;
  if (N > 0 && some_pair(pool, accept))
    while (accepted < N) {
      char x = draw(pool), y = draw(pool);
      if (!accept(x, y)) continue;
      float gv = (float)(matrix_cell(M1, x, y) - matrix_cell(M2, x, y));
      g += gv;
      ag += std::fabs(gv);
      accepted++;
    }
  fprintf(stderr, "\tRand=%8.3f %8.3f\n\tId  =%8.3f %8.3f\n\tGood=%8.3f %8.3f\n", mean(d, N), mean(ad, N),
          mean(e, N), mean(ae, N), mean(g, N), mean(ag, N));
  return mean(g, N);
}

float compare_two_mat(const char *name1, const char *name2, int n, int m, const char *alphabet) {
  for (const char *name : {name1, name2}) evaluate_random_match(name, n, m, alphabet);
  // Scaling both by 10 lets integer cells carry a decimal place. The single-matrix reports above
  // use fresh, unscaled copies.
  int **M1 = loaded_block_scaled(name1, 10, alphabet), **M2 = loaded_block_scaled(name2, 10, alphabet);
  float r = compare_two_mat_array(M1, M2, n, m, alphabet);
  free_int(M1, -1);
  free_int(M2, -1);
  return r;
}

// Gives the factor that brings the second matrix to the positive average of the first: averages of
// 6 and 4 give 1.5. The two integer arguments are not used.
float measure_lambda2(const char *name1, const char *name2, int, int, const char *alphabet) {
  int **M1 = neg_matrix2pos_matrix(load_named_matrix(name1));
  int **M2 = neg_matrix2pos_matrix(load_named_matrix(name2));
  float a1 = measure_matrix_pos_avg(M1, alphabet), a2 = measure_matrix_pos_avg(M2, alphabet);
  free_int(M1, -1);
  free_int(M2, -1);
  // Written as a negation so that a NaN average is caught as well as 0 or less.
  if (!(a2 > 0))
    printf_exit(1, stderr, "\nERROR: matrix %s has no positive score to scale %s onto [FATAL:%s]\n", name2,
                name1 ? name1 : "", PROGRAM);
  return a1 / a2;
}

// Tries 39 factors from 0.1 to 2.0 on the second matrix and keeps the one whose mean difference
// from the first is nearest 0; on a tie the smaller factor stays. The draws are random, so the
// result is an estimate.
float measure_lambda(const char *name1, const char *name2, int n, int m, const char *alphabet) {
  int **M1 = loaded_block_scaled(name1, 10, alphabet), **M2 = loaded_block_scaled(name2, 10, alphabet);
  float best = 0, best_diff = 0;
  for (int k = 0; k < 39; k++) {
    float lambda = 0.1f + 0.05f * k;
    fprintf(stderr, "Lambda=%.2f\n", lambda);
    // rescale_matrix works in place, so every factor needs its own duplicate, or the factors would
    // multiply up.
    int **C = rescale_matrix(duplicate_int(M2, -1, -1), lambda, alphabet);
    float diff = std::fabs(compare_two_mat_array(M1, C, n, m, alphabet));
    if (k == 0 || diff < best_diff) {
      fprintf(stderr, "*");
      best = lambda;
      best_diff = diff;
    }
    evaluate_random_match2(C, 1000, 100, alphabet);
    evaluate_random_match2(M1, 1000, 100, alphabet);
    free_int(C, -1);
  }
  free_int(M1, -1);
  free_int(M2, -1);
  return best;
}

// Brings both matrices to one scale, ten times that of the first: with a ratio of 1.5 the second
// is multiplied by 15 and the first by 10. The caller receives the second and must free it.
int **rescale_two_mat(const char *name1, const char *name2, int n, int m, const char *alphabet) {
  float lambda = 10 * measure_lambda2(name1, name2, n, m, alphabet);
  fprintf(stderr, "\nLambda=%.2f", lambda);
  int **M2 = rescale_matrix(neg_matrix2pos_matrix(load_named_matrix(name2)), lambda, kBlockLetters);
  int **M1 = rescale_matrix(neg_matrix2pos_matrix(load_named_matrix(name1)), 10, kBlockLetters);
  output_matrix_header("stdout", M2, alphabet);
  evaluate_random_match2(M1, 1000, 100, alphabet);
  evaluate_random_match2(M2, 1000, 100, alphabet);
  compare_two_mat_array(M1, M2, n, m, alphabet);
  free_int(M1, -1);
  return M2;
}

int output_matrix_header(const char *file, int **M, const char *) {
  static const char letters[] = "ABCDEFGHIKLMNPQRSTVWXYZ";
  FILE *fp = vfopen(file, "w");
  fprintf(fp, "\nint []={\n");
  for (int i = 0; letters[i]; i++) {
    // Writes the lower triangle only, one value for A, two for B and so on, 276 for the 23
    // letters. A reader of the table has to use the same letter order.
    for (int j = 0; j <= i; j++) fprintf(fp, "%3d, ", matrix_cell(M, letters[i], letters[j]));
    fprintf(fp, "\n");
  }
  fprintf(fp, "};\n");
  vfclose(fp);
  return 1;
}

float sum_pair(Alignment *A, const char *name, int gop, int gep) {
  static int **flags = nullptr;
  // Inverted scores act as costs, so a lower sum means a better alignment.
  int **M = mat2inverted_mat(load_named_matrix(name), "acdefghiklmnpqrstvwy");
  if (!A || A->nseq <= 0) {
    free_int(M, -1);
    return 0;
  }
  // The flag rows are kept between calls and replaced only when an alignment has more rows than
  // they hold.
  if (!flags || read_array_size(flags, sizeof(int *)) < A->nseq) {
    free_int(flags, -1);
    flags = declare_int(A->nseq, 2);
  }
  int last = A->len_aln - 1;
  // Has to run before the pair loop, which passes each row's flags to comp_pair.
  evaluate_tgp_decoded_chromosome(A, flags, 0, last, 1);
  float sum = 0;
  for (int i = 0; i < A->nseq; i++)
    for (int j = i + 1; j < A->nseq; j++)
      sum += comp_pair(A->len_aln, A->seq_al[i], A->seq_al[j], i, j, flags[i], flags[j], gop, gep, 0, last, M, 1) *
             100.0f;
  free_int(M, -1);
  // Divides by the square of the row count, not by the number of pairs: four rows sum 6 pairs and
  // divide by 16.
  return sum / ((float)A->nseq * A->nseq);
}
