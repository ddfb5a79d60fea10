#include "pairwise/sparse_dp.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "library/constraint_list.h"
#include "pairwise/dp_path.h"
#include "records/alignment.h"
#include "base/array_stats.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "system/file_utils.h"
#include "base/memory.h"
#include "base/program_info.h"

namespace {

// One state of one entry.
struct State {
  int64_t score;
  int64_t pred;     // index of the predecessor entry in (i, j) order, -1 for none
  int64_t di, dj;   // rows and columns advanced by the move into this state
  int64_t letter;   // state of the predecessor: 'm', 'i' or 'j'
};

State *MM = nullptr, *MI = nullptr, *MJ = nullptr;
int *by_column = nullptr;    // (i, j) position of the k-th entry in (j, i) order
int *by_diagonal = nullptr;  // (i, j) position of the k-th entry in diagonal order
long capacity = 0;

void grow(long n) {
  if (n <= capacity) return;
  free_sparse_dp_tables();
  MM = static_cast<State *>(vcalloc((size_t)n, sizeof(State)));
  MI = static_cast<State *>(vcalloc((size_t)n, sizeof(State)));
  MJ = static_cast<State *>(vcalloc((size_t)n, sizeof(State)));
  by_column = static_cast<int *>(vcalloc((size_t)n, sizeof(int)));
  by_diagonal = static_cast<int *>(vcalloc((size_t)n, sizeof(int)));
  capacity = n;
}

bool by_ij(const int *a, const int *b) { return a[0] != b[0] ? a[0] < b[0] : a[1] < b[1]; }
bool by_ji(const int *a, const int *b) { return a[1] != b[1] ? a[1] < b[1] : a[0] < b[0]; }
bool by_dij(const int *a, const int *b) {
  if (a[3] != b[3]) return a[3] < b[3];
  return by_ij(a, b);
}

// An int as an unsigned key of the same order.
uint64_t key(int x) { return (uint64_t)((uint32_t)x ^ 0x80000000u); }

// When the list is in (i, j) order with no pair twice, the (i, j) index,
// the column rank and the diagonal rank of every entry (fields 4, 5 and 6,
// and by_column and by_diagonal) from packed keys, the list left in place:
// with distinct keys every sort gives the same order, and the keys sort in
// a fraction of the time of the rows they point to. False, with nothing
// done, otherwise.
bool ranks_of_distinct_pairs(int **list, int n) {
  for (int k = 1; k < n; k++)
    if (!by_ij(list[k - 1], list[k])) return false;
  struct Ranked {
    uint64_t high;
    uint32_t low;
    int at;
    bool operator<(const Ranked &o) const { return high != o.high ? high < o.high : low < o.low; }
  };
  std::vector<Ranked> order((size_t)n);
  for (int k = 0; k < n; k++) {
    const int *e = list[k];
    order[(size_t)k] = {key(e[1]) << 32 | key(e[0]), 0, k};
  }
  std::sort(order.begin(), order.end());
  for (int k = 0; k < n; k++) {
    by_column[k] = order[(size_t)k].at;
    list[order[(size_t)k].at][5] = k;
  }
  for (int k = 0; k < n; k++) {
    const int *e = list[k];
    order[(size_t)k] = {key(e[3]) << 32 | key(e[0]), (uint32_t)key(e[1]), k};
  }
  std::sort(order.begin(), order.end());
  for (int k = 0; k < n; k++) {
    by_diagonal[k] = order[(size_t)k].at;
    list[order[(size_t)k].at][6] = k;
  }
  for (int k = 0; k < n; k++) list[k][4] = k;
  return true;
}

}  // namespace

void free_sparse_dp_tables(void) {
  vfree(MM);
  vfree(MI);
  vfree(MJ);
  vfree(by_column);
  vfree(by_diagonal);
  MM = MI = MJ = nullptr;
  by_column = by_diagonal = nullptr;
  capacity = 0;
}

int list2linked_pair_wise(Alignment *A, int *ns, int **ls, Constraint_list *CL, int **list, int n, char ***path,
                          int *path_len) {
  const int l1 = (int)strlen(A->seq_al[ls[0][0]]), l2 = (int)strlen(A->seq_al[ls[1][0]]);
  const int64_t gop = CL->gop, gep = CL->gep, nomatch = CL->nomatch;
  grow(n);
  for (int k = 0; k < n; k++) MI[k].score = MJ[k].score = -1000000;

  if (!ranks_of_distinct_pairs(list, n)) {
    std::sort(list, list + n, by_ij);
    for (int k = 0; k < n; k++) list[k][4] = k;
    std::sort(list, list + n, by_ji);
    for (int k = 0; k < n; k++) {
      by_column[k] = list[k][4];
      list[k][5] = k;
    }
    std::sort(list, list + n, by_dij);
    for (int k = 0; k < n; k++) {
      by_diagonal[k] = list[k][4];
      list[k][6] = k;
    }
    std::sort(list, list + n, by_ij);
  }

  int final_entry = -1;
  for (int a = 0; a < n; a++) {
    const int *e = list[a];
    const int i = e[0], j = e[1];
    const bool last = i == l1 && j == l2;
    if (last) final_entry = a;
    if ((i == 0 || j == 0) && !last) {
      MM[a] = {-1000000, -1, i, j, 'm'};
      if (j == 0) {
        MI[a] = {gep * i, -1, i, j, 'i'};
        MJ[a] = {-10000000, -1, i, j, 'j'};
      } else {
        MJ[a] = {gep * j, -1, i, j, 'j'};
        MI[a] = {-10000000, -1, i, j, 'i'};
      }
      continue;
    }
    const int64_t go = (i == l1 || j == l2) ? 0 : gop;
    const int col_rank = e[5];
    const int u = col_rank > 0 ? by_column[col_rank - 1] : -1;
    if (u >= 0 && list[u][1] == j) {
      const int64_t open = go + MM[u].score;
      MI[a] = {std::max(open, MI[u].score) + gep * (i - list[u][0]), u, i - list[u][0], 0,
               MI[u].score < open ? 'm' : 'i'};
    } else {
      MI[a] = {-10000000, -1, 0, 0, 'i'};
    }
    const int w = a - 1;
    if (w >= 0 && list[w][0] == i) {
      const int64_t open = go + MM[w].score;
      MJ[a] = {std::max(open, MJ[w].score) + gep * (j - list[w][1]), w, 0, j - list[w][1],
               MJ[w].score < open ? 'm' : 'j'};
    } else {
      MJ[a] = {-10000000, -1, 0, 0, 'j'};
    }
    const int diag_rank = e[6];
    const int d = diag_rank > 0 ? by_diagonal[diag_rank - 1] : -1;
    if (a >= 2 && d >= 0 && list[d][3] == e[3] && i - list[d][0] == j - list[d][1] && i > list[d][0]) {
      const int64_t k = i - list[d][0];
      const int64_t m = MM[d].score, x = MI[d].score, y = MJ[d].score;
      const int64_t letter = (m >= x && m >= y) ? 'm' : (x > m && x >= y) ? 'i' : 'j';
      MM[a] = {std::max(std::max(m, x), y) + e[2] - k * nomatch, d, k, k, letter};
    } else {
      MM[a] = {UNDEFINED, -1, 0, 0, 'm'};
    }
  }

  char **p = declare_char(2, l1 + l2 + 1);
  int len = 0;
  int64_t score = 0;
  if (final_entry >= 0) {
    const State &m = MM[final_entry], &x = MI[final_entry], &y = MJ[final_entry];
    int64_t state = (m.score >= x.score && m.score >= y.score) ? 'm' : x.score >= y.score ? 'i' : 'j';
    score = std::max(std::max(m.score, x.score), y.score);
    int i = l1, j = l2;
    int64_t at = final_entry;
    while (i != 0 || j != 0) {
      if (i == 0) {
        for (; j > 0; j--) p[0][len] = 0, p[1][len++] = 1;
        break;
      }
      if (j == 0) {
        for (; i > 0; i--) p[0][len] = 1, p[1][len++] = 0;
        break;
      }
      const State &s = state == 'm' ? MM[at] : state == 'i' ? MI[at] : MJ[at];
      const int64_t step = std::max(s.di, s.dj);
      if (step <= 0 || s.di > i || s.dj > j || s.pred < 0) {
        HERE("L=0 i=%d j=%d", i, j);
        printf_exit(1, stderr, "\nsparse alignment: no move left at i=%d j=%d [FATAL:%s]\n", i, j, PROGRAM);
      }
      for (int64_t k = 0; k < step; k++) {
        p[0][len] = s.di != 0;
        p[1][len++] = s.dj != 0;
        if (s.di) i--;
        if (s.dj) j--;
      }
      state = s.letter;
      at = s.pred;
    }
  }
  for (int a = 0, b = len - 1; a < b; a++, b--) {
    std::swap(p[0][a], p[0][b]);
    std::swap(p[1][a], p[1][b]);
  }
  path2aln_rows(A, ns, ls, p, len);
  *path = p;
  *path_len = len;
  return (int)score;
}
