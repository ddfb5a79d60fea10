/*
 * Aligns two groups through library pairs, then folds the library so that one sequence stands for
 * the merged group. Pair weights are gathered from the entries of one representative per group,
 * the linked-pair aligner turns them into a path, and collapse_list uses that path to move the
 * entries of both representatives onto the one with the higher row. Each alignment changes CL, so
 * merges build on one another: the next step expects entries numbered by alignment columns.
 */
#include "pairwise/collapse_pair.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "library/constraint_list.h"
#include "library/lib_dump.h"
#include "pairwise/linked_pair.h"
#include "pairwise/myers_miller.h"
#include "pairwise/sparse_dp.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/errors.h"
#include "base/memory.h"
#include "base/program_info.h"
#include "records/sequence.h"
#include "base/strings.h"
#include "system/output_open.h"
#include "system/tmp_files.h"

namespace {

int **kept_list = nullptr;
int kept_n = 0;
std::string dump_name;

// The highest row index of the group. Since collapse_list keeps the entries under the higher of
// two representatives, the merged group finds them by this same rule.
int representative(int *ns, int **ls, int g) { return *std::max_element(ls[g], ls[g] + ns[g]); }

int seq_of(Alignment *A, int row, Constraint_list *CL) {
  return CL->S ? name_is_in_list(A->name[row], CL->S->name, CL->S->nseq, 100) : -1;
}

// The library row of (s, r), or null.
int *entries(Constraint_list *CL, int s, int r) {
  int ***index = CL->residue_index;
  if (!index || s < 0 || s >= CL->S->nseq || !index[s] || r < 0) return nullptr;
  if (r >= read_array_size(index[s], sizeof(int *))) return nullptr;
  return index[s][r];
}

// row[0] counts the used ints, itself included: 1 is an empty row, 11 means two entries of five.
// The clamp keeps a larger count inside the allocation.
int used(const int *row) { return (int)std::min<long>(row[0], read_array_size(row, sizeof(int))); }

// Column (from 1) of the k-th position (from 1) that the path row takes.
std::vector<int> column_map(const char *path_row, int len) {
  // A path row 1, 0, 1, 1 gives 0, 1, 3, 4: position 2 now lies in column 3.
  std::vector<int> m(1, 0);
  for (int c = 0; c < len; c++)
    if (path_row[c] == 1) m.push_back(c + 1);
  return m;
}

}  // namespace

// Residue k is paired with r directly or through one intermediate residue, and a route counts as
// its weaker link. A direct weight of 800 and a route of 600 and 900 sum to 1.4; over two entries
// of k that gives about 700.
int cl2pair_list_collapse(Alignment *A, int *ns, int **ls, Constraint_list *CL, int ***list, int *n) {
  if (!CL || !CL->S || !CL->residue_index) return *n;
  const int u = representative(ns, ls, 0), v = representative(ns, ls, 1);
  const int l1 = (int)strlen(A->seq_al[u]), l2 = (int)strlen(A->seq_al[v]);
  const int s = seq_of(A, u, CL), t = seq_of(A, v, CL);
  if (s < 0 || t < 0) return *n;
  std::vector<float> acc((size_t)l2 + 2, 0);
  std::vector<char> seen((size_t)l2 + 2, 0);
  std::vector<int> touched;
  for (int k = 1; k <= l1; k++) {
    int *e1 = entries(CL, s, k);
    if (!e1 || e1[0] <= 1) continue;
    float total = 0;
    int norm = 0;
    for (int a = 1; a + 4 < used(e1); a += 5) {
      const int s2 = e1[a], r2 = e1[a + 1], w1 = e1[a + 2];
      norm++;
      auto take = [&](int sc, int rc, int w2) {
        if (sc != t || rc < 0 || rc > l2) return;
        const float x = std::min((float)w1 / 1000, (float)w2 / 1000);
        // A separate flag, because an entry of weight zero leaves acc at 0 and could be listed
        // twice.
        if (!seen[(size_t)rc]) seen[(size_t)rc] = 1, touched.push_back(rc);
        acc[(size_t)rc] += x;
        total += x;
      };
      take(s2, r2, w1);
      int *e2 = entries(CL, s2, r2);
      if (!e2) continue;
      for (int b = 1; b + 4 < used(e2); b += 5) take(e2[b], e2[b + 1], e2[b + 2]);
    }
    for (int r : touched) {
      const float x = acc[(size_t)r];
      acc[(size_t)r] = 0;
      seen[(size_t)r] = 0;
      // Pairs with a share of 1% or less are dropped, as are those at the last position of either
      // row.
      if (total > 0 && x / total > 0.01 && r != 0 && k != l1 && r != l2)
        append_pair_list(list, n, k, r, norm > 0 ? (int)(x / norm * 1000) : 0, l1 + r - k);
    }
    touched.clear();
  }
  return *n;
}

Constraint_list *collapse_list(Alignment *A, int *ns, int **ls, char **path, int path_len, Constraint_list *CL) {
  const int u = representative(ns, ls, 0), v = representative(ns, ls, 1);
  const int d = seq_of(A, u, CL), e = seq_of(A, v, CL), g = seq_of(A, std::max(u, v), CL);
  if (d < 0 || e < 0 || g < 0) return CL;
  const std::vector<int> map1 = column_map(path[0], path_len), map2 = column_map(path[1], path_len);
  int ***index = CL->residue_index;
  long rows = read_array_size(index[g], sizeof(int *));
  // A path of 120 columns asks for 122 slots: slot 0, one per column and a spare, which the later
  // size - 2 turns back into a length of 120.
  if (rows < path_len + 2) {
    index[g] = static_cast<int **>(vrealloc(index[g], (size_t)(path_len + 2) * sizeof(int *)));
    rows = path_len + 2;
  }
  for (int r = 0; r <= path_len; r++)
    if (!index[g][r]) {
      index[g][r] = static_cast<int *>(vcalloc(1, sizeof(int)));
      index[g][r][0] = 1;
    }
  if (dump_name.empty()) dump_name = vtmpnam(nullptr);
  FILE *out = open_output_stream(dump_name.c_str(), "w");
  if (!out)
    printf_exit(1, stderr, "\nERROR: could not write the temporary file %s [FATAL:%s]\n", dump_name.c_str(), PROGRAM);
  // A side on d or e moves to g, at its column in the new alignment.
  auto moved = [&](int &seq, int &res) {
    const std::vector<int> *m = seq == d ? &map1 : seq == e ? &map2 : nullptr;
    if (!m) return;
    if (res >= 0 && res < (int)m->size()) res = (*m)[(size_t)res];
    seq = g;
  };
  CL->ne = 0;
  bool written = true;
  for (int o = 0; o < CL->S->nseq; o++) {
    const long n_rows = index[o] ? read_array_size(index[o], sizeof(int *)) : 0;
    for (int w = 1; w < n_rows && index[o][w]; w++) {
      int *row = index[o][w];
      int keep = 1;
      for (int a = 1; a + 4 < used(row); a += 5) {
        int p = row[a], q = row[a + 1];
        if (o == d || o == e || p == d || p == e) {
          int so = o, ro = w;
          moved(p, q);
          moved(so, ro);
          // Both ends on g means a pair inside the merged group, which is dropped.
          if (p != so && fprintf(out, "%d %d %d %d %d %d %d ", p, q, row[a + 2], row[a + 3], row[a + 4], so, ro) < 0)
            written = false;
        } else {
          // Kept entries slide down in place: of three with the first moved out, the others land
          // at 1 and 6 and row[0] becomes 11.
          if (keep != a) memmove(row + keep, row + a, 5 * sizeof(int));
          keep += 5;
          CL->ne++;
        }
      }
      row[0] = keep;
    }
  }
  // Buffered writes can fail as late as fclose, and by now the moved entries exist only in this
  // file.
  if (fclose(out) != 0 || !written)
    printf_exit(1, stderr, "\nERROR: could not write the temporary file %s [FATAL:%s]\n", dump_name.c_str(), PROGRAM);
  // Representatives (g and those of earlier steps) hold entries in columns
  // of their grown rows: the lengths cover those rows while the entries are
  // read back, so the residue bounds check lets them in.
  Sequence *S = CL->S;
  const std::vector<int> lengths(S->len, S->len + S->nseq);
  for (int o = 0; o < S->nseq; o++)
    if (index[o]) S->len[o] = std::max(S->len[o], (int)read_array_size(index[o], sizeof(int *)) - 2);
  undump_constraint_list(CL, dump_name.c_str());
  std::copy(lengths.begin(), lengths.end(), S->len);
  return CL;
}

int linked_pair_wise_collapse(Alignment *A, int *ns, int **ls, Constraint_list *CL) {
  if (!A) {
    release_pair_list(&kept_list, &kept_n);
    free_sparse_dp_tables();
    return 0;
  }
  if (!CL->residue_index) return myers_miller_pair_wise(A, ns, ls, CL);
  char **path = nullptr;
  int len = 0;
  const int score = fill_and_link_pairs(A, ns, ls, CL, cl2pair_list_collapse, &kept_list, &kept_n, &path, &len);
  // Runs after the alignment, because the pair list is built from the old numbering and the new
  // one comes from this path.
  collapse_list(A, ns, ls, path, len, CL);
  free_char(path, -1);
  return score;
}
