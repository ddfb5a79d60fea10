/*
 * Groups nucleotide sequences by their longest common stretch and reverses those that match better
 * the other way round. process_est_sequence scores each pair with get_best_match, forward and
 * against the inverted partner; SHC searches for one orientation per sequence, and
 * search_for_cluster spreads cluster numbers over pairs scoring above a threshold. The match
 * matrix and the stretch list are process-wide buffers that later comparisons overwrite, so a list
 * must be read before the next call and calls must not overlap.
 */
#include "cdna/est_clusters.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "dna/dna_translation.h"
#include "pairwise/add_random.h"
#include "base/arrays.h"
#include "base/memory.h"
#include "records/sequence.h"

namespace {

const int kStretchBlock = 10000;

int **match_matrix;  // grown to the longest sequences seen
int match_rows, match_columns;
int **stretch_list;  // five ints per stretch
int stretch_capacity;

int **grow_match_matrix(int rows, int columns) {
  if (rows > match_rows || columns > match_columns) {
    free_int(match_matrix, -1);
    match_rows = std::max(rows, match_rows);
    match_columns = std::max(columns, match_columns);
    match_matrix = declare_int(match_rows, match_columns);
  }
  return match_matrix;
}

// n must rise by one from 0 within a comparison, since a call adds one block at most. A stretch is
// kept as length, start and end: length 4 from (2, 5) gives 4, 2, 5, 5, 8.
void add_stretch(int n, int length, int r0, int c0) {
  if (!stretch_list) {
    stretch_list = declare_int(kStretchBlock, 5);
    stretch_capacity = kStretchBlock;
  } else if (n >= stretch_capacity) {
    stretch_list = realloc_int(stretch_list, -1, -1, kStretchBlock, 0);
    stretch_capacity += kStretchBlock;
  }
  int *s = stretch_list[n];
  s[0] = length;
  s[1] = r0;
  s[2] = c0;
  s[3] = r0 + length - 1;
  s[4] = c0 + length - 1;
}

// Low complexity: more than 70% of the positions t in both, or a in both.
bool low_complexity(const char *first, const char *second, int r0, int c0, int length) {
  for (char x : {'t', 'a'}) {
    int same = 0;
    for (int k = 0; k < length; k++) same += first[r0 + k] == x && second[c0 + k] == x;
    // Integer percent: 7 of 10 gives 70 and the stretch is kept, 8 of 10 gives 80 and it is
    // dropped.
    if (same * 100 / length > 70) return true;
  }
  return false;
}

// Pair score: the reverse score when the orientations differ, else forward.
long long pair_score(const int *o, int i, int j, int **reverse_scores, int **forward_scores) {
  return o[i] != o[j] ? reverse_scores[i][j] : forward_scores[i][j];
}

// Score in ten-thousandths of the maximum; a maximum of 0 counts as perfect, so SHC then makes no
// steps.
int scaled(long long raw, long long maximum) { return maximum ? (int)(raw * 10000 / maximum) : 10000; }

}  // namespace

int get_best_match(const char *first, const char *second) {
  int rows = first ? (int)strlen(first) : 0, columns = second ? (int)strlen(second) : 0;
  if (!rows || !columns) return 0;
  int **M = grow_match_matrix(rows, columns);
  for (int r = 0; r < rows; r++)
    for (int c = 0; c < columns; c++)
      M[r][c] = first[r] == second[c] || first[r] == 'n' || second[c] == 'n';
  int count = 0;
  int **list = extract_m_diag_streches(M, rows, columns, first, second, &count);
  int best = 0;
  for (int k = 0; k < count; k++) best = std::max(best, list[k][0]);
  return best;
}

int **extract_m_diag_streches(int **match, int rows, int columns, const char *first, const char *second,
                              int *count) {
  int n = 0;
  // Covers rows + columns - 1 diagonals: 3 rows and 4 columns give d from -2 to 3.
  for (int d = -(rows - 1); d < columns; d++) {  // diagonal start: (-d, 0), then (0, d)
    int r = d < 0 ? -d : 0, c = d < 0 ? 0 : d;
    int length = 0;
    // Takes one step past the edge, so a stretch that reaches the border is recorded before the
    // break.
    for (;; r++, c++) {
      bool inside = r < rows && c < columns;
      if (inside && match[r][c]) {
        length++;
        continue;
      }
      if (length && !low_complexity(first, second, r - length, c - length, length))
        add_stretch(n++, length, r - length, c - length);
      length = 0;
      if (!inside) break;
    }
  }
  if (count) *count = n;
  return stretch_list;
}

int search_for_cluster(int sequence, int cluster, int *cluster_vector, int threshold, int n, int **scores) {
  int assigned = 0;
  // A sequence reached earlier is not counted again; process_est_sequence relies on a count of 0
  // to keep the cluster number for the next sequence.
  if (cluster_vector[sequence] == -1) {
    cluster_vector[sequence] = cluster;
    assigned++;
  }
  std::vector<int> todo{sequence};
  while (!todo.empty()) {
    int j = todo.back();
    todo.pop_back();
    for (int k = 0; k < n; k++)
      if (cluster_vector[k] == -1 && scores[j][k] > threshold) {
        cluster_vector[k] = cluster;
        assigned++;
        todo.push_back(k);
      }
  }
  return assigned;
}

int *SHC(int n, int **reverse_scores, int **forward_scores) {
  int *o = (int *)vcalloc((size_t)std::max(n, 1), sizeof(int));
  for (int i = 0; i < n; i++) o[i] = addrand(100) < 50 ? -1 : 1;
  long long maximum = 0, raw = 0;
  for (int i = 0; i < n; i++)
    for (int j = i + 1; j < n; j++) {
      maximum += std::max(reverse_scores[i][j], forward_scores[i][j]);
      raw += pair_score(o, i, j, reverse_scores, forward_scores);
    }
  int score = scaled(raw, maximum);
  fprintf(stderr, "\nI_Score=%d\n", score);
  for (long long step = 0; step < 10000LL * n && score < 10000; step++) {
    int s = (int)addrand((uint64_t)n);
    // A flip changes only the pairs of s, so their scores are taken off before it and added after,
    // without summing all pairs again.
    long long change = 0;
    for (int j = 0; j < n; j++)
      if (j != s) change -= pair_score(o, s, j, reverse_scores, forward_scores);
    o[s] = -o[s];
    for (int j = 0; j < n; j++)
      if (j != s) change += pair_score(o, s, j, reverse_scores, forward_scores);
    int flipped = scaled(raw + change, maximum);
    // A worse flip also passes when the draw exceeds the score, so such moves grow rarer as it
    // nears 10000: at 9000 about one in ten.
    if (flipped > score || score < (int)addrand(10000)) {
      raw += change;
      score = flipped;
    } else {
      o[s] = -o[s];
    }
    if ((step + 1) % 10000 == 0) fprintf(stderr, "\nScore=%d", score);
  }
  fprintf(stderr, "\nScore=%d\n", score);
  return o;
}

int process_est_sequence(Sequence *S, int *cluster_vector) {
  if (!S || S->nseq == 0) return 0;
  int n = S->nseq;
  std::vector<char *> reverse((size_t)n);
  for (int i = 0; i < n; i++) reverse[(size_t)i] = invert_seq(S->seq[i]);
  int **forward = declare_int(n, n), **backward = declare_int(n, n), **best = declare_int(n, n);
  for (int i = 0; i < n; i++)
    for (int j = i + 1; j < n; j++) {
      forward[i][j] = forward[j][i] = get_best_match(S->seq[i], S->seq[j]);
      backward[i][j] = backward[j][i] = get_best_match(S->seq[i], reverse[(size_t)j]);
      best[i][j] = best[j][i] = std::max(forward[i][j], backward[i][j]);
    }
  int *o = SHC(n, backward, forward);

  // search_for_cluster takes -1 as not yet assigned. With the threshold of 20 below, two sequences
  // are linked from a stretch of 21 on.
  for (int i = 0; i < n; i++) cluster_vector[i] = -1;
  int clusters = 0;
  for (int j = 0; j < n; j++)
    if (search_for_cluster(j, clusters, cluster_vector, 20, n, best) > 0) clusters++;
  fprintf(stderr, "\nTHERE %s %d Independant Cluster(s) in your sequences", clusters < 2 ? "is" : "are", clusters);
  for (int c = 0; c < clusters; c++) {
    fprintf(stderr, "\n");
    for (int i = 0; i < n; i++)
      if (cluster_vector[i] == c) fprintf(stderr, "%s ", S->name[i]);
  }

  // Orientations are relative: flipping every sequence would score the same, so which side gets
  // reversed depends on the random draws.
  for (int i = 0; i < n; i++) {
    if (o[i] == -1) {
      strcpy(S->seq[i], reverse[(size_t)i]);
      // Built in a separate buffer because the old name is read while the new one is written;
      // prefix included, it is cut to 100 characters.
      char name[101];
      snprintf(name, sizeof name, "i_%s", S->name[i]);
      strcpy(S->name[i], name);
    }
    vfree(reverse[(size_t)i]);
  }
  vfree(o);
  free_int(forward, -1);
  free_int(backward, -1);
  free_int(best, -1);
  return clusters;
}
