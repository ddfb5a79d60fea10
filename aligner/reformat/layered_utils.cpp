// Sign-vector mutation and uncovered segments of a library.
#include "reformat/layered_utils.h"

#include "library/constraint_list.h"
#include "library/residue_pairs.h"
#include "pairwise/add_random.h"
#include "base/arrays.h"
#include "records/sequence.h"

// Flips one sign of a vector at a random index, and measures the uncovered residue runs that
// follow given coordinates in a library's sequences.
int mutate_sol(int *sol, int n)
{
  if (!sol || n < 1) return -1;
  const int k = (int)addrand((uint64_t)n);
  sol[k] = -sol[k];
  return k;
}

int **get_nol_seq(Constraint_list *CL, int **coor, int n, Sequence *S)
{
  int **segments = declare_int(n + 1, 3);
  if (!CL || !CL->S || !S) return segments;
  const Sequence *L = CL->S;
  int **covered = get_undefined_list(CL);  // (nseq + 1) x (longest + 1), residues from 1
  int longest = L->max_len;
  for (int i = 0; i < L->nseq; i++) longest = L->len[i] > longest ? L->len[i] : longest;
  auto in_table = [&](int s, int r) { return s >= 0 && s < L->nseq && r >= 0 && r <= longest; };
  // All coordinates are marked before any run is measured, so a run also stops at one listed
  // later. With residues 3 and 7 given in a sequence of 10 and nothing else covered, the run after
  // 3 is 4 to 6 and has length 3.
  for (int k = 0; k < n; k++)
    if (in_table(coor[k][0], coor[k][1])) covered[coor[k][0]][coor[k][1]] = 1;
  for (int k = 0; k < n; k++) {
    const int s = coor[k][0], p = coor[k][1];
    segments[k][0] = s;
    segments[k][1] = p;
    int len = 0;
    if (s >= 0 && s < S->nseq)
      for (int r = p + 1; r >= 1 && r <= S->len[s] && in_table(s, r) && !covered[s][r]; r++) len++;
    segments[k][2] = len;
  }
  free_int(covered, -1);
  return segments;
}
