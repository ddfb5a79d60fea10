// Trimming of sequence sets and the k-means splits through files.
#include "alnfiles/set_trim.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "alnutil/aln_convert.h"
#include "alnutil/aln_similarity.h"
#include "alnutil/aln_ungap.h"
#include "alnutil/composition.h"
#include "alnfiles/program_runs.h"
#include "alnfiles/similarity_cache.h"
#include "alnfiles/weight_program.h"
#include "alnutil/idscore.h"
#include "alnutil/seq_names.h"
#include "alnutil/seq_sets.h"
#include "kmeans/kmeans.h"
#include "alphabet/matrices.h"
#include "formats/aln_readers.h"
#include "formats/aln_writers.h"
#include "formats/seq_input.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "system/file_access.h"
#include "system/file_scan.h"
#include "system/file_utils.h"
#include "base/memory.h"
#include "base/param_strings.h"
#include "base/program_info.h"
#include "base/residues.h"
#include "records/sequence.h"
#include "base/sorting.h"
#include "base/strings.h"
#include "base/timing.h"
#include "system/tmp_files.h"

namespace {

// A null text gives an empty string, the same as a row that is all gaps.
std::string ungapped(const char *s)
{
  std::string out;
  for (const char *p = s; p && *p; p++)
    if (!is_gap(*p)) out += *p;
  return out;
}

// def is text because it goes to strget_param beside the "%d" format; v starts at 0 so that it is
// defined whatever the lookup does.
int int_param(const std::string &P, const char *key, const char *def)
{
  int v = 0;
  strget_param(P.c_str(), key, def, "%d", &v);
  return v;
}

// A plain substring test. Callers wrap the parameters in '_' so that a flag such as "_kmeans_"
// also matches at either end: "kmeans_n10" becomes "_kmeans_n10_".
bool has(const std::string &P, const char *flag) { return P.find(flag) != std::string::npos; }

// The rows of A not flagged -1, in order.
Alignment *kept_rows(Alignment *A, const std::vector<int> &flags)
{
  // Flags 0 (undecided) and 1 (forced) both mean kept; -1 alone drops a row.
  std::vector<int> rows;
  for (int i = 0; i < A->nseq; i++)
    if (flags[(size_t)i] != -1) rows.push_back(i);
  return extract_sub_aln(A, (int)rows.size(), rows.empty() ? nullptr : rows.data());
}

// Identity matrix of two strings' rows with idscore_pairseq (copies).
int pair_score(const char *a, const char *b, int gop, int gep, int **M, const char *mode)
{
  // idscore_pairseq takes writable text, so the gaps are removed into local copies and the rows of
  // the caller stay as they are.
  std::string x = ungapped(a), y = ungapped(b);
  return idscore_pairseq(&x[0], &y[0], gop, gep, M, mode);
}

// End filter: rows holding a residue among the first and the last F columns.
Alignment *end_filter(Alignment *A, int F)
{
  // A is freed before returning, so the caller must go on with the returned alignment alone. With
  // F = 3 and 10 columns, a row needs a residue in columns 0-2 and another in 7-9; when F exceeds
  // the length, both windows cover the whole row.
  std::vector<int> flags((size_t)A->nseq, 0);
  const int L = A->len_aln;
  for (int i = 0; i < A->nseq; i++) {
    bool head = false, tail = false;
    for (int c = 0; c < std::min(F, L); c++) head = head || !is_gap(A->seq_al[i][c]);
    for (int c = std::max(0, L - F); c < L; c++) tail = tail || !is_gap(A->seq_al[i][c]);
    if (!head || !tail) flags[(size_t)i] = -1;
  }
  Alignment *B = kept_rows(A, flags);
  free_aln(A);
  return B;
}

// New alignment of the kept sequences: residues of S (ungapped), or, with
// use_aln, the rows of A (all-gap columns removed).
Alignment *kept2aln(Alignment *A, Sequence *S, int use_aln, const std::vector<int> &keep)
{
  // keep is indexed like the rows of S and A, and any nonzero flag keeps the row. seqs, names and
  // rows grow together, so entry k describes one kept row; rows holds its index in A, or -1 when
  // the text came from S.
  std::vector<char *> seqs, names;
  std::vector<int> rows;
  for (int i = 0; i < (int)keep.size(); i++) {
    if (!keep[(size_t)i]) continue;
    const bool aln_row = use_aln && i < A->nseq;
    seqs.push_back(aln_row ? A->seq_al[i] : S->seq[i]);
    names.push_back(S ? S->name[i] : A->name[i]);
    rows.push_back(aln_row ? i : -1);
  }
  const int n = (int)seqs.size();
  Sequence *K = fill_sequence_struc(n, n ? seqs.data() : nullptr, n ? names.data() : nullptr, nullptr);
  Alignment *R = seq2aln(K, nullptr, 1);
  if (use_aln && n) {
    // The aligned rows, gaps included, can be longer than the sequences R was made from, so R must
    // have room for len_aln characters and the terminator before the strcpy below.
    if (A->len_aln + 1 > R->declared_len) realloc_aln2(R, R->max_n_seq, A->len_aln + 1);
    for (int k = 0; k < n; k++)
      if (rows[(size_t)k] >= 0) strcpy(R->seq_al[k], A->seq_al[rows[(size_t)k]]);
    R->len_aln = A->len_aln;
    // Columns whose residues all belonged to dropped rows are now empty; this comes after len_aln
    // is set, since the copied rows have the width of A.
    ungap_aln_n(R, 100);
  }
  return R;
}

// True when a gap is followed by a residue in some row, which is taken as the sign of a real
// alignment. "A-C" and "--AC" count; "AC--" does not, so sequences merely padded at the end are
// treated as unaligned.
bool has_inner_gap(Alignment *A)
{
  for (int i = 0; i < A->nseq; i++)
    for (int c = 1; c < A->len_aln; c++)
      if (is_gap(A->seq_al[i][c - 1]) && !is_gap(A->seq_al[i][c])) return true;
  return false;
}

// Values are distances from 0 to 100, which the callers turn into identities as 100 - distance.
// One source is passed and the other left null, so the matrix is indexed by rows of A with use_aln
// and by sequences of S without it. The caller frees it with free_float.
float **pair_distances(Alignment *A, Sequence *S, int use_aln, const char *mode)
{
  if (strcmp(mode, "pwsim") != 0 && strcmp(mode, "pwsim_fragment") != 0)
    printf_exit(1, stderr, "\nERROR: trimseq: %s gives no pairwise distances (use pwsim or pwsim_fragment) [FATAL:%s]\n",
                mode, PROGRAM);
  return use_aln ? get_weight(A, nullptr, mode) : get_weight(nullptr, S, mode);
}

// Settings of trimseq and master_trimseq.
struct Trim_settings {
  // -1 means not given; run_trim then decides from has_inner_gap.
  int use_aln = -1;
  int top = 1;
  float lower = 0, upper = 0;
  // n is a number of sequences, N a percentage of the set; trim_flags turns them into one target
  // and prefers n.
  int n = -1, N = -1;
  bool p = false, s = false, t = false;
  std::string cluster_mode = "clustering2";
  std::string sim_mode;
  std::vector<std::string> keep_names;
  std::vector<int> keep_rows;  // 1-based ("#")
};

// Reads '_'-separated tokens, where the first letter picks the setting and the rest is its value.
// "aln_n10_K_seq_1:seq_2" gives use_aln 1, n 10 and the kept names seq_1 and seq_2.
Trim_settings parse_trim(const char *param, const char *default_mode, bool rows_allowed)
{
  Trim_settings T;
  T.sim_mode = default_mode;
  bool bounds = false;
  std::string P = param ? param : "";
  size_t at = 0;
  while (at <= P.size() && !P.empty()) {
    size_t end = P.find('_', at);
    if (end == std::string::npos) end = P.size();
    std::string tok = P.substr(at, end - at);
    at = end + 1;
    // Doubled or trailing '_' produce empty tokens, which must be skipped before tok[0] is looked
    // at.
    if (tok.empty()) {
      if (end == P.size()) break;
      continue;
    }
    // The whole words come before the single letters, otherwise "seq" would be taken for the 's'
    // flag.
    if (tok == "seq") {
      T.use_aln = 0;
    } else if (tok == "aln") {
      T.use_aln = 1;
    } else if (tok[0] == 'B') {
      T.top = 0;
    } else if (tok[0] == 'T') {
      T.top = 1;
    } else if (tok[0] == 'K') {
      // K takes everything after its own '_' as a ':'-separated list, because names may contain
      // '_' themselves. It therefore has to be the last setting. With rows_allowed, "#3" means row
      // 3, not a name.
      std::string rest = at < P.size() ? P.substr(at) : "";
      size_t from = 0;
      while (from <= rest.size()) {
        size_t colon = rest.find(':', from);
        if (colon == std::string::npos) colon = rest.size();
        std::string name = rest.substr(from, colon - from);
        if (rows_allowed && name.size() > 1 && name[0] == '#')
          T.keep_rows.push_back(atoi(name.c_str() + 1));
        else if (!name.empty())
          T.keep_names.push_back(name);
        from = colon + 1;
      }
      break;
    } else if (tok[0] == 'L') {
      T.lower = (float)atof(tok.c_str() + 1);
      bounds = true;
    } else if (tok[0] == 'U') {
      T.upper = (float)atof(tok.c_str() + 1);
      bounds = true;
    } else if (tok[0] == 'M') {
      T.cluster_mode = tok.substr(1);
    } else if (tok[0] == 'W') {
      T.sim_mode = tok.substr(1);
    } else if (tok[0] == 'n') {
      T.n = atoi(tok.c_str() + 1);
      bounds = true;
    } else if (tok[0] == 'N') {
      T.N = atoi(tok.c_str() + 1);
      bounds = true;
    } else if (tok[0] == 'p') {
      T.p = true;
    } else if (tok[0] == 's') {
      T.s = true;
    } else if (tok[0] == 't') {
      T.t = true;
    }
    if (end == P.size()) break;
  }
  // The default limit of 50% identity applies when none of L, U, n and N was given; a bare n10
  // thus trims by count with no identity bound.
  if (!bounds) T.upper = 50;
  return T;
}

// Keep flags of trimseq and master_trimseq, and the target count.
std::vector<int> trim_flags(Alignment *A, Sequence *S, const Trim_settings &T, int *target)
{
  // Flags: 0 is no candidate, 1 a candidate that may be dropped, 2 a row that the drop functions
  // never remove. The vector covers the larger of both sets, so it can be indexed by rows of A or
  // of S.
  const int ns = S->nseq;
  std::vector<int> keep((size_t)std::max(ns, A->nseq), 0);
  for (int i = 0; i < A->nseq; i++) keep[(size_t)i] = 1;
  for (const std::string &name : T.keep_names) {
    int i = name_is_in_list(name.c_str(), S->name, ns, 100);
    if (i >= 0) keep[(size_t)i] = 2;
  }
  for (int r : T.keep_rows)
    if (r >= 1 && r <= ns) keep[(size_t)(r - 1)] = 2;
  *target = 0;
  // A target of 0 means no limit on the count. n is capped at the size of the set, and a
  // percentage is truncated: 50% of 7 sequences gives 3.
  if (T.n >= 0 && T.n != 0) {
    *target = T.n <= ns ? T.n : ns;
  } else if (T.N > 0) {
    if (T.N > 100) {
      add_warning(stderr, "\nWARNING: trimseq: Nseq(N)  max_val=100%% [Automatic reset]\n");
      *target = ns;
    } else {
      *target = (int)((float)ns * (float)T.N / 100);
    }
  }
  return keep;
}

// n must not exceed the rows of dist nor the names of S; run_trim passes the smaller of the two.
void print_identities(Sequence *S, float **dist, int n)
{
  fprintf(stdout, "\nSIMILARITY MATRIX\n");
  for (int i = 0; i < n - 1; i++)
    for (int j = i + 1; j < n; j++)
      fprintf(stdout, "%15s Vs %15s : %3.2f %% id\n", S->name[i], S->name[j], 100 - dist[i][j]);
}

void print_summary(const char *heading, const Trim_settings &T, int use_aln, float lower, float upper, int kept,
                   int total)
{
  fprintf(stderr, "%s", heading);
  fprintf(stderr, "\tUse...........: %s\n", use_aln ? "multiple_aln" : "pairwise_aln");
  fprintf(stderr, "\tcluster_mode..: %s\n", T.cluster_mode.c_str());
  fprintf(stderr, "\tsim_mode......: %s\n", T.sim_mode.c_str());
  // A bound of 0 stands for "not set" and is shown as -1.
  fprintf(stderr, "\tlower_id_bound: %.2f%%\n", lower == 0 ? -1 : lower);
  fprintf(stderr, "\tupper_id_bound: %.2f%%\n", upper == 0 ? -1 : upper);
  fprintf(stderr, "\tnseq_kept.....: %d (out of %d)\n", kept, total);
  // Whole-number share of the sequences kept, 0 for an empty set: 3 of 8 prints 37.
  fprintf(stderr, "\treduction.....: %d%% of original set\n", total ? kept * 100 / total : 0);
  fprintf(stderr, "\tTrim_direction: From %s \n", T.top ? "Top" : "Bottom");
}

// Highest identity of row j to another row still present, -1 when none.
float best_identity(float **dist, const std::vector<int> &keep, int n, int j)
{
  // Dropped rows no longer count as neighbours, so this value changes after each drop and must be
  // computed again rather than stored. Rows with flag 2 do count.
  float best = -1;
  for (int k = 0; k < n; k++)
    if (k != j && keep[(size_t)k] && 100 - dist[j][k] > best) best = 100 - dist[j][k];
  return best;
}

// Candidate (flag 1) of lowest (low) or highest best identity; -1 when none.
int extreme_candidate(float **dist, const std::vector<int> &keep, int n, bool low, float *value)
{
  // Protected rows (flag 2) are compared against but not picked. Strict comparisons give ties to
  // the lowest row. value is left untouched when the result is -1.
  int pick = -1;
  for (int j = 0; j < n; j++) {
    if (keep[(size_t)j] != 1) continue;
    float v = best_identity(dist, keep, n, j);
    if (pick < 0 || (low ? v < *value : v > *value)) {
      pick = j;
      *value = v;
    }
  }
  return pick;
}

}  // namespace

// Thins A greedily until no pair is over the similarity threshold or n rows are left; _kmeans_
// replaces this by centroids. In flags, 0 is undecided, 1 forced to stay and -1 removed. Rows are
// forced when named in R, when they match pattern, or when they are among the first K.
Alignment *simple_trimseq(Alignment *A, Alignment *R, const char *param, const char *pattern, int **dist)
{
  const std::string P = std::string("_") + (param ? param : "") + "_";
  int n = int_param(P, "_n", "0");
  const int N = int_param(P, "_N", "0");
  const int F = int_param(P, "_F", "0");
  const int O = int_param(P, "_O", "0");
  const int K = int_param(P, "_K", "0");
  char field[ZV_SCAN_WORD_MAX + 1] = "";
  strget_param(P.c_str(), "_f", "NAME", "%s", field);
  int T = int_param(P, "_%", "0");
  const bool min_mode = has(P, "_min"), cov = has(P, "_cov"), kmeans = has(P, "_kmeans_");
  const bool print_forced = has(P, "_P_"), on_seq = has(P, "seq_");

  // A count replaces the threshold: with N = 30 and 50 rows, n becomes 15 and T 0, so that every
  // pair with some similarity can drive a removal. N wins over n. With neither, T falls back to
  // 100.
  if (N) {
    n = N * A->nseq / 100;
    T = 0;
  } else if (n) {
    T = 0;
  } else if (T == 0) {
    T = 100;
  }
  if (kmeans && cov) printf_exit(1, stderr, "_kmeans_ does not support coverage [FATAL:%s]", PROGRAM);
  if (kmeans && O) printf_exit(1, stderr, "_kmeans_ does not support outlayers [FATAL:%s]", PROGRAM);

  bool own_A = false;
  // end_filter frees the alignment passed in and hands back a new one, which this function must
  // free itself at the end; the caller must not use its own A after a run with F.
  if (F > 0) {
    A = end_filter(A, F);
    own_A = true;
  }
  const int ns = A->nseq;
  std::vector<int> flags((size_t)ns, 0);

  int **M = nullptr;
  // The k-means path works from the alignment itself, so M stays null there and is tested before
  // it is freed.
  if (!kmeans) {
    if (on_seq && !dist) {
      Sequence *U = aln2seq_main(A, 1);
      M = seq2comp_mat(U, "blosum62mt", cov ? "cov" : "sim");
      free_sequence(U, -1);
    } else {
      M = cov ? aln2cov(A) : fast_aln2sim_mat(A, "idmat");
    }
  }

  auto force = [&](int i) {
    flags[(size_t)i] = 1;
    if (print_forced) fprintf(stderr, "\nFORCED KEEP %s", A->name[i]);
  };
  // Names in R that A does not have are passed over silently.
  if (R)
    for (int j = 0; j < R->nseq; j++) {
      int i = name_is_in_list(R->name[j], A->name, ns, 100);
      if (i >= 0) force(i);
    }
  // field is searched by substring, so it can name several of NAME, COMMENT and SEQ at once; one
  // match is enough. SEQ looks at the sequence in the set of A, not at the aligned row, hence the
  // bound check on that set.
  if (pattern && pattern[0])
    for (int i = 0; i < ns; i++) {
      bool hit = false;
      if (strstr(field, "NAME") && perl_strstr(A->name[i], pattern)) hit = true;
      if (!hit && strstr(field, "COMMENT") && A->seq_comment && perl_strstr(A->seq_comment[i], pattern)) hit = true;
      if (!hit && strstr(field, "SEQ") && A->S && i < A->S->nseq && perl_strstr(A->S->seq[i], pattern)) hit = true;
      if (hit) force(i);
    }
  for (int i = 0; i < std::min(K, ns); i++) force(i);

  if (kmeans) {
    // The forced flags go in with the array, and kept_rows reads the same array afterwards.
    km2centroids(A, n, P.c_str(), flags.data());
  } else {
    // With _min the matrix is turned round so that dissimilar pairs drive the removal: with T = 40
    // the threshold is 60, and a pair at 30% counts as 70 and is over it.
    const int threshold = min_mode ? 100 - T : T;
    int left = ns;
    int **score = declare_int(ns > 0 ? ns : 1, 2);
    // Each round sums, for each row, its similarities over the threshold and removes the row with
    // the largest sum. With T = 50 and similarities 90 (a-b), 80 (a-c) and 20 (b-c), the sums are
    // 170, 90 and 80: a goes, then no pair is over 50 and b and c stay.
    for (;;) {
      for (int i = 0; i < ns; i++) {
        score[i][0] = 0;
        // The sort moves the sums about, so each one carries its row number.
        score[i][1] = i;
      }
      for (int i = 0; i < ns; i++)
        for (int j = i + 1; j < ns; j++) {
          int v = M[i][j];
          // Entries of removed rows are -1 and must stay negative; turned round they would become
          // 101 and pass the threshold.
          if (min_mode && v >= 0) v = 100 - v;
          if (v <= threshold) continue;
          // A forced row collects no sum of its own but still adds to its partner's, so the one
          // that goes is the row resembling it.
          if (flags[(size_t)i] != 1) score[i][0] += v;
          if (flags[(size_t)j] != 1) score[j][0] += v;
        }
      // With no rows there is nothing to sort, and the last index ns - 1 would be -1.
      if (ns == 0) break;
      sort_int_inv(score, 2, 0, 0, ns - 1);
      const int top = score[0][1];
      // Stops when no undecided row has a pair over the threshold, or when the wanted count is
      // reached.
      if (score[0][0] <= 0 || flags[(size_t)top] != 0 || left <= n) break;
      flags[(size_t)top] = -1;
      // Blanking the row and column takes the removed sequence out of all later sums.
      for (int k = 0; k < ns; k++) M[top][k] = M[k][top] = -1;
      left--;
    }
    free_int(score, -1);
    if (O > 0) {
      // All averages are computed before any row is removed, so the outcome does not depend on row
      // order. A row with no other row left has average -1 and is kept.
      std::vector<int> avg((size_t)ns, -1);
      for (int i = 0; i < ns; i++) {
        if (flags[(size_t)i] == -1) continue;
        long sum = 0;
        int count = 0;
        for (int j = 0; j < ns; j++)
          if (j != i && flags[(size_t)j] != -1) {
            sum += M[i][j];
            count++;
          }
        avg[(size_t)i] = count ? (int)(sum / count) : -1;
      }
      for (int i = 0; i < ns; i++)
        if (flags[(size_t)i] != -1 && avg[(size_t)i] != -1 && avg[(size_t)i] < O) {
          fprintf(stderr, "\nREMOVED OUTLAYER: %3d %% avg similarity with remaining sequences [Seq %s]",
                  avg[(size_t)i], A->name[i]);
          flags[(size_t)i] = -1;
        }
    }
  }
  // The result is taken from A before A is freed.
  Alignment *out = kept_rows(A, flags);
  if (M) free_int(M, -1);
  if (own_A) free_aln(A);
  return out;
}

// Groups n items by chained similarity. out[0][0] is the number of clusters, out[c][0] the size of
// cluster c (from 1), and its members follow, most central first. With threshold 50 and
// similarities 80 (0-1), 70 (1-2) and 10 (0-2), item 2 joins through item 1, and out[1] is 3, 1,
// 0, 2. The caller owns the table.
int **simple_trimseq2(int n, int **sim, int threshold)
{
  std::vector<std::vector<int>> neighbours((size_t)n);
  for (int i = 0; i < n; i++) {
    for (int j = 0; j < n; j++) neighbours[(size_t)i].push_back(j);
    // Ties keep index order. Each item is also in its own list, but it is assigned by the time its
    // list is read and so is skipped.
    std::stable_sort(neighbours[(size_t)i].begin(), neighbours[(size_t)i].end(),
                     [&](int a, int b) { return sim[i][a] > sim[i][b]; });
  }
  std::vector<int> assigned((size_t)n, 0);
  std::vector<std::vector<int>> clusters;
  for (int seed = 0; seed < n; seed++) {
    if (assigned[(size_t)seed]) continue;
    std::vector<int> members{seed};
    assigned[(size_t)seed] = 1;
    // Adds one item per pass: the unassigned item most similar to any current member, provided it
    // is strictly over the threshold.
    for (;;) {
      int candidate = -1, best = 0;
      for (int m : members)
        for (int j : neighbours[(size_t)m]) {
          if (assigned[(size_t)j]) continue;
          if (sim[m][j] > threshold && (candidate < 0 || sim[m][j] > best)) {
            candidate = j;
            best = sim[m][j];
          }
          break;  // the most similar unassigned neighbour only
        }
      if (candidate < 0) break;
      assigned[(size_t)candidate] = 1;
      members.push_back(candidate);
    }
    std::vector<long> score(members.size(), 0);
    // Both directions are added, so the matrix need not be symmetric. In the example above the
    // scores are 180, 300 and 160, which puts item 1 first.
    for (size_t a = 0; a < members.size(); a++)
      for (size_t b = 0; b < members.size(); b++)
        if (a != b) score[a] += sim[members[a]][members[b]] + sim[members[b]][members[a]];
    std::vector<size_t> order(members.size());
    for (size_t a = 0; a < order.size(); a++) order[a] = a;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return score[a] > score[b]; });
    std::vector<int> sorted;
    for (size_t a : order) sorted.push_back(members[a]);
    clusters.push_back(sorted);
  }
  // One row more for the cluster count, and one column more for the size, since a single cluster
  // may hold all n items.
  int **out = declare_int((int)clusters.size() + 1, n + 1);
  out[0][0] = (int)clusters.size();
  for (size_t c = 0; c < clusters.size(); c++) {
    out[c + 1][0] = (int)clusters[c].size();
    for (size_t k = 0; k < clusters[c].size(); k++) out[c + 1][k + 1] = clusters[c][k];
  }
  return out;
}

// Keeps the rows whose identity and coverage against one reference row lie within inclusive
// bounds; "i30_I90" keeps identities 30 to 90. The defaults 0 and 100 let everything through.
Alignment *sim_filter(Alignment *A, const char *param, const char *ref)
{
  const std::string P = std::string("_") + (param ? param : "") + "_";
  const int maxid = int_param(P, "_I", "100"), minid = int_param(P, "_i", "0");
  const int maxcov = int_param(P, "_C", "100"), mincov = int_param(P, "_c", "0");
  // Without ref the first row is the reference; an unknown name ends the run.
  int r = 0;
  if (ref) {
    r = name_is_in_list(ref, A->name, A->nseq, 100);
    if (r < 0) printf_exit(1, stderr, "ERROR: %s is not a valid sequence [FATAL:%s]", ref, PROGRAM);
  }
  std::vector<int> id((size_t)A->nseq, 100), cover((size_t)A->nseq, 100);
  // _seq_ scores the ungapped sequences pair by pair, once for identity and once for coverage;
  // otherwise both are read off the alignment as it stands.
  if (has(P, "_seq_")) {
    int **M = read_matrice("blosum62mt");
    for (int i = 0; i < A->nseq; i++) {
      if (i == r) continue;
      id[(size_t)i] = pair_score(A->seq_al[r], A->seq_al[i], -12, -1, M, "sim");
      cover[(size_t)i] = pair_score(A->seq_al[r], A->seq_al[i], -12, -1, M, "cov");
    }
    free_int(M, -1);
  } else {
    int **I = fast_aln2sim_mat(A, "idmat");
    int **C = aln2cov(A);
    for (int i = 0; i < A->nseq; i++) {
      id[(size_t)i] = I[r][i];
      cover[(size_t)i] = C[r][i];
    }
    free_int(I, -1);
    free_int(C, -1);
  }
  std::vector<int> flags((size_t)A->nseq, 0);
  for (int i = 0; i < A->nseq; i++) {
    // The reference is kept whatever the bounds are.
    if (i == r) continue;
    const int x = id[(size_t)i], c = cover[(size_t)i];
    if (x > maxid || x < minid || c < mincov || c > maxcov) flags[(size_t)i] = -1;
  }
  return kept_rows(A, flags);
}

// Keeps each sequence having at least one partner whose similarity is strictly between min and
// max. With 30 and 90, a pair at 60 keeps both, a pair at exactly 90 keeps neither by itself. Null
// when nothing qualifies, as with a single sequence, so callers must test the result.
Sequence *seq2filter(Sequence *S, int min, int max)
{
  const int n = S->nseq;
  std::vector<std::string> u((size_t)n);
  for (int i = 0; i < n; i++) u[(size_t)i] = ungapped(S->seq[i]);
  int **M = read_matrice("blosum62mt");
  std::vector<int> keep((size_t)n, 0);
  for (int i = 0; i < n; i++) {
    output_completion(stderr, i, n, 1, "Distance Matrix Computation: ");
    for (int j = i + 1; j < n; j++) {
      // Fresh copies for each pair, because the scorer takes writable text and the strings in u
      // later become the rows of the result.
      std::string a = u[(size_t)i], b = u[(size_t)j];
      const int sim = idscore_pairseq(&a[0], &b[0], -10, -2, M, "sim");
      if (sim > min && sim < max) keep[(size_t)i] = keep[(size_t)j] = 1;
      fprintf(stderr, "\nSim %d Min %d Max %d", sim, min, max);
    }
  }
  free_int(M, -1);
  std::vector<char *> seqs, names;
  std::vector<int> kept;
  for (int i = 0; i < n; i++)
    if (keep[(size_t)i]) {
      seqs.push_back(&u[(size_t)i][0]);
      names.push_back(S->name[i]);
      kept.push_back(i);
    }
  if (kept.empty()) return nullptr;
  Sequence *R = fill_sequence_struc((int)kept.size(), seqs.data(), names.data(), nullptr);
  // Comments are looked up through kept, as row k of the result is not row k of S.
  for (size_t k = 0; k < kept.size(); k++) set_text_row(R->seq_comment, (int)k, S->seq_comment[kept[k]], 1000);
  return R;
}

namespace {

using Drop_rows = void (*)(float **dist, std::vector<int> &keep, int nd, float lower, float upper, int n, int top,
                           int left);

// The frame of seq2subseq2 and seq2subseq3: the pair distances, a bound over
// 100 divided by 100, the keep flags in and out, the kept rows.
Alignment *subseq_by_distance(Alignment *A, Sequence *S, int use_aln, float lower, float upper, int n, int top,
                              const char *mode, float ***dist_out, int *keep_flags, Drop_rows drop)
{
  float **dist = pair_distances(A, S, use_aln, mode);
  const int nd = use_aln ? A->nseq : S->nseq;
  // Bounds may be given as hundredths of a percent: 4000 means 40. Each is scaled on its own.
  if (lower > 100) lower /= 100;
  if (upper > 100) upper /= 100;
  // keep_flags must hold nd entries; they are copied in, changed by drop and copied back.
  std::vector<int> keep(keep_flags, keep_flags + nd);
  drop(dist, keep, nd, lower, upper, n, top, A->nseq);
  std::copy(keep.begin(), keep.end(), keep_flags);
  // With dist_out the matrix passes to the caller, who frees it.
  if (dist_out) *dist_out = dist;
  else free_float(dist, -1);
  return kept2aln(A, S, use_aln, keep);
}

// Drops the closest rows below lower, the farthest above upper, then the
// most extreme ones while more than n are left.
void drop_extremes(float **dist, std::vector<int> &keep, int nd, float lower, float upper, int n, int top, int left)
{
  // Works on one row at a time, since each drop changes the best identities of the others. With
  // upper 50 and identities 90 (a-b), 40 (a-c) and 30 (b-c), a and b tie at 90 and a goes as the
  // lower index; b and c are then at 30 and stay. n is also a floor here: the bounds do not take
  // the set below it.
  float v = 0;
  if (lower != 0)
    for (;;) {
      int j = extreme_candidate(dist, keep, nd, true, &v);
      if (j < 0 || !(v < lower) || left <= n) break;
      keep[(size_t)j] = 0;
      left--;
    }
  if (upper != 0)
    for (;;) {
      int j = extreme_candidate(dist, keep, nd, false, &v);
      if (j < 0 || !(v > upper) || left <= n) break;
      keep[(size_t)j] = 0;
      left--;
    }
  if (n > 0)
    while (left > n) {
      // Direction top removes the row closest to another one, so redundancy goes first; the other
      // direction removes the most isolated row. When just protected rows remain, the loop ends
      // with more than n left.
      int j = extreme_candidate(dist, keep, nd, !top, &v);
      if (j < 0) break;
      keep[(size_t)j] = 0;
      left--;
    }
}

// Drops the rows whose identity with a master row (flag 2) is out of bounds.
void drop_off_masters(float **dist, std::vector<int> &keep, int nd, float lower, float upper, int, int, int)
{
  // A row has to be within bounds for every master: with 30 and 90, an identity of 60 to one
  // master and 95 to another drops it. Without masters nothing is dropped. Count and direction
  // play no part, but the signature must match Drop_rows.
  for (int p = 0; p < nd; p++) {
    if (keep[(size_t)p] != 2) continue;
    for (int j = 0; j < nd; j++) {
      if (keep[(size_t)j] != 1) continue;
      const float id = 100 - dist[p][j];
      if (id > upper || id < lower) keep[(size_t)j] = 0;
    }
  }
}

}  // namespace

// keep_flags uses the values of trim_flags on entry and has the dropped rows at 0 on return.
Alignment *seq2subseq2(Alignment *A, Sequence *S, int use_aln, float lower, float upper, int n, int top,
                       const char *mode, float ***dist_out, int *keep_flags)
{
  return subseq_by_distance(A, S, use_aln, lower, upper, n, top, mode, dist_out, keep_flags, drop_extremes);
}

Alignment *seq2subseq3(Alignment *A, Sequence *S, int use_aln, float lower, float upper, int n, int top,
                       const char *mode, float ***dist_out, int *keep_flags)
{
  return subseq_by_distance(A, S, use_aln, lower, upper, n, top, mode, dist_out, keep_flags, drop_off_masters);
}

namespace {

// trimseq and master_trimseq: settings, keep flags and comparison mode, the
// engine, then the reports. Only trimseq annotates the kept rows with their
// removed neighbours; master_trimseq scales both bounds by the upper one.
Alignment *run_trim(Alignment *A, Sequence *S, const char *param, bool master)
{
  Trim_settings T = parse_trim(param, master ? "pwsim" : "pwsim_fragment", master);
  int target = 0;
  std::vector<int> keep = trim_flags(A, S, T, &target);
  const int use_aln = T.use_aln >= 0 ? T.use_aln : (has_inner_gap(A) ? 1 : 0);
  float **dist = nullptr;
  Alignment *R = (master ? seq2subseq3 : seq2subseq2)(A, S, use_aln, T.lower, T.upper, target, T.top,
                                                      T.sim_mode.c_str(), &dist, keep.data());
  // The size of the matrix, which may differ from the size of S when the alignment was compared.
  const int nd = use_aln ? A->nseq : S->nseq;
  if (T.t) print_identities(S, dist, std::min(nd, S->nseq));
  // The matrix is indexed by sequences of S, so it must cover all of them. This has to precede the
  // listing below, which prints the comments of R.
  if (!master && nd >= S->nseq) seq_name2removed_seq_name(S, R, dist);
  if (!master && T.p) {
    fprintf(stdout, "\nList of sequences with their closest removed neighbors\n");
    for (int i = 0; i < R->nseq; i++) fprintf(stdout, "\n%s: %s\n", R->name[i], R->seq_comment[i]);
  }
  if (T.s) {
    float lower = T.lower > 100 ? T.lower / 100 : T.lower, upper = T.upper > 100 ? T.upper / 100 : T.upper;
    if (master) {
      const float scale = T.upper > 100 ? 100 : 1;
      lower = T.lower / scale;
      upper = T.upper / scale;
    }
    print_summary(master ? "\nTRIM Informations:\n" : "\nTRIM seq Informations:\n", T, use_aln, lower, upper,
                  R->nseq, S->nseq);
  }
  free_float(dist, -1);
  return R;
}

}  // namespace

Alignment *trimseq(Alignment *A, Sequence *S, const char *param) { return run_trim(A, S, param, false); }

Alignment *master_trimseq(Alignment *A, Sequence *S, const char *param) { return run_trim(A, S, param, true); }

// Picks a spread-out subset: it starts from the row most similar to the rest, then keeps adding
// the row farthest from those chosen until max_percent or max_n would be passed. 0 switches off
// either limit. S may be null when use_aln is set; names and residues then come from A.
Alignment *seq2subseq1(Alignment *A, Sequence *S, int use_aln, int max_percent, int max_n, Alignment *,
                       const char *mode)
{
  float **dist = pair_distances(A, S, use_aln, mode);
  const int n = use_aln ? A->nseq : S->nseq;
  // Leaves before the divisions by n below.
  if (n == 0) {
    free_float(dist, -1);
    return kept2aln(A, S, 0, {});
  }
  // Average identity of each row to the others; a single row keeps 100, which avoids dividing by n
  // - 1 = 0.
  std::vector<double> e((size_t)n, 100);
  for (int i = 0; i < n && n > 1; i++) {
    double sum = 0;
    for (int k = 0; k < n; k++)
      if (k != i) sum += dist[i][k];
    e[(size_t)i] = 100 - sum / (n - 1);
  }
  // Distance weighted by how typical both rows are, so that outliers are not picked just for being
  // far away: distance 40 between rows averaging 80 and 50 counts as 40 * 80 * 50 / 10000 = 16.
  auto w = [&](int j, int k) { return dist[j][k] * e[(size_t)j] * e[(size_t)k] / 10000; };
  // Mean best identity of the full set. Set scores below are percentages of it, and the fallback
  // to 1 keeps that division defined.
  double W = 0;
  for (int i = 0; i < n; i++) {
    double best = 0;
    for (int k = 0; k < n; k++)
      if (k != i) best = std::max(best, 100.0 - dist[i][k]);
    W += best;
  }
  W /= n;
  if (W <= 0) W = 1;
  int first = 0;
  double first_sum = -1;
  for (int i = 0; i < n; i++) {
    double sum = 0;
    for (int k = 0; k < n; k++) sum += 100 - dist[i][k];
    if (sum > first_sum) {
      first_sum = sum;
      first = i;
    }
  }
  std::vector<int> chosen{first};
  std::vector<int> in((size_t)n, 0);
  in[(size_t)first] = 1;
  double score = first_sum / n * 100 / W;
  fprintf(stderr, "\nTRIM:\n");
  fprintf(stderr, "\n1-Chosen Sequences\n");
  while ((int)chosen.size() < n) {
    int pick = -1;
    double pick_d = -1;
    // The distance of a row to the chosen set is that to its nearest member, and the largest one
    // wins: a row at 10 and 30 counts as 10 and loses to one at 20 and 25. Ties go to the later
    // row.
    for (int j = 0; j < n; j++) {
      if (in[(size_t)j]) continue;
      double d = -1;
      for (int c : chosen) d = (d < 0 || w(j, c) < d) ? w(j, c) : d;
      if (d >= pick_d) {
        pick_d = d;
        pick = j;
      }
    }
    // The row is entered on trial, because the new score depends on it; it is taken out again if a
    // limit is passed.
    in[(size_t)pick] = 1;
    double total = 0;
    for (int i = 0; i < n; i++) {
      double best = 0;
      for (int k = 0; k < n; k++)
        if (k != i && in[(size_t)k]) best = std::max(best, 100.0 - dist[i][k]);
      total += best;
    }
    const double next = total / n * 100 / W;
    // The score is truncated before the test, so 80.9 still passes a limit of 80. The first row
    // over a limit ends the search; no other one is tried.
    if ((max_percent == 0 || (int)next <= max_percent) && (max_n == 0 || (int)chosen.size() + 1 <= max_n)) {
      chosen.push_back(pick);
      score = next;
      fprintf(stderr, "\tADD %s (set score: %.2f %%)\n", S ? S->name[pick] : A->name[pick], score);
    } else {
      in[(size_t)pick] = 0;
      break;
    }
  }
  std::vector<char *> seqs, names;
  std::vector<std::string> u;
  for (int c : chosen) u.push_back(ungapped(S ? S->seq[c] : A->seq_al[c]));
  // Pointers into u are taken after u is complete, as a growing vector moves its strings and would
  // leave them dangling.
  for (size_t k = 0; k < chosen.size(); k++) {
    seqs.push_back(&u[k][0]);
    names.push_back(S ? S->name[chosen[k]] : A->name[chosen[k]]);
  }
  Sequence *K = fill_sequence_struc((int)chosen.size(), seqs.data(), names.data(), nullptr);
  Alignment *R = seq2aln(K, nullptr, 1);
  fprintf(stderr, "\n2-Informations:\n");
  fprintf(stderr, "\tUse...........: %s\n", use_aln ? "multiple_aln" : "pairwise_aln");
  fprintf(stderr, "\tweight_mode...: %s\n", mode);
  fprintf(stderr, "\tpercent_weight: %.2f%% (max=%d%%)\n", score, max_percent);
  fprintf(stderr, "\tn_seq.........: %d\n", (int)chosen.size());
  fprintf(stderr, "\treduction.....: %d%% of original set\n", (int)chosen.size() * 100 / n);
  free_float(dist, -1);
  return R;
}

namespace {

// Null until set_trim_quick_aligner is called. zv_trimseq needs it just for input without inner
// gaps and ends the run if it is missing then.
Quick_aln_func quick_aligner = nullptr;

struct Zv_trim_settings {
  int sim = -1;
  int nseq = -1;
  std::vector<std::string> keep;
};

// Tokens are separated by '#': "N5#Kseq1#Kseq2" asks for 5 sequences and names two to keep. "S20",
// "S%20" and "%20" all set the similarity to 20. Settings not given stay at -1.
Zv_trim_settings parse_zv_trim(const char *param)
{
  Zv_trim_settings T;
  std::string P = param ? param : "";
  size_t at = 0;
  while (at < P.size()) {
    size_t end = P.find('#', at);
    if (end == std::string::npos) end = P.size();
    const std::string tok = P.substr(at, end - at);
    at = end + 1;
    if (tok.empty()) continue;
    if (tok[0] == 'S' || tok[0] == '%')
      T.sim = atoi(tok.c_str() + (tok.size() > 1 && tok[1] == '%' ? 2 : 1));
    else if (tok[0] == 'N' || tok[0] == 'n')
      T.nseq = atoi(tok.c_str() + 1);
    else if (tok[0] == 'K' && tok.size() > 1)
      T.keep.push_back(tok.substr(1));
  }
  return T;
}

// One "-trim" child run on the Clustal file at a similarity threshold, in a
// folder of its own (the child also writes its alignment and guide tree);
// the set it kept.
Sequence *trim_run(const std::string &aln_file, int threshold, const std::vector<std::string> &keep)
{
  const std::string out = vtmpnam(nullptr), dir = vtmpnam(nullptr);
  std::vector<std::string> args = {"-infile",  aln_file, "-trim",    "-trimfile=" + out, "-split_score_thres",
                                   std::to_string(threshold), "-convert", "-iterate", "0"};
  if (!keep.empty()) {
    args.push_back("-seq_to_keep");
    args.insert(args.end(), keep.begin(), keep.end());
  }
  const std::string program = running_executable();
  // The joined text is for the error messages; the child is run from the argument vector.
  std::string command = program;
  for (const std::string &a : args) command += " " + a;
  if (mkdir(dir.c_str(), 0700) != 0)
    printf_exit(1, stderr, "\nERROR: trimZV: could not make the folder %s [FATAL:%s]\n", dir.c_str(), PROGRAM);
  const int status = run_program_io(program.c_str(), args, nullptr, "/dev/null", true, dir.c_str());
  // The folder goes before the status is looked at, so a failed run does not leave it behind.
  rrmdir(dir.c_str());
  if (status != 0) printf_exit(1, stderr, "\nERROR: Could not run %s (status %d) [FATAL:%s]\n", command.c_str(), status, PROGRAM);
  // A child may end with status 0 and still write nothing; that ends the run below, so callers get
  // a non-null set, which they own.
  Sequence *R = check_file_exists(out.c_str()) ? read_sequences(out.c_str()) : nullptr;
  vremove(out.c_str());
  if (!R) printf_exit(1, stderr, "\nERROR: %s wrote no sequences [FATAL:%s]\n", command.c_str(), PROGRAM);
  return R;
}

// The rows of a cluster file: an alignment, or sequences of unequal length
// (or a single one) padded with gaps. The alignment points to its own set.
Alignment *read_cluster(const char *file)
{
  if (Alignment *A = main_read_aln(file, nullptr)) return A;
  Sequence *S = main_read_seq(file);
  if (!S) printf_exit(1, stderr, "\nERROR: could not read the cluster file %s [FATAL:%s]\n", file, PROGRAM);
  Alignment *A = seq2aln(S, declare_aln(S), 0);
  A->S = S;
  return A;
}

}  // namespace

void set_trim_quick_aligner(Quick_aln_func aligner) { quick_aligner = aligner; }

// Trims through child runs of this program: one run at the given similarity, or a search for the
// threshold that leaves nseq sequences. The similarity wins when both are given. The result points
// to its own new set.
Alignment *zv_trimseq(Alignment *A, Sequence *, const char *param)
{
  const Zv_trim_settings T = parse_zv_trim(param);
  if (T.sim < 0 && T.nseq < 0) {
    fprintf(stderr, "\nERROR: trimZV\nIndicate the maximum number of sequences Nnseq\nOR the maximum average "
                    "similarity of the chosen sequencesSx\nEX: +trimZV S20 OR +trimZV N5");
    fprintf(stderr, "\n[FATAL:%s]", "ZORVAK");
    myexit(1);
  }
  // Work is done on a copy, which the quick aligner may replace, so A stays as it was.
  Alignment *W = copy_aln(A, nullptr);
  // a single row is its own result, and needs no child run
  const bool runs = W->nseq > 1 && (T.sim >= 0 || T.nseq < W->nseq);
  if (runs && !has_inner_gap(W)) {
    if (!quick_aligner) printf_exit(1, stderr, "\nERROR: trimZV: no quick aligner in this run [FATAL:%s]\n", PROGRAM);
    fprintf(stderr, "\ntrimZV: computation of an Approximate MSA  [");
    // The aligner may return an alignment with another set. That set is freed and the former link
    // restored, so W ends up with the same set as before.
    Sequence *link = W->S;
    W = quick_aligner(W);
    if (!W) printf_exit(1, stderr, "\nERROR: trimZV: the quick alignment failed [FATAL:%s]\n", PROGRAM);
    if (W->S != link) free_sequence(W->S, -1);
    W->S = link;
    fprintf(stderr, "DONE]\n");
  }
  const std::string file = runs ? vtmpnam(nullptr) : "";
  if (runs) output_clustal_aln(file.c_str(), W);
  Sequence *R = nullptr;
  if (!runs) {
    R = aln2seq_main(W, 1);
  } else if (T.sim >= 0) {
    R = trim_run(file, T.sim, T.keep);
  } else {
    // Halves the threshold range 0 to 100, counting on a higher threshold keeping more sequences.
    // For 10 wanted: 50 leaves 14, so 25 is next; that leaves 7, so 25 + 25 / 2 = 37 follows.
    int tried = 50;
    R = trim_run(file, tried, T.keep);
    fprintf(stderr, "\n\tTrimZV: Sim %d Nseq %d\t", tried, R->nseq);
    int bottom = R->nseq > T.nseq ? 0 : 50, top = R->nseq > T.nseq ? 50 : 100;
    int next = R->nseq > T.nseq ? 25 : 75;
    // An exact count may not exist. The search also ends when the midpoint repeats, and the set of
    // the last run is then returned with whatever count it has.
    while (R->nseq != T.nseq && next != tried) {
      tried = next;
      // Each run returns a new set, so the previous one is released first.
      free_sequence(R, -1);
      R = trim_run(file, tried, T.keep);
      fprintf(stderr, "\n\tTrimZV: Sim %d Nseq %d\t", tried, R->nseq);
      if (R->nseq == T.nseq) break;
      if (R->nseq > T.nseq) top = tried;
      else bottom = tried;
      next = bottom + (top - bottom) / 2;
    }
  }
  Alignment *out = seq2aln(R, nullptr, 1);
  out->S = R;
  free_aln(W);
  if (runs) vremove(file.c_str());
  fprintf(stderr, "\n");
  return out;
}

// Splits aln into at most k alignments by k-means. When k is not below the number of rows, the
// array holds aln itself and not a copy, so a caller must not free both.
Alignment **seq2kmeans_subset(Alignment *aln, int k, int *count, const char *mode)
{
  if (k >= aln->nseq) {
    Alignment **one = declare_aln_array(1);
    one[0] = aln;
    *count = 1;
    return one;
  }
  // One temporary name serves all clusters and all calls, so each cluster must be read back before
  // the next is written.
  static char *file = nullptr;
  if (!file) file = vtmpnam(nullptr);
  int dim = 0;
  std::vector<int> klass((size_t)aln->nseq);
  const std::vector<Km_cells> cells = aln2km_cells(aln, mode, &dim);
  // When aln2km_cells gives cells, the classes arrive directly in klass; otherwise they are read
  // from column dim + 1 of the vectors, which must happen before these are freed.
  if (!cells.empty()) {
    km_kmeans_cells(cells, dim, k, 0.0001, klass.data(), nullptr);
  } else {
    double **V = aln2km_vector(aln, mode, &dim);
    km_kmeans(V, aln->nseq, dim, k, 0.0001, nullptr);
    for (int r = 0; r < aln->nseq; r++) klass[(size_t)r] = (int)V[r][dim + 1];
    free_double(V, -1);
  }
  Alignment **out = declare_aln_array(k);
  *count = 0;
  for (int c = 0; c < k; c++) {
    std::vector<int> rows;
    for (int r = 0; r < aln->nseq; r++)
      if (klass[(size_t)r] == c) rows.push_back(r);
    // Empty clusters are skipped, so count can be below k and entries of out from count on are not
    // filled here.
    if (rows.empty()) continue;
    FILE *fp = vfopen(file, "w");
    for (int r : rows) fprintf(fp, ">%s\n%s\n", aln->name[r], aln->seq_al[r]);
    vfclose(fp);
    out[(*count)++] = read_cluster(file);
  }
  return out;
}

// Writes one FASTA file per cluster, such as kmeans.cluster_1.fasta, and ends the run with status
// 0: it does not return to its caller.
void km_seq(Alignment *aln, int k, const char *mode, const char *prefix)
{
  const int n = aln->nseq;
  // No more clusters than rows.
  const int clusters = std::min(k, n);
  const char *stem = prefix ? prefix : "kmeans";
  int dim = 60;
  double **V = aln2km_vector(aln, mode, &dim);
  km_kmeans(V, n, dim, clusters, 0.0001, nullptr);
  Sequence *U = aln2seq_main(aln, 1);
  // All files are open at once because rows are written in input order; a cluster without rows
  // still gets its file.
  std::vector<FILE *> files((size_t)clusters);
  std::vector<int> size((size_t)clusters, 0);
  for (int c = 0; c < clusters; c++) {
    std::string name = std::string(stem) + ".cluster_" + std::to_string(c + 1) + ".fasta";
    files[(size_t)c] = vfopen(name.c_str(), "w");
  }
  for (int r = 0; r < n; r++) {
    // km_kmeans leaves the class of each row, counted from 0, in column dim + 1; file names and
    // messages count from 1.
    const int c = (int)V[r][dim + 1];
    fprintf(files[(size_t)c], ">%s\n%s\n", aln->name[r], U->seq[r]);
    size[(size_t)c]++;
  }
  for (int c = 0; c < clusters; c++) {
    vfclose(files[(size_t)c]);
    fprintf(stderr, "\nGroup %d: %d seq ---> %s.cluster_%d.fasta", c + 1, size[(size_t)c], stem, c + 1);
  }
  fprintf(stderr, "\n");
  free_sequence(U, -1);
  free_double(V, -1);
  myexit(0);
  abort();
}
