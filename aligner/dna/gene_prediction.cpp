/*
 * Labels the nucleotides of a DNA string as coding or non-coding by finding the best-scoring path
 * through a state model, and measures such labels against references. dna2gene builds the model
 * from the mean score, fills one column of states per nucleotide while recording predecessors,
 * then walks back from the final non-coding state and writes the labels as letter case. The
 * accuracy functions read that case, or compare raw scores with a threshold, and add to a
 * four-float vector that can be passed on from call to call.
 */
#include "dna/gene_prediction.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "alphabet/dna_codons.h"
#include "base/accuracy_stats.h"
#include "base/errors.h"
#include "system/file_utils.h"
#include "base/memory.h"
#include "records/sequence.h"

namespace {

// The states of the gene model; the intron of phase k (entered after codon
// position k) is S1, S2 (donor G T), NC (body), S3, S4 (acceptor A G).
enum {
  // Each codon state is followed by the five intron states of its phase, which is why s1 to s4 and
  // nc step by 6: s1(2) is 13, right after C2.
  START = 0, I1 = 1, I2 = 2, I3 = 3, NCE = 4, NCS = 5,
  C1 = 6, C2 = 12, C3 = 18, STOP = 24, NSTATES = 25
};
int s1(int k) { return 7 + 6 * (k - 1); }
int s2(int k) { return 8 + 6 * (k - 1); }
int nc(int k) { return 9 + 6 * (k - 1); }
int s3(int k) { return 10 + 6 * (k - 1); }
int s4(int k) { return 11 + 6 * (k - 1); }

struct Model {
  bool allowed[NSTATES][NSTATES] = {};
  double score[NSTATES][NSTATES] = {};
  void set(int from, int to, double s) {
    allowed[from][to] = true;
    score[from][to] = s;
  }
  // m is the mean score, and pairs not set here are forbidden. With a mean of 2, opening an intron
  // or leaving the coding part without a stop codon costs 200, while passing on to another codon
  // adds 2. The last acceptor state leads to the codon position after the one the intron
  // interrupted.
  explicit Model(double m) {
    set(START, I1, 0);
    set(START, NCS, 0);
    set(NCS, NCS, 0);
    set(NCS, NCE, 0);
    set(NCS, I1, 0);
    set(I1, I2, 0);
    set(I2, I3, 0);
    set(I3, C1, 0);
    set(C1, C2, 0);
    set(C1, s1(1), -100 * m);
    set(C2, C3, 0);
    set(C2, s1(2), -100 * m);
    set(C3, C1, m);
    set(C3, STOP, 0);
    set(C3, NCE, -100 * m);
    set(C3, s1(3), -100 * m);
    set(STOP, NCE, 0);
    set(NCE, NCE, 0);
    for (int k = 1; k <= 3; k++) {
      set(s1(k), s2(k), 0);
      set(s2(k), nc(k), 0);
      set(nc(k), nc(k), 0);
      set(nc(k), s3(k), 0);
      set(s3(k), s4(k), 0);
    }
    set(s4(1), C2, 0);
    set(s4(2), C3, 0);
    set(s4(3), C1, 0);
  }
};

// Emission of state j at a nucleotide (upper-cased) with score v; false
// when impossible. stop_here: the codon starting there translates to x.
bool emission(int j, char x, int v, double m, bool stop_here, double *e) {
  char u = (char)toupper((unsigned char)x);
  auto letter = [&](char wanted) {
    *e = 1;
    return u == wanted;
  };
  switch (j) {
    // Coding and non-coding emissions are opposites that meet at twice the mean: with m = 1, a
    // score of 3 gives 1 as coding and -1 as non-coding.
    case C1: case C2: case C3: *e = v - 2 * m; return true;
    case NCS: case NCE: *e = 2 * m - v; return true;
    case I1: return letter('A');
    case I2: return letter('T');
    case I3: return letter('G');
    case STOP: *e = 0; return stop_here;
    case START: return false;
    default: break;
  }
  // C2 and C3 would give part 5 here, but the switch above has already returned for them.
  int part = (j - 7) % 6;  // 0 S1, 1 S2, 2 NC, 3 S3, 4 S4
  switch (part) {
    case 0: return letter('G');
    case 1: return letter('T');
    case 2: *e = 2 * m - v; return true;
    case 3: return letter('A');
    default: return letter('G');
  }
}

// Codon position (1, 2, 3) that a state stands at or has just left; 0 for none.
int codon_position(int s) {
  switch (s) {
    case I1: case C1: return 1;
    case I2: case C2: return 2;
    case I3: case C3: return 3;
    default: break;
  }
  for (int k = 1; k <= 3; k++)
    if (s == s4(k)) return k;
  return 0;
}

bool has_upper(const char *s) {
  for (; s && *s; s++)
    if (isupper((unsigned char)*s)) return true;
  return false;
}

float *new_counts(float *counts) { return counts ? counts : (float *)vcalloc(4, sizeof(float)); }

}  // namespace

char *dna2gene(const char *dna, const int *scores) {
  size_t L = dna ? strlen(dna) : 0;
  char *out = (char *)vcalloc(2 * L + 1, sizeof(char));
  if (L == 0) return out;
  double m = 0;
  for (size_t i = 0; i < L; i++) m += scores[i];
  m /= (double)L;
  const Model model(m);
  char *frame = translate_dna_seq_on3frame(dna, 'x', nullptr);

  struct Cell {
    bool possible = false;
    double score = 0;
    // Carried along through the intron states, so that a codon split by an intron can still be
    // tested at C3.
    char first = 0, second = 0;  // the codon under way along the best path
  };
  std::vector<Cell> prev(NSTATES), cur(NSTATES);
  std::vector<signed char> back(L * NSTATES, -1);
  // START emits nothing, so it can stand only before the first nucleotide.
  prev[START].possible = true;
  for (size_t i = 0; i < L; i++) {
    for (int j = 0; j < NSTATES; j++) {
      Cell &c = cur[(size_t)j];
      c = Cell();
      double e;
      if (!emission(j, dna[i], scores[i], m, frame[i] == 'x', &e)) continue;
      for (int k = 0; k < NSTATES; k++) {
        const Cell &p = prev[(size_t)k];
        if (!p.possible || !model.allowed[k][j]) continue;
        // Keeps stop codons out of the coding part, even one spliced together from TG, an intron
        // and A.
        if (j == C3 && (k == C2 || k == s4(2)) && is_stop(p.first, p.second, dna[i])) continue;
        double v = p.score + model.score[k][j] + e;
        // On equal scores the lower-numbered predecessor stays.
        if (c.possible && v <= c.score) continue;
        c.possible = true;
        c.score = v;
        c.first = p.first;
        c.second = p.second;
        back[i * NSTATES + (size_t)j] = (signed char)k;
      }
      if (j == C1) c.first = dna[i];
      if (j == C2) c.second = dna[i];
    }
    prev.swap(cur);
  }
  vfree(frame);
  // NCS followed by NCE accepts any two letters, so only a dna of length 1 ends up here.
  if (!prev[NCE].possible) {
    for (size_t i = 0; i < L; i++) out[i] = (char)tolower((unsigned char)dna[i]);
    return out;
  }
  std::vector<int> path(L);
  path[L - 1] = NCE;
  for (size_t i = L - 1; i > 0; i--) path[i - 1] = back[i * NSTATES + (size_t)path[i]];

  size_t n = 0, upper_until = 0;
  for (size_t i = 0; i < L; i++) {
    int s = path[i];
    if (s == C1 || s == C2 || s == C3) {
      // Position 0 means no codon is under way. A step from C1 straight to C3 would give expected
      // 2 and skipped 1; the transitions of the model give 0.
      int before = codon_position(i ? path[i - 1] : START);
      int expected = before % 3 + 1;
      int skipped = before ? (codon_position(s) - expected + 3) % 3 : 0;
      for (int f = 0; f < skipped; f++) out[n++] = 'F';
    }
    // STOP stands on the first nucleotide of the stop codon only, and the path goes on in NCE. The
    // limit keeps the rest of the codon in upper case: a stop at i = 10 covers 10, 11 and 12.
    if (s == STOP) upper_until = i + 3;
    bool coding = s == C1 || s == C2 || s == C3 || s == I1 || s == I2 || s == I3 || i < upper_until;
    out[n++] = (char)(coding ? toupper((unsigned char)dna[i]) : tolower((unsigned char)dna[i]));
  }
  out[n] = '\0';
  return out;
}

Sequence *dnaseq2geneseq(Sequence *S, int **scores) {
  if (!S) return nullptr;
  Sequence *G = duplicate_sequence(S);
  for (int i = 0; i < G->nseq; i++) {
    // scores[i] needs one entry for each character of S->seq[i].
    char *g = dna2gene(S->seq[i], scores[i]);
    if (strchr(g, 'F')) HERE("----FRAMESHIFT: %s", G->name[i]);
    vfree(G->seq[i]);
    G->seq[i] = g;
  }
  if (G->nseq > 0) reset_sequence_len(G);
  return G;
}

char *testdna2gene(const char *dna) {
  HERE("%s", dna ? dna : "");
  size_t L = dna ? strlen(dna) : 0;
  std::vector<int> scores(L + 1);
  for (size_t i = 0; i < L; i++) scores[i] = isupper((unsigned char)dna[i]) ? 1 : -1;
  return dna2gene(dna, scores.data());
}

float *genepred2accuracy_counts(const char *reference, const char *prediction, float *counts) {
  counts = new_counts(counts);
  // The marks are removed first so that both strings index the same nucleotides. Reference ACgt
  // against prediction AcGt then adds one to each of the four counts.
  std::string r, p;
  for (const char *c = reference; c && *c; c++)
    if (*c != 'F' && *c != 'f') r += *c;
  for (const char *c = prediction; c && *c; c++)
    if (*c != 'F' && *c != 'f') p += *c;
  if (r.size() != p.size()) {
    fprintf(stderr, "ERROR: Gene and target have different length [FATAL]\n");
    myexit(EXIT_FAILURE);
    return counts;
  }
  for (size_t i = 0; i < r.size(); i++) {
    bool in_ref = isupper((unsigned char)r[i]), in_pred = isupper((unsigned char)p[i]);
    if (in_ref && in_pred) counts[0]++;
    else if (!in_ref && !in_pred) counts[1]++;
    else if (in_pred) counts[2]++;
    else counts[3]++;
  }
  return counts;
}

float *genepred_seq2accuracy_counts(Sequence *references, Sequence *predictions, float *counts) {
  counts = new_counts(counts);
  for (int i = 0; references && predictions && i < references->nseq; i++) {
    // A reference without upper case marks nothing as coding and could add only true negatives and
    // false positives.
    if (!has_upper(references->seq[i])) continue;
    for (int j = 0; j < predictions->nseq; j++)
      if (strcmp(references->name[i], predictions->name[j]) == 0)
        genepred2accuracy_counts(references->seq[i], predictions->seq[j], counts);
  }
  return counts;
}

void genepred_seq2accuracy_counts4all(Sequence *references, Sequence *predictions) {
  fprintf(stderr, "\n");
  for (int i = 0; references && i < references->nseq; i++) {
    // The name is printed before the checks, so a reference without a namesake is still listed,
    // but without figures.
    fprintf(stderr, "gene: %s ", references->name[i]);
    int j = 0;
    while (predictions && j < predictions->nseq && strcmp(references->name[i], predictions->name[j]) != 0) j++;
    if (!predictions || j == predictions->nseq || !has_upper(references->seq[i])) continue;
    float *c = genepred2accuracy_counts(references->seq[i], predictions->seq[j], nullptr);
    display_accuracy(c, stderr);
    vfree(c);
  }
}

float *res_weights2accuracy_counts(Sequence *S, int **scores, int threshold, float *counts) {
  counts = new_counts(counts);
  for (int i = 0; S && i < S->nseq; i++) {
    int n = std::min(S->len[i], (int)strlen(S->seq[i]));
    for (int r = 0; r < n; r++) {
      bool in_pred = scores[i][r] > threshold, in_ref = isupper((unsigned char)S->seq[i][r]);
      if (in_ref && in_pred) counts[0]++;
      else if (!in_ref && !in_pred) counts[1]++;
      else if (in_pred) counts[2]++;
      else counts[3]++;
    }
  }
  return counts;
}

int scan_res_weights4ac(Sequence *S, int **scores, int lowest, int highest, int step) {
  int best = lowest;
  float best_ac = 0;
  // t is a long so that stepping past a highest near the int limit does not wrap where long is
  // wider than int. The strict comparison below keeps the lowest of equally good thresholds.
  for (long t = lowest; t <= highest; t += step) {
    float *c = res_weights2accuracy_counts(S, scores, (int)t, nullptr);
    float *a = counts2accuracy(c);
    if (a[3] > best_ac) {
      best_ac = a[3];
      best = (int)t;
    }
    vfree(a);
    vfree(c);
    if (step < 1) break;
  }
  double sum = 0;
  long n = 0;
  for (int i = 0; S && i < S->nseq; i++) {
    int l = std::min(S->len[i], (int)strlen(S->seq[i]));
    for (int r = 0; r < l; r++) sum += scores[i][r];
    n += l;
  }
  // The mean is truncated before it is doubled, so 3.5 gives 6, not 7. Twice the mean is also
  // where the emissions in dna2gene change sign, there for a single sequence. This threshold is
  // reported, not returned.
  int avg = 2 * (n ? (int)(sum / (double)n) : 0);
  float *c = res_weights2accuracy_counts(S, scores, best, nullptr);
  fprintf(stderr, "\nBest_T: %d ", best);
  display_accuracy(c, stderr);
  vfree(c);
  c = res_weights2accuracy_counts(S, scores, avg, nullptr);
  fprintf(stderr, " Avg_T: %d ", avg);
  display_accuracy(c, stderr);
  vfree(c);
  return best;
}
