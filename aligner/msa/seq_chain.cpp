// Chains of similar sequences between sequences of interest.
#include "msa/seq_chain.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "alnutil/aln_convert.h"
#include "alnfiles/similarity_cache.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/memory.h"
#include "records/sequence.h"
#include "base/strings.h"

namespace {

// Counted in calls of Search::find, not in rows: the call that brings the count to 10000 already
// fails, and so does each later one, so an exhausted search unwinds quickly to its start.
enum { BUDGET = 10000 };

using Neighbours = std::vector<std::vector<int>>;

// For every row, all rows by decreasing similarity (equals keep their order).
Neighbours neighbour_lists(int **sim, int n) {
  Neighbours lists((size_t)n);
  for (int i = 0; i < n; i++) {
    std::vector<int> &v = lists[(size_t)i];
    for (int j = 0; j < n; j++) v.push_back(j);
    // Row i is itself in the list. Search::find skips it because a row is marked before its
    // neighbours are tried.
    std::stable_sort(v.begin(), v.end(), [&](int a, int b) { return sim[i][a] > sim[i][b]; });
  }
  return lists;
}

// One depth-first search with its own budget of steps.
struct Search {
  int **sim = nullptr;
  const Neighbours *neighbours = nullptr;
  int target = 0, min_sim = 0, max_depth = 0;
  int steps = 0;
  int *marks = nullptr;

  // Marks double as the visited set and as the path. The row is compared with the target before
  // any neighbour, so the loop below never steps onto the target itself. A direct hit from start
  // (depth 1) marks the target 2; one intermediate gets 2 and the target 3.
  bool find(int row, int depth) {
    if (++steps >= BUDGET) return false;
    if (depth > max_depth) return false;
    if (sim[row][target] >= min_sim) {
      marks[target] = depth + 1;
      return true;
    }
    for (int j : (*neighbours)[(size_t)row]) {
      if (marks[j] || sim[row][j] < min_sim) continue;
      marks[j] = depth + 1;
      if (find(j, depth + 1)) return true;
      // Taking the mark back lets another path pass through j, and leaves marks only on the chain
      // that succeeds.
      marks[j] = 0;
    }
    return false;
  }
};

int *chain_search(Alignment *A, int **sim, const Neighbours &neighbours, int start, int target, int min_sim,
                  int max_depth) {
  Search s;
  s.sim = sim;
  s.neighbours = &neighbours;
  s.target = target;
  s.min_sim = min_sim;
  s.max_depth = max_depth;
  s.marks = static_cast<int *>(vcalloc((size_t)A->nseq, sizeof(int)));
  s.marks[start] = 1;
  if (!s.find(start, 1)) {
    vfree(s.marks);
    return nullptr;
  }
  std::vector<int> chain;
  // The marks along one path are distinct and rise by one, so collecting them depth by depth gives
  // the rows in chain order.
  for (int d = 1; d <= A->nseq; d++)
    for (int i = 0; i < A->nseq; i++)
      if (s.marks[i] == d) chain.push_back(i);
  // DELTA is what the chain gains over the direct comparison: a chain at 60 between rows only 35
  // similar reports 25.
  std::string report = "#" + std::string(A->name[start]) + " " + A->name[chain.back()] +
                       " N: " + std::to_string(chain.size()) + " Lower: " + std::to_string(min_sim) +
                       " Sim: " + std::to_string(sim[start][target]) +
                       " DELTA: " + std::to_string(min_sim - sim[start][target]) + "\n#";
  for (size_t k = 0; k + 1 < chain.size(); k++)
    report += std::string(A->name[chain[k]]) + " -->" + std::to_string(sim[chain[k]][chain[k + 1]]) + " -->";
  report += std::string(A->name[chain.back()]) + "\n";
  fputs(report.c_str(), stderr);
  return s.marks;
}

}  // namespace

int *aln2seq_chain(Alignment *A, int **sim, int start, int target, int min_sim, int max_depth) {
  return chain_search(A, sim, neighbour_lists(sim, A->nseq), start, target, min_sim, max_depth);
}

Alignment *seq2seq_chain(Alignment *large, Alignment *interest, const char *) {
  Sequence *S = aln2seq(large);
  int **sim = seq2comp_mat(S, "blosum62mt", "sim2");
  free_sequence(S, -1);
  const Neighbours neighbours = neighbour_lists(sim, large->nseq);  // this alignment's own
  std::vector<int> found;
  std::vector<char> keep((size_t)large->nseq, 0);
  for (int i = 0; interest && i < interest->nseq; i++) {
    const int r = name_is_in_list(interest->name[i], large->name, large->nseq, 100);
    if (r < 0) continue;
    found.push_back(r);
    keep[(size_t)r] = 1;
  }
  fprintf(stderr, "\n");
  for (size_t a = 0; a < found.size(); a++)
    for (size_t b = a + 1; b < found.size(); b++) {
      int *marks = nullptr;
      // Thresholds fall from 90 in steps of 5, and the first chain found ends the loop, so the
      // pair is joined by the strictest threshold at which the search succeeds. Each try starts
      // with fresh marks and a fresh budget.
      for (int min = 90; min >= 20 && !marks; min -= 5)
        marks = chain_search(large, sim, neighbours, found[a], found[b], min, 20);
      if (!marks) {
        fprintf(stderr, "\n#Could Not Find any Intermediate sequence [MAx chain %d MinID %d\n", 20, 15);
        continue;
      }
      for (int i = 0; i < large->nseq; i++)
        if (marks[i]) keep[(size_t)i] = 1;
      vfree(marks);
    }
  free_int(sim, -1);
  std::vector<int> rows;
  // Rows are gathered by index, so the result follows the order of the large alignment, and a row
  // shared by several chains appears once.
  for (int i = 0; i < large->nseq; i++)
    if (keep[(size_t)i]) rows.push_back(i);
  return extract_sub_aln(large, (int)rows.size(), rows.data());
}
