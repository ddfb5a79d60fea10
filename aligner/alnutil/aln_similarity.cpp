/*
 * Scores pairs of aligned strings and spreads the scores over the rows of an alignment as
 * matrices, lists, averages or maxima. Two routes lead to a number. The mode-driven one splits the
 * mode name, tallies the columns with count_pair and lets the formula choose numerator and
 * denominator; the "idmat" one lower-cases the rows once and then runs a plain column count per
 * pair. generic_get_seq_sim sits above the first route and picks the measure for get_sim_aln_array
 * and the group averages. The routes differ in what counts as a gap and as a match, so one formula
 * name can give two different values.
 */
#include "alnutil/aln_similarity.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "alnutil/idscore.h"
#include "alnutil/ktup_sar_sim.h"
#include "alnutil/residue_groups.h"
#include "alphabet/dna_codons.h"
#include "alphabet/matrices.h"
#include "alphabet/matrix_scores.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "base/memory.h"
#include "base/program_info.h"
#include "base/residues.h"

const char *const ZV_GAPS = "-.#*~";

namespace {

// strchr also finds the terminator of the set, so a '\0' is ruled out first; a null set means that
// nothing is a gap.
bool in_set(const char *set, char c) { return c && set && strchr(set, c); }

// Head and formula of a mode name: the text is cut to size - 1 characters,
// optionally stripped of its leading '_', and split at its first '_'.
struct Mode_parts {
  std::string head, formula;
  // Tells "x" from "x_": both leave the formula empty, but get_seq_sim gives the first its default
  // percentage and treats the second as an unknown formula.
  bool has_formula = false;
};

// "x_sim2" gives head "x" and formula "sim2"; later underscores stay in the formula. With
// drop_leading "_sim2" becomes a head "sim2" without formula, without it an empty head with
// formula "sim2".
Mode_parts split_mode(const char *mode, size_t size, bool drop_leading) {
  Mode_parts m;
  std::string text = mode ? std::string(mode).substr(0, size - 1) : std::string();
  // A text of underscores only makes the search return npos; the min turns that into the text
  // size, so the whole text goes.
  if (drop_leading) text.erase(0, std::min(text.find_first_not_of('_'), text.size()));
  size_t u = text.find('_');
  m.head = text.substr(0, u);
  if (u != std::string::npos) {
    m.formula = text.substr(u + 1);
    m.has_formula = true;
  }
  return m;
}

bool contains(const std::string &s, const char *word) { return s.find(word) != std::string::npos; }

// The five counts of the core measure over the positions of s1.
struct Pair_counts {
  int len = 0, r1 = 0, r2 = 0, aligned = 0, same = 0, gapcols = 0;
};

// One pass over s1. A shorter s2 is read as ending in gaps and the surplus of a longer one is
// ignored. With '-' as gap, "AC-G" against "A-TG" gives len 4, r1 3, r2 3, aligned 2 and gapcols
// 2. Columns with a gap on both sides show up in len alone.
Pair_counts count_pair(const char *s1, const char *s2, const char *gaps, const char *group) {
  Pair_counts c;
  c.len = s1 ? (int)strlen(s1) : 0;
  int len2 = s2 ? (int)strlen(s2) : 0;
  for (int p = 0; p < c.len; p++) {
    char a = s1[p], b = p < len2 ? s2[p] : '\0';
    // The '\0' standing for a missing s2 character is not in any set for in_set, hence the
    // separate test.
    bool ga = in_set(gaps, a), gb = !b || in_set(gaps, b);
    c.r1 += !ga;
    c.r2 += !gb;
    if (!ga && !gb) {
      c.aligned++;
      c.same += is_in_same_group_aa(a, b, 0, nullptr, group);
    }
    c.gapcols += ga != gb;
  }
  return c;
}

// Works on copies because the scorer is handed writable buffers; a null string is scored as an
// empty one.
int idscore(const char *s1, const char *s2, const std::string &head, int **M) {
  std::string a = s1 ? s1 : "", b = s2 ? s2 : "";
  return idscore_pairseq(&a[0], &b[0], -12, -1, M, head.c_str());
}

// Multiplies before dividing, as the other order would truncate almost everything to 0: 2 of 3
// gives 200 / 3 = 66.
int pct(long num, long den) { return den ? (int)(num * 100 / den) : 0; }

// Allocates at least one row and column, so an alignment without rows still yields a matrix that
// can be freed.
int **new_pair_matrix(int n) { return declare_int(n > 0 ? n : 1, n > 0 ? n : 1); }

int *frame_of(Alignment *A) { return A && A->cdna_cache ? A->cdna_cache[0] : nullptr; }

// Codon comparison of the cDNA measures, under the grouping name.
int cdna_sim(const int *frame, const char *s1, const char *s2, const char *gaps, const char *group) {
  int len = (int)strlen(s1), counted = 0, similar = 0;
  for (int p = 0; p < len;) {
    // With a frame, positions are skipped one at a time until a 1 turns up, then a whole codon is
    // consumed: frame 0 1 2 3 1 2 3 starts codons at 1 and 4. The frame needs an entry for each
    // position of s1, and s2 must be as long as s1, which the callers check.
    bool start = frame ? frame[p] == 1 : p % 3 == 0;
    if (!start) {
      p++;
      continue;
    }
    char a = translate_dna_codon(s1 + p, 'x'), b = translate_dna_codon(s2 + p, 'x');
    p += 3;
    // The gap test looks at the translated letters, not at the nucleotides.
    if (in_set(gaps, a) || in_set(gaps, b)) continue;
    counted++;
    similar += is_in_same_group_aa(a, b, 0, nullptr, group);
  }
  return pct(similar, counted);
}

// Identity kinds of the direct column count.
enum Fast_kind { SIM1, SIM2, SIM3, GAP1, COV1, LOGID };

// The first word in table order wins, wherever it stands in the mode: "idmat_sim2" gives SIM2, and
// a mode naming both cov1 and sim3 gives SIM3. A null or unknown mode falls back to SIM1.
Fast_kind fast_kind(const char *mode) {
  static const struct {
    const char *word;
    Fast_kind kind;
  } kinds[] = {{"sim1", SIM1}, {"sim2", SIM2}, {"sim3", SIM3}, {"gap1", GAP1}, {"cov1", COV1}, {"logid", LOGID}};
  for (const auto &k : kinds)
    if (mode && strstr(mode, k.word)) return k.kind;
  return SIM1;
}

// Rows lower-cased once, so that a pair costs one pass of plain comparisons.
std::vector<std::string> lower_rows(Alignment *A) {
  std::vector<std::string> rows((size_t)A->nseq);
  for (int i = 0; i < A->nseq; i++) {
    std::string &r = rows[(size_t)i];
    r.assign(A->seq_al[i], strnlen(A->seq_al[i], (size_t)A->len_aln));
    // Brings every row to len_aln characters; fast_pair takes its length from the first row and
    // indexes the second with it.
    r.resize((size_t)A->len_aln, '\0');
    for (char &c : r) c = (char)tolower((unsigned char)c);
  }
  return rows;
}

// Here '-' is the one gap symbol and a match is an equal character, without residue groups.
// "ac-g-" against "a-tg-" has 5 positions, 1 of them gapped on both sides, so cols is 4, aligned
// 2, identical 2 and each row has 3 residues: SIM1 gives 100, SIM2 and SIM3 66, GAP1 and COV1 50.
int fast_pair(Fast_kind kind, const std::string &x, const std::string &y) {
  // Branch-free counts (the compiler vectorises this loop).
  int gaps_both = 0, ra = 0, rb = 0, aligned = 0, identical = 0;
  const char *p = x.data(), *q = y.data();
  const int n = (int)x.size();
  for (int c = 0; c < n; c++) {
    int rx = p[c] != '-', ry = q[c] != '-';
    gaps_both += !(rx | ry);
    ra += rx;
    rb += ry;
    aligned += rx & ry;
    identical += rx & ry & (p[c] == q[c]);
  }
  int cols = n - gaps_both, gapres = cols - aligned;
  switch (kind) {
    case SIM1: return pct(identical, aligned);
    case SIM2: return pct(identical, std::min(ra, rb));
    case SIM3: return pct(identical, std::max(ra, rb));
    case GAP1: return pct(cols - gapres, cols);
    case COV1: return pct(aligned, cols);
    // Divides by all columns holding a residue, whereas the "logid" formula of get_seq_sim divides
    // by the aligned pairs.
    case LOGID: return logid_score(identical, cols);
  }
  return 0;
}

// Pairs of the group averages: both lists, or every a < b without sizes.
template <class F>
int for_each_pair(Alignment *A, int *ns, int **ls, F f) {
  // The callback gets row indices and the return value is the number of calls: ns[0] x ns[1] with
  // lists, n(n-1)/2 without, so 6 for 4 rows. A row named in both lists is also paired with
  // itself.
  int pairs = 0;
  if (ns && ls) {
    for (int i = 0; i < ns[0]; i++)
      for (int j = 0; j < ns[1]; j++, pairs++) f(ls[0][i], ls[1][j]);
  } else {
    for (int a = 0; a < A->nseq; a++)
      for (int b = a + 1; b < A->nseq; b++, pairs++) f(a, b);
  }
  return pairs;
}

}  // namespace

// Half the positions matching gives -log10(0.5) x 100, about 30. The curve reaches 100 at a
// fraction of 0.9; the cut there also keeps a full match from taking the logarithm of 0.
int logid_score(int matches, int positions) {
  if (positions == 0) return 33;
  float x = (float)matches / (float)positions;
  if (x > 0.9f) return 100;
  return real2int(-std::log10(1.0f - x) * 100);
}

// The head is tested before the formula, so "idscore" and "cov" heads ignore whatever formula
// follows; for the other measures the head serves as the grouping name.
int get_seq_sim(const char *s1, const char *s2, const char *gaps, const char *mode) {
  Mode_parts m = split_mode(mode, 100, true);
  if (contains(m.head, "idscore")) {
    // Read at the first "idscore" call and reused afterwards; get_seq_fsim2 holds a table of its
    // own.
    static int **M = read_matrice("blosum62mt");
    return idscore(s1, s2, m.head, M);
  }
  Pair_counts c = count_pair(s1, s2, gaps, m.head.c_str());
  // Columns gapped on both sides stay out of the denominator: 6 aligned and 2 one-sided columns
  // give 75.
  if (contains(m.head, "cov")) return pct(c.aligned, c.aligned + c.gapcols);
  const std::string &f = m.formula;
  if (!m.has_formula || f == "sim1" || f == "sim") return pct(c.same, c.aligned);
  if (f == "sim2") return c.r1 && c.r2 ? pct(c.same, std::min(c.r1, c.r2)) : 0;
  if (f == "sim3") return c.r1 && c.r2 ? pct(c.same, std::max(c.r1, c.r2)) : 0;
  // The gap share is truncated before the subtraction, so the result rounds up: 1 gapped column of
  // 3 gives 100 - 33 = 67.
  if (f == "gap1") return c.len ? 100 - pct(c.gapcols, c.len) : 0;
  if (f == "logid") return logid_score(c.same, c.aligned);
  // An unknown formula still gets the default percentage when the head contains "sim", and 0
  // otherwise.
  return contains(m.head, "sim") ? pct(c.same, c.aligned) : 0;
}

int generic_get_seq_sim(const char *s1, const char *s2, int *frame, const char *mode) {
  std::string m = mode ? mode : "";
  if (m == "cdna") return get_cdna_seq_sim(frame, s1, s2, ZV_GAPS, mode);
  if (m.compare(0, 4, "ktup") == 0) return ktup_comparison(s1, s2, atoi(m.c_str() + 4));
  // Must come before the "sarmat" test, which would match "sarmat2" as well.
  if (contains(m, "sarmat2")) return real2int(get_sar_sim2(s1, s2));
  if (contains(m, "sarmat")) return real2int(get_sar_sim(s1, s2));
  return get_seq_sim(s1, s2, ZV_GAPS, mode);
}

// Float counterpart of get_seq_sim with other rules at the edges: a leading '_' is kept, a "cov"
// head is just a grouping name, and an unknown formula falls back to matches per aligned pair
// instead of 0.
float get_seq_fsim2(const char *s1, const char *s2, const char *gaps, const char *mode) {
  Mode_parts m = split_mode(mode, 1000, false);
  if (contains(m.head, "idscore")) {
    static int **M = read_matrice("blosum62mt");
    return (float)idscore(s1, s2, m.head, M);
  }
  Pair_counts c = count_pair(s1, s2, gaps, m.head.c_str());
  const std::string &f = m.formula;
  if (f == "sim2" || f == "sim3") {
    if (!c.r1 || !c.r2) return 0;
    return c.same * 100.0f / (f == "sim2" ? std::min(c.r1, c.r2) : std::max(c.r1, c.r2));
  }
  if (f == "gap1") return c.len ? 100 - c.gapcols * 100.0f / c.len : 0;
  if (f == "logid") return (float)logid_score(c.same, c.aligned);
  return c.aligned ? c.same * 100.0f / c.aligned : 0;
}

// Compares up to the end of the shorter string. The score is a count of same-group pairs, or a sum
// of matrix cells when a matrix is given, in which case the result need not stay within 0..100.
float get_seq_fsim(const char *s1, const char *s2, const char *gaps, const char *grouping, int **matrix, int kind) {
  if (!s1 || !s2) return 0;
  int L = (int)std::min(strlen(s1), strlen(s2));
  int res1 = 0, res2 = 0, pairs = 0;
  float score = 0;
  for (int p = 0; p < L; p++) {
    // Counted before the gap test below, so a residue facing a gap still weighs in the kind 3
    // denominator.
    res1 += !is_gap(s1[p]);
    res2 += !is_gap(s2[p]);
    if (in_set(gaps, s1[p]) || in_set(gaps, s2[p])) continue;
    pairs++;
    if (matrix) score += matrix_cell(matrix, s1[p], s2[p]);
    else score += is_in_same_group_aa(s1[p], s2[p], 0, nullptr, grouping);
  }
  float den = kind == 1 ? pairs : kind == 2 ? L : kind == 3 ? res1 + res2 : 0;
  // Kind 3 divides by the residues of both strings, so each match counts twice: two identical
  // strings of 5 residues give 5 x 200 / 10 = 100.
  float factor = kind == 3 ? 200 : 100;
  return den > 0 ? score * factor / den : 0;
}

// Case-blind identity over the columns without a gap. Missing, empty or unequally long strings
// give 0, which a caller cannot tell from a pair without matches. The last two parameters are
// unused.
int get_seq_sim_2(const char *s1, const char *s2, const char *gaps, char **, int) {
  size_t l = s1 ? strlen(s1) : 0;
  if (!l || !s2 || strlen(s2) != l) return 0;
  int pos = 0, same = 0;
  for (size_t p = 0; p < l; p++) {
    if (in_set(gaps, s1[p]) || in_set(gaps, s2[p])) continue;
    pos++;
    same += tolower((unsigned char)s1[p]) == tolower((unsigned char)s2[p]);
  }
  return pct(same, pos);
}

// Returns the raw sum of matrix cells, not a percentage, with 0 for strings that cannot be
// compared.
int get_seq_sim_3(const char *s1, const char *s2, const char *gaps, int **matrix) {
  size_t l = s1 ? strlen(s1) : 0;
  if (!l || !s2 || strlen(s2) != l) return 0;
  int sum = 0;
  for (size_t p = 0; p < l; p++)
    if (!in_set(gaps, s1[p]) && !in_set(gaps, s2[p])) sum += matrix_cell(matrix, s1[p], s2[p]);
  return sum;
}

int get_cdna_seq_sim(int *frame, const char *s1, const char *s2, const char *gaps, const char *mode) {
  if (!s1 || !s2 || strlen(s1) != strlen(s2)) {
    fprintf(stderr, "\nTHE TWO cDNAs DO NOT HAVE THE SAME LENGTH [FATAL:get_cdna_seq_sim:%s", PROGRAM);
    crash("");
    return 0;
  }
  // Whatever follows the first four characters of the mode is the grouping name; plain "cdna"
  // leaves it empty.
  const char *group = mode && strlen(mode) > 4 ? mode + 4 : "";
  return cdna_sim(frame, s1, s2, gaps, group);
}

int *get_seq_winsim(const char *s1, const char *s2, const char *gaps, const char *mode, int *out) {
  if (!s1 || !s2 || strlen(s1) != strlen(s2)) return nullptr;
  int len = (int)strlen(s1);
  int w = mode ? atoi(mode) : 0;
  int W = 2 * w + 1;
  // A zero or non-numeric half-width, or a window at least as long as the strings, leads to one
  // overall value written to each position.
  if (w != 0 && W < len) {
    for (int p = 0; p < len; p++) {
      // At the left edge the window is pushed right instead of being cut: for w = 1 position 0
      // looks at columns 0 to 2, the same as position 1.
      int s = std::max(0, p - w), e = std::min(len, s + W), n = 0;
      for (int q = s; q < e; q++) n += !in_set(gaps, s1[q]) && !in_set(gaps, s2[q]) && s1[q] == s2[q];
      out[p] = n * 100 / W;
    }
  } else {
    int v = get_seq_sim(s1, s2, gaps, "");
    for (int p = 0; p < len; p++) out[p] = v;
  }
  return out;
}

int *get_cdna_seq_winsim(int *frame, const char *s1, const char *s2, const char *gaps, const char *, int *out) {
  if (!s1 || !s2 || strlen(s1) != strlen(s2)) {
    fatal_exit(stderr, 1, "\nTHE TWO cDNAs DO NOT HAVE THE SAME LENGTH [FATAL:get_cdna_seq_sim:%s", PROGRAM);
    return out;
  }
  // One value for the whole pair fills the array. The warning below is raised on each call, so
  // get_winsim_aln_array raises it for every ordered pair of a cDNA run.
  int v = cdna_sim(frame, s1, s2, gaps, "");
  for (int p = 0, len = (int)strlen(s1); p < len; p++) out[p] = v;
  add_warning(stderr, "\nWARNING: winsim not implemented for cDNA");
  return out;
}

int **get_sim_aln_array(Alignment *A, const char *mode) {
  if (!A) return nullptr;
  int **M = new_pair_matrix(A->nseq);
  // Used by the "cdna" mode alone; a null frame makes the codons start at every third position.
  int *F = frame_of(A);
  for (int a = 0; a < A->nseq; a++)
    for (int b = a + 1; b < A->nseq; b++)
      M[a][b] = M[b][a] = generic_get_seq_sim(A->seq_al[a], A->seq_al[b], F, mode);
  return M;
}

int **aln2sim_mat(Alignment *A, const char *mode) {
  if (mode && strstr(mode, "idmat")) return fast_aln2sim_mat(A, mode);
  return get_sim_aln_array(A, mode);
}

int **get_dist_aln_array(Alignment *A, const char *mode) {
  int **M = get_sim_aln_array(A, mode);
  // The test on M covers a null alignment, for which A->nseq must not be read.
  for (int a = 0; M && a < A->nseq; a++)
    for (int b = 0; b < A->nseq; b++) M[a][b] = 100 - M[a][b];
  return M;
}

int **get_sim_master_aln_array(Alignment *A, int master, const char *mode) {
  if (!A) return nullptr;
  int **M = new_pair_matrix(A->nseq);
  // A master outside the rows returns the matrix with nothing filled in; otherwise just the
  // master's row and column are written, its own diagonal cell included.
  if (master < 0 || master >= A->nseq) return M;
  bool cdna = mode && strcmp(mode, "cdna") == 0;
  for (int i = 0; i < A->nseq; i++) {
    int v = cdna ? get_cdna_seq_sim(frame_of(A), A->seq_al[i], A->seq_al[master], ZV_GAPS, mode)
                 : get_seq_sim(A->seq_al[master], A->seq_al[i], ZV_GAPS, mode);
    M[master][i] = M[i][master] = v;
  }
  return M;
}

int ***get_winsim_aln_array(Alignment *A, const char *mode, int ***out) {
  if (!A || !out) return out;
  bool cdna = mode && strcmp(mode, "cdna") == 0;
  for (int i = 0; i < A->nseq; i++)
    for (int j = 0; j < A->nseq; j++) {
      if (cdna) get_cdna_seq_winsim(frame_of(A), A->seq_al[i], A->seq_al[j], ZV_GAPS, mode, out[i][j]);
      else get_seq_winsim(A->seq_al[i], A->seq_al[j], ZV_GAPS, mode, out[i][j]);
    }
  return out;
}

int **fast_aln2sim_mat(Alignment *A, const char *mode) {
  if (!A) return nullptr;
  int n = A->nseq;
  int **M = new_pair_matrix(n);
  Fast_kind kind = fast_kind(mode);
  std::vector<std::string> rows = lower_rows(A);
  for (int a = 0; a < n; a++) {
    M[a][a] = 100;
    for (int b = a + 1; b < n; b++) M[a][b] = M[b][a] = fast_pair(kind, rows[(size_t)a], rows[(size_t)b]);
  }
  return M;
}

int **fast_aln2sim_list(Alignment *A, const char *mode, int *ns, int **ls) {
  if (!A) return nullptr;
  std::vector<int> all((size_t)A->nseq);
  for (int i = 0; i < A->nseq; i++) all[(size_t)i] = i;
  int n0 = ns ? ns[0] : A->nseq, n1 = ns ? ns[1] : A->nseq;
  const int *l0 = ns ? ls[0] : all.data(), *l1 = ns ? ls[1] : all.data();
  // The extra row holds the closing -1. Without sizes, 2 rows give 4 triples, self pairs and both
  // orders included, and the mark lands in row 4.
  int **list = declare_int(n0 * n1 + 1, 3);
  Fast_kind kind = fast_kind(mode);
  std::vector<std::string> rows = lower_rows(A);
  int k = 0;
  for (int i = 0; i < n0; i++)
    for (int j = 0; j < n1; j++, k++) {
      list[k][0] = l0[i];
      list[k][1] = l1[j];
      list[k][2] = fast_pair(kind, rows[(size_t)l0[i]], rows[(size_t)l1[j]]);
    }
  list[k][0] = -1;
  return list;
}

// Passes no frame, so "cdna" codons start at every third position here, unlike in
// get_sim_aln_array. An empty group gives 0.
int sub_aln2sim(Alignment *A, int *ns, int **ls, const char *mode) {
  if (!A || (!(ns && ls) && A->nseq < 2)) return -1;
  double sum = 0;
  int pairs = for_each_pair(A, ns, ls, [&](int i, int j) {
    sum += generic_get_seq_sim(A->seq_al[i], A->seq_al[j], nullptr, mode);
  });
  // Truncates an average of values that are already integers: 66 and 67 give 66.
  return pairs ? (int)(sum / pairs) : 0;
}

int sub_aln2max_sim(Alignment *A, int *ns, int **ls, const char *mode) {
  if (!A || (!(ns && ls) && A->nseq < 2)) return -1;
  // Acts as a floor: negative scores and empty groups both report 0.
  int best = 0;
  for_each_pair(A, ns, ls, [&](int i, int j) {
    best = std::max(best, generic_get_seq_sim(A->seq_al[i], A->seq_al[j], nullptr, mode));
  });
  return best;
}

int aln2sim(Alignment *A, const char *mode) { return sub_aln2sim(A, nullptr, nullptr, mode); }

// Adds the squared count of each letter in each column, case-blind, and divides by the number of
// rows. A column A, A, A, C adds 9 + 1 = 10, so on its own it gives 10 / 4 = 2; the sum grows with
// the alignment length and is not a percentage.
int aln2sim2(Alignment *A) {
  if (!A || A->nseq <= 0) return 0;
  double total = 0;
  for (int c = 0; c < A->len_aln; c++) {
    int count[256] = {};
    for (int i = 0; i < A->nseq; i++) {
      char ch = A->seq_al[i][c];
      if (ch != '-') count[(unsigned char)tolower((unsigned char)ch)]++;
    }
    for (int x : count) total += (double)x * x;
  }
  return (int)(total / A->nseq);
}

int **aln2cov(Alignment *A) {
  if (!A) return nullptr;
  int **M = new_pair_matrix(A->nseq);
  for (int a = 0; a < A->nseq; a++) {
    M[a][a] = 100;
    for (int b = a + 1; b < A->nseq; b++) {
      int shared = 0, onesided = 0;
      for (int c = 0; c < A->len_aln; c++) {
        bool ga = is_gap(A->seq_al[a][c]), gb = is_gap(A->seq_al[b][c]);
        shared += !ga && !gb;
        onesided += ga != gb;
      }
      // Ignores columns gapped in both rows, while get_cov_aln_array divides by the full length: 6
      // shared and 2 one-sided columns out of 10 give 75 here and 60 there.
      M[a][b] = M[b][a] = pct(shared, shared + onesided);
    }
  }
  return M;
}

namespace {

int shared_residue_cols(Alignment *A, int a, int b) {
  int n = 0;
  for (int c = 0; c < A->len_aln; c++) n += !is_gap(A->seq_al[a][c]) && !is_gap(A->seq_al[b][c]);
  return n;
}

}  // namespace

int **get_cov_aln_array(Alignment *A, const char *) {
  if (!A) return nullptr;
  int **M = new_pair_matrix(A->nseq);
  for (int a = 0; a < A->nseq; a++) {
    M[a][a] = 100;
    for (int b = a + 1; b < A->nseq; b++) M[a][b] = M[b][a] = pct(shared_residue_cols(A, a, b), A->len_aln);
  }
  return M;
}

int **get_cov_master_aln_array(Alignment *A, int master, const char *) {
  if (!A) return nullptr;
  int **M = new_pair_matrix(A->nseq);
  if (master < 0 || master >= A->nseq) return M;
  // The master's own cell is computed like the others, so it is the share of columns where the
  // master has a residue rather than a fixed 100.
  for (int i = 0; i < A->nseq; i++) M[master][i] = M[i][master] = pct(shared_residue_cols(A, master, i), A->len_aln);
  return M;
}

// Percentage of the residues of ref that face a residue in at least one other row; the break makes
// a column count once however many rows cover it.
int aln2coverage(Alignment *A, int ref) {
  if (!A || ref < 0 || ref >= A->nseq) return 0;
  int residues = 0, covered = 0;
  for (int c = 0; c < A->len_aln; c++) {
    if (is_gap(A->seq_al[ref][c])) continue;
    residues++;
    for (int i = 0; i < A->nseq; i++)
      if (i != ref && !is_gap(A->seq_al[i][c])) {
        covered++;
        break;
      }
  }
  return pct(covered, residues);
}

int **aln2dist_mat(Alignment *A) {
  if (!A) return nullptr;
  int **M = new_pair_matrix(A->nseq);
  for (int a = 0; a < A->nseq; a++)
    for (int b = a + 1; b < A->nseq; b++) {
      int aligned = 0, identical = 0;
      for (int c = 0; c < A->len_aln; c++) {
        char x = A->seq_al[a][c], y = A->seq_al[b][c];
        if (x == '-' || y == '-') continue;
        aligned++;
        identical += x == y;
      }
      // Characters are compared with their case, and a pair without a shared column ends at
      // distance 100.
      M[a][b] = M[b][a] = 100 - pct(identical, aligned);
    }
  return M;
}

int **aln2dist_mat_gap(Alignment *A) {
  if (!A) return nullptr;
  int **M = new_pair_matrix(A->nseq);
  for (int a = 0; a < A->nseq; a++)
    for (int b = a + 1; b < A->nseq; b++) {
      int ga = 0, ra = 0, rb = 0;
      for (int c = 0; c < A->len_aln; c++) {
        bool x = A->seq_al[a][c] != '-', y = A->seq_al[b][c] != '-';
        ra += x;
        rb += y;
        ga += x != y;
      }
      int shorter = std::min(ra, rb);
      // Subtracting the length difference leaves twice the smaller of the two one-sided counts, so
      // gaps that merely make up for a shorter row cost nothing. One-sided counts of 1 and 3 give
      // 4 - 2 = 2, which is set against the shorter row. Rows of equal length that share no column
      // reach 200.
      M[a][b] = M[b][a] = shorter ? real2int((double)(ga - std::abs(ra - rb)) * 100 / shorter) : 0;
    }
  return M;
}

namespace {

template <class F>
int **each_cell(int **t, F f) {
  // The sizes come from the allocation itself, so the table and its rows must stem from the
  // matching allocator; rows may differ in length and null ones are skipped.
  long rows = t ? read_array_size(t, sizeof(int *)) : 0;
  for (long i = 0; i < rows; i++) {
    long cols = t[i] ? read_array_size(t[i], sizeof(int)) : 0;
    for (long j = 0; j < cols; j++) t[i][j] = f(t[i][j]);
  }
  return t;
}

}  // namespace

int **normalize_array(int **table, int old_max, int new_max) {
  // The product is formed in long long because v x new_max can exceed an int before the division
  // brings it back.
  return each_cell(table, [&](int v) { return old_max ? (int)((long long)v * new_max / old_max) : 0; });
}

int **sim_array2dist_array(int **table, int max) {
  return each_cell(table, [&](int v) { return max - v; });
}

// max - v is its own inverse, so the same pass serves both directions.
int **dist_array2sim_array(int **table, int max) { return sim_array2dist_array(table, max); }
