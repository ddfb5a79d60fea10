/*
 * Scores pairs of sequences, either from rows that are already aligned or by aligning two
 * sequences afresh, and gathers the scores in symmetric tables. Pairwise identity becomes a
 * percentage distance, matrix sums are rescaled to 0 to 100, and matches can be weighted by their
 * position under a bell curve. Fresh alignments are temporary: they are measured and then freed
 * together with their sequence record. The last function uses a similarity table to pick one
 * representative row. A scoring matrix and a gap penalty are cached in static variables on first
 * use.
 */
#include "alnutil/derived_similarity.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "alnutil/aln_similarity.h"
#include "alnutil/idscore.h"
#include "alnutil/ktup_sar_sim.h"
#include "alnutil/pair_services.h"
#include "alnutil/residue_groups.h"
#include "alphabet/matrices.h"
#include "alphabet/matrix_scores.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "system/file_utils.h"
#include "base/program_info.h"
#include "base/residues.h"
#include "records/sequence.h"

namespace {

// The test of c comes first because strchr would find the terminating zero of any set.
bool in_set(const char *set, char c) { return c && set && strchr(set, c); }

// At least one cell is requested, so an empty input still yields a table that can be freed.
int **new_pair_matrix(int n) { return declare_int(n > 0 ? n : 1, n > 0 ? n : 1); }

float **new_float_matrix(int n) { return declare_float(n > 0 ? n : 1, n > 0 ? n : 1); }

// Identical and shared columns of two gapped strings (shared: neither
// holds a gap symbol).
struct Identity {
  int identical = 0, shared = 0;
};

// The comparison is case-sensitive, so 'a' against 'A' is shared but not identical. Both strings
// must hold at least len characters.
Identity identity_of(const char *a, const char *b, int len) {
  Identity r;
  for (int c = 0; c < len; c++) {
    if (is_gap(a[c]) || is_gap(b[c])) continue;
    r.shared++;
    r.identical += a[c] == b[c];
  }
  return r;
}

// Returns distances, not similarities. S sets the number of sequences when given, while A, when
// given, supplies the rows and no new alignment is made; fragment_length and zero_as_one then have
// no effect.
float **pwsim(Alignment *A, Sequence *S, bool fragment_length, bool zero_as_one) {
  if (!A && !S) return nullptr;
  int n = S ? S->nseq : A->nseq;
  if (A && A->nseq < n)
    printf_exit(1, stderr, "\nERROR: the alignment has %d rows for %d sequences [FATAL:%s]\n", A->nseq, n, PROGRAM);
  float **D = new_float_matrix(n);
  for (int i = 0; i < n; i++)
    for (int j = i + 1; j < n; j++) {
      Identity id;
      int den;
      if (A) {
        id = identity_of(A->seq_al[i], A->seq_al[j], A->len_aln);
        den = id.shared;
      } else {
        Alignment *P = align_two_sequences(S->seq[i], S->seq[j], "pam250mt", -10, -1, "fasta_pair_wise");
        id = identity_of(P->seq_al[0], P->seq_al[1], P->len_aln);
        // The full alignment length also counts gapped columns, so the same matches give a larger
        // distance than with shared columns alone.
        den = fragment_length ? P->len_aln : id.shared;
        if (den == 0 && zero_as_one) den = 1;
        // The sequence record is fetched first because P cannot be read once it is freed.
        Sequence *PS = P->S;
        free_aln(P);
        free_sequence(PS, -1);
      }
      // Three identical columns out of four give a distance of 25. Without a denominator d is 0
      // and the distance 100.
      float d = den ? (float)id.identical / den : 0;
      D[i][j] = D[j][i] = (1 - d) * 100;
    }
  return D;
}

int after_alignment(const char *s1, const char *s2, const char *matrix, int gop, const char *dp_mode,
                    const char *sim_mode) {
  Alignment *A = align_two_sequences(s1, s2, matrix, gop, -1, dp_mode);
  int sim = sub_aln2sim(A, nullptr, nullptr, sim_mode);
  Sequence *S = A->S;
  free_aln(A);
  free_sequence(S, -1);
  return sim;
}

}  // namespace

int **get_raw_sim_aln_array(Alignment *A, const char *mode) {
  if (!A) return nullptr;
  std::string m = mode ? mode : "";
  // A mode containing "sar" is not looked up as a matrix, so M stays null and the check below
  // accepts just "sarmat2".
  int **M = m.find("sar") == std::string::npos ? read_matrice(mode) : nullptr;
  if (!M && m != "sarmat2") {
    HERE("ERROR: %s is an unknown mode of raw_sim\n", m.c_str());
    myexit(1);
    return nullptr;
  }
  int n = A->nseq;
  int **R = new_pair_matrix(n);
  int low = INT_MAX, high = INT_MIN;
  // Starting at b = a brings the scores of rows against themselves into low and high, so they
  // affect the scaling of the other pairs.
  for (int a = 0; a < n; a++)
    for (int b = a; b < n; b++) {
      int v = 0;
      if (M) {
        for (int c = 0; c < A->len_aln; c++) {
          char x = A->seq_al[a][c], y = A->seq_al[b][c];
          // Columns with a gap add nothing; there is no gap penalty in this sum.
          if (!is_gap(x) && !is_gap(y)) v += matrix_cell(M, x, y);
        }
      } else {
        v = real2int(get_sar_sim2(A->seq_al[a], A->seq_al[b]));
      }
      R[a][b] = R[b][a] = v;
      low = std::min(low, v);
      high = std::max(high, v);
    }
  if (M) free_int(M, -1);
  // Maps low to 0 and high to 100: with low = -20 and high = 80, a score of 30 becomes 50. The
  // wider type keeps the product by 100 from overflowing. If all scores are equal the table is
  // filled with 0.
  for (int a = 0; a < n; a++)
    for (int b = 0; b < n; b++)
      R[a][b] = high > low ? (int)(((long long)R[a][b] - low) * 100 / ((long long)high - low)) : 0;
  return R;
}

double normal(double x, double mean, double sd) {
  if (sd == 0) return 0;
  return std::exp(-0.5 * (x - mean) * (x - mean) / (sd * sd)) / (sd * 2.5066282746310002);
}

// The mode is split at its first underscore into a residue-group mode and a formula name. Matching
// columns then add the bell curve's height at their position, so matches near *mean weigh most.
// With mean 10 and sd 5, a match at column 10 adds about 0.08 and one at column 20 about 0.01.
int get_seq_sim_distribution(const char *s1, const char *s2, const char *gaps, const char *mode, int *sd,
                             int *mean) {
  std::string text = mode ? std::string(mode).substr(0, 999) : std::string();
  size_t u = text.find('_');
  std::string head = text.substr(0, u);
  bool has_formula = u != std::string::npos;
  std::string formula = has_formula ? text.substr(u + 1) : std::string();
  if (head.find("idscore") != std::string::npos) {
    static int **M = read_matrice("blosum62mt");
    // idscore_pairseq is handed writable pointers, so it gets copies instead of the caller's
    // constant strings.
    std::string a = s1 ? s1 : "", b = s2 ? s2 : "";
    return idscore_pairseq(&a[0], &b[0], -12, -1, M, head.c_str());
  }
  int len = s1 ? (int)strlen(s1) : 0, len2 = s2 ? (int)strlen(s2) : 0;
  double m = mean ? *mean : 0, s = sd ? *sd : 0;
  double sum = 0;
  int aligned = 0;
  for (int p = 0; p < len; p++) {
    // Past the end of a shorter s2 the zero stands in, and the next line skips that column.
    char a = s1[p], b = p < len2 ? s2[p] : '\0';
    if (!b || in_set(gaps, a) || in_set(gaps, b)) continue;
    aligned++;
    if (is_in_same_group_aa(a, b, 0, nullptr, head.c_str())) sum += normal(p, m, s);
  }
  // A formula other than "sim" or "sim1" yields 0; no underscore in the mode counts as identity.
  bool identity = !has_formula || formula == "sim1" || formula == "sim";
  return identity && aligned ? real2int(sum * 100) : 0;
}

int generic_get_seq_sim_normal_distribution(const char *s1, const char *s2, int *, const char *mode, int *sd,
                                            int *mean) {
  return get_seq_sim_distribution(s1, s2, ZV_GAPS, mode, sd, mean);
}

int **get_sim_aln_array_normal_distribution(Alignment *A, const char *mode, int *sd, int *mean) {
  if (!A) return nullptr;
  int **M = new_pair_matrix(A->nseq);
  for (int a = 0; a < A->nseq; a++)
    for (int b = a + 1; b < A->nseq; b++)
      M[a][b] = M[b][a] = generic_get_seq_sim_normal_distribution(A->seq_al[a], A->seq_al[b], nullptr, mode, sd, mean);
  return M;
}

float **seq2pwsim(Alignment *A, Sequence *S, const char *mode) {
  return pwsim(A, S, mode && strcmp(mode, "pwsim_fragment") == 0, true);
}

float **seq2pwsim_fragment(Alignment *A, Sequence *S, const char *) { return pwsim(A, S, false, false); }

int seq2aln2sim(const char *s1, const char *s2, const char *dp_mode, const char *sim_mode) {
  // The gap opening penalty is ten times the average matrix score, computed on the first call and
  // reused afterwards.
  static int gop = 0;
  static bool set = false;
  if (!set) {
    int **M = read_matrice("blosum62mt");
    gop = real2int(10 * get_avg_matrix_mm(M, "acdefghiklmnpqrstvwy-ACDEFGHIKLMNPQRSTVWY"));
    free_int(M, -1);
    set = true;
  }
  return after_alignment(s1, s2, "blosum62mt", gop, dp_mode, sim_mode);
}

int seq2aln2sim_old(const char *s1, const char *s2, const char *dp_mode, const char *sim_mode) {
  return after_alignment(s1, s2, "pam250mt", -10, dp_mode, sim_mode);
}

// Scores a row by its coverage times the sum of its similarities, so a row that is similar but
// mostly gaps loses to a fuller one.
int aln2most_similar_sequence(Alignment *A, const char *mode) {
  if (!A || A->nseq < 1) return -1;
  if (A->nseq == 1) return 0;
  int **sim = get_sim_aln_array(A, mode);
  int best = 0;
  long long best_score = 0;
  for (int i = 0; i < A->nseq; i++) {
    int residues = 0;
    for (int c = 0; c < A->len_aln; c++) residues += !is_gap(A->seq_al[i][c]);
    // The coverage is a whole percentage: 45 residues in 60 columns give 75, and similarities
    // summing to 180 then score 13500.
    long long cover = A->len_aln ? residues * 100LL / A->len_aln : 0, score = 0;
    for (int j = 0; j < A->nseq; j++) score += cover * sim[i][j];
    // Ties keep the earlier row, and row 0 is returned when no score is above 0.
    if (score > best_score) {
      best_score = score;
      best = i;
    }
  }
  free_int(sim, -1);
  return best;
}
