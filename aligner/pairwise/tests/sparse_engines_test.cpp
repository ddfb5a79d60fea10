// The sparse dynamic programming over candidate lists and the library-driven
// engines: candidate pairs from the residue index, borders, bridges,
// duplicates, list building on threads, and the fallback without a library.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "library/constraint_list.h"
#include "library/packed_library.h"
#include "pairwise/collapse_pair.h"
#include "pairwise/linked_pair.h"
#include "pairwise/myers_miller.h"
#include "pairwise/sparse_dp.h"
#include "pairwise/tests/engine_test_util.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/memory.h"
#include "records/sequence.h"
#include "records/tests/test_util.h"

using namespace zvp;

namespace {

int same_letter_cost(Alignment *A, int **, int, int *list1, int col1, int **, int, int *list2, int col2,
                     Constraint_list *) {
  return A->seq_al[list1[0]][col1] == A->seq_al[list2[0]][col2] ? 10 : -10;
}

// A sequence set, its alignment of ungapped rows and a list with an empty
// residue index; freed together.
struct Library {
  Sequence *S;
  Alignment *A;
  Constraint_list *CL;
  explicit Library(const std::vector<std::string> &seqs) {
    int longest = 1;
    for (const std::string &s : seqs) longest = std::max(longest, (int)s.size());
    S = declare_sequence(1, longest, (int)seqs.size());
    for (size_t k = 0; k < seqs.size(); k++) {
      snprintf(S->name[k], 100, "s%d", (int)k);
      strcpy(S->seq[k], seqs[k].c_str());
      S->len[k] = (int)seqs[k].size();
    }
    A = make_aln(seqs);
    CL = declare_constraint_list_simple(S);
    CL->gop = -10;
    CL->gep = -1;
    CL->maximise = 1;
    CL->pw_parameters_set = 1;
    CL->get_dp_cost = same_letter_cost;
  }
  ~Library() {
    free_aln(A);
    free_constraint_list(CL);
    free_sequence(S, -1);
  }
  // Adds (s1, r1) -- (s2, r2) with weight w in both directions.
  void pair(int s1, int r1, int s2, int r2, int w) {
    add(s1, r1, s2, r2, w);
    add(s2, r2, s1, r1, w);
  }
  void add(int s1, int r1, int s2, int r2, int w) {
    int *&row = CL->residue_index[s1][r1];
    const int used = row[0];
    row = static_cast<int *>(vrealloc(row, (size_t)(used + 5) * sizeof(int)));
    int *e = row + used;
    e[0] = s2, e[1] = r2, e[2] = w, e[3] = 1, e[4] = 0;
    row[0] = used + 5;
  }
  // The library of an alignment: every aligned residue pair, weight w.
  void from_rows(const std::vector<std::string> &rows, int w) {
    for (size_t a = 0; a < rows.size(); a++)
      for (size_t b = a + 1; b < rows.size(); b++) {
        int ra = 0, rb = 0;
        for (size_t c = 0; c < rows[a].size(); c++) {
          const bool x = rows[a][c] != '-', y = rows[b][c] != '-';
          ra += x, rb += y;
          if (x && y) pair((int)a, ra, (int)b, rb, w);
        }
      }
  }
};

// The column of residue r (from 1) of a row.
int column_of(const char *row, int r) {
  for (int c = 0, k = 0; row[c]; c++)
    if (row[c] != '-' && ++k == r) return c;
  return -1;
}

using Pairs = std::set<std::tuple<int, int, int>>;

Pairs pairs_of(int **list, int n) {
  Pairs p;
  for (int k = 0; k < n; k++) p.insert({list[k][0], list[k][1], list[k][2]});
  return p;
}

}  // namespace

// No library entries: the list holds the border pairs only, and no bridge.
TEST(LinkedPair, EmptyLibraryGivesBorderPairsOnly) {
  Library L({"ACDEFG", "ACDFG"});
  Call c(1, 1);
  int **list = nullptr, n = 0;
  EXPECT_EQ(cl2pair_list_ext(L.A, c.ns, c.ls, L.CL, &list, &n), 0);
  cl2diag_cap(L.A, c.ns, c.ls, L.CL, &list, &n);
  EXPECT_EQ(n, 0);
  cl2list_borders(L.A, c.ns, c.ls, L.CL, &list, &n);
  EXPECT_EQ(n, 2 * (5 + 1) + 2 * (6 - 1));
  list2nodup_list(L.A, c.ns, c.ls, L.CL, &list, &n);
  for (int k = 0; k < n; k++) {
    const int i = list[k][0], j = list[k][1];
    EXPECT_TRUE(i == 0 || i == 6 || j == 0 || j == 5);
    EXPECT_EQ(list[k][3], 6 - i + j);
    EXPECT_EQ(list[k][2], -10 * (i == 0 || i == 6 ? j : i));
  }
  free_pair_list(list);
  const int score = linked_pair_wise(L.A, c.ns, c.ls, L.CL);
  EXPECT_EQ(strlen(L.A->seq_al[0]), strlen(L.A->seq_al[1]));
  EXPECT_LT(score, 0);
  linked_pair_wise(nullptr, nullptr, nullptr, nullptr);
}

// Without a residue index both sparse engines give the Myers-Miller rows.
TEST(LinkedPair, NoLibraryFallsBackToMyersMiller) {
  for (Pair_wise_func engine : {linked_pair_wise, razurodir_pair_wise}) {
    Library L({"MKVLAAGIVGHHE", "MKAAGIVGWHE"});
    Library M({"MKVLAAGIVGHHE", "MKAAGIVGWHE"});
    free_arrayN(L.CL->residue_index, 3);
    L.CL->residue_index = nullptr;
    Call c(1, 1);
    const int a = engine(L.A, c.ns, c.ls, L.CL);
    const int b = myers_miller_pair_wise(M.A, c.ns, c.ls, M.CL);
    EXPECT_EQ(a, b);
    EXPECT_STREQ(L.A->seq_al[0], M.A->seq_al[0]);
    EXPECT_STREQ(L.A->seq_al[1], M.A->seq_al[1]);
  }
}

// The library of a known alignment of three sequences leads the two
// unaligned sequences to the same alignment.
TEST(LinkedPair, FollowsTheLibrary) {
  const std::vector<std::string> rows = {"MKV-LAAGIVGHHE", "MKVWLA-GIVG-HE", "MKVWLAAG-VGHHE"};
  std::vector<std::string> seqs;
  for (const std::string &r : rows) seqs.push_back(zvt::ungapped(r));
  Library L(seqs);
  L.from_rows(rows, 1000);
  Call c(1, 1);
  linked_pair_wise(L.A, c.ns, c.ls, L.CL);
  // every pair of the first two rows away from the end is aligned (the
  // border pair of the last corner scores 10 x gep x L2, so the path may
  // shift the last residues)
  const int l1 = (int)seqs[0].size(), l2 = (int)seqs[1].size();
  for (int col = 0, r1 = 0, r2 = 0; col < (int)rows[0].size(); col++) {
    r1 += rows[0][col] != '-', r2 += rows[1][col] != '-';
    if (rows[0][col] == '-' || rows[1][col] == '-' || r1 >= l1 - 1 || r2 >= l2 - 1) continue;
    EXPECT_EQ(column_of(L.A->seq_al[0], r1), column_of(L.A->seq_al[1], r2)) << r1 << " " << r2;
  }
  linked_pair_wise(nullptr, nullptr, nullptr, nullptr);
}

// A pair carrying exactly 1% of its row's flow is dropped, one above it
// enters; pairs of the last row come from the borders only.
TEST(LinkedPair, FlowThresholdAndBorderRows) {
  Library L({"AAAA", "CCCCCC"});
  L.pair(0, 2, 1, 2, 10);
  L.pair(0, 2, 1, 3, 990);
  L.pair(0, 3, 1, 2, 11);
  L.pair(0, 3, 1, 4, 989);
  L.pair(0, 4, 1, 4, 1000);  // last row of group 1
  Call c(1, 1);
  int **list = nullptr, n = 0;
  cl2pair_list_ext(L.A, c.ns, c.ls, L.CL, &list, &n);
  const Pairs p = pairs_of(list, n);
  // scores: the flow into the column over the two first-step partners, x 1000
  EXPECT_EQ(p, (Pairs{{2, 3, 495}, {3, 2, 5}, {3, 4, 494}}));
  free_pair_list(list);
}

// Flow through a sequence outside both groups: the partners of the middle
// residue that fall in group 2 carry it, with library weights that fit in
// 16 bits and with weights that do not (one of each on the same row).
TEST(LinkedPair, FlowThroughAThirdSequenceForAnyWeight) {
  for (int scale : {1, 100}) {
    Library L({"AAAA", "CCCC", "GGGG"});
    L.pair(0, 2, 1, 2, 800 * scale);
    L.pair(1, 2, 2, 1, 50 * scale);
    L.pair(1, 2, 2, 3, 700 * scale);
    Call c(1, 1);
    c.ls[1][0] = 2;
    for (int jobs : {1, 2}) {
      int **list = nullptr, n = 0;
      fork_cl2pair_list_ext(L.A, c.ns, c.ls, L.CL, &list, &n, jobs);
      EXPECT_EQ(pairs_of(list, n), (Pairs{{2, 1, 50 * scale}, {2, 3, 700 * scale}})) << scale << " " << jobs;
      free_pair_list(list);
    }
  }
}

// The columns walked by 1, 2, 4 and 7 threads: the same list.
TEST(LinkedPair, ListsAreTheSameForAnyNumberOfThreads) {
  const std::vector<std::string> rows = {"MKV-LAAGIVGHHEAC", "MKVWLA-GIVG-HEAC", "MKVWLAAG-VGHHE--",
                                         "-KVWLAAGIVGHHEAC"};
  std::vector<std::string> seqs;
  for (const std::string &r : rows) seqs.push_back(zvt::ungapped(r));
  Library L(seqs);
  L.from_rows(rows, 800);
  L.pair(0, 5, 2, 7, 300);
  // the list in its order, fields (i, j, score, diagonal), for both splits
  // of the rows into groups
  for (const int first_group : {1, 2}) {
    Call c(first_group, 4 - first_group);
    std::vector<std::vector<int>> first;
    for (int jobs : {1, 2, 4, 7}) {
      int **list = nullptr, n = 0;
      fork_cl2pair_list_ext(L.A, c.ns, c.ls, L.CL, &list, &n, jobs);
      std::vector<std::vector<int>> p;
      for (int k = 0; k < n; k++) p.push_back({list[k][0], list[k][1], list[k][2], list[k][3]});
      if (jobs == 1) first = p;
      EXPECT_FALSE(p.empty());
      EXPECT_EQ(p, first) << first_group << " " << jobs;
      free_pair_list(list);
    }
  }
  Call c(2, 2);
  // and the whole engine with the "pairwise" word
  std::string one[2], many[2];
  for (int pass = 0; pass < 2; pass++) {
    Library M(seqs);
    M.from_rows(rows, 800);
    snprintf(M.CL->multi_core, sizeof M.CL->multi_core, "%s", pass ? "templates_pairwise" : "msa");
    linked_pair_wise(M.A, c.ns, c.ls, M.CL);
    (pass ? many : one)[0] = M.A->seq_al[0];
    (pass ? many : one)[1] = M.A->seq_al[3];
  }
  EXPECT_EQ(one[0], many[0]);
  EXPECT_EQ(one[1], many[1]);
  linked_pair_wise(nullptr, nullptr, nullptr, nullptr);
}

namespace {

// The rows of a library sorted by partner, as the library phase leaves them.
void sort_rows(Library &L) {
  for (int s = 0; s < L.S->nseq; s++)
    for (int r = 0; r <= L.S->len[s]; r++) {
      int *row = L.CL->residue_index[s][r];
      std::vector<std::vector<int>> e;
      for (int a = 1; a + 4 < row[0]; a += 5) e.push_back(std::vector<int>(row + a, row + a + 5));
      std::sort(e.begin(), e.end());
      for (size_t k = 0; k < e.size(); k++) std::copy(e[k].begin(), e[k].end(), row + 1 + 5 * k);
    }
}

std::vector<std::vector<int>> walk_list(Library &L, Call &c, int jobs, size_t limit) {
  int **list = nullptr, n = 0;
  fork_cl2pair_list_ext(L.A, c.ns, c.ls, L.CL, &list, &n, jobs, limit);
  std::vector<std::vector<int>> p;
  for (int k = 0; k < n; k++) p.push_back({list[k][0], list[k][1], list[k][2], list[k][3]});
  free_pair_list(list);
  return p;
}

}  // namespace

// The library rows the walk reads are gathered for runs of columns, or read
// where they lie when runs would gather them many times over (residues whose
// partners lie far apart along group 1): the list is the same for any size
// of the gathered tables, any number of threads, and the library held in
// rows or packed, flat or joined (its group-2 rows read in place of the met
// rows when it holds every entry both ways).
TEST(LinkedPair, ListsAreTheSameForAnyTableSize) {
  const std::vector<std::string> rows = {"MKV-LAAGIVGHHEAC", "MKVWLA-GIVG-HEAC", "MKVWLAAG-VGHHE--",
                                         "-KVWLAAGIVGHHEAC", "MKVWLAAGIVGHHEAC"};
  std::vector<std::string> seqs;
  for (const std::string &r : rows) seqs.push_back(zvt::ungapped(r));
  for (const bool wide : {false, true}) {
    std::vector<std::vector<std::vector<int>>> first;  // the list of each split
    // held in rows, packed, packed and marked both ways, and so joined
    for (const int form : {0, 1, 2, 3}) {
      Library L(seqs);
      L.from_rows(rows, 800);
      // residues of the third and fifth sequences with partners at both ends
      // of the first
      if (wide)
        for (int r = 3; r <= 6; r++) L.pair(0, 1, 2, r, 300), L.pair(0, 14, 2, r, 200), L.pair(0, 13, 4, r, 100);
      sort_rows(L);
      if (form > 0) {
        L.CL->packed = pack_constraint_list(L.CL, 1);
        ASSERT_NE(L.CL->packed, nullptr);
        L.CL->packed->mirrored = form >= 2;
        if (form == 3) {
          ASSERT_TRUE(join_packed_weights(L.CL->packed));
        }
      }
      // groups {0} and {1, 2} (sequences 3 and 4 outside both), then {0, 1}
      // and {2, 3, 4}
      for (const int split : {1, 2}) {
        Call c(split, split == 1 ? 2 : 3);
        for (int jobs : {1, 3})
          for (size_t limit : {(size_t)1, (size_t)8, (size_t)64, WALK_TABLE_LIMIT}) {
            const std::vector<std::vector<int>> p = walk_list(L, c, jobs, limit);
            EXPECT_FALSE(p.empty());
            if (first.size() < (size_t)split) first.push_back(p);
            EXPECT_EQ(p, first[(size_t)split - 1]) << wide << form << " " << split << " " << jobs << " " << limit;
          }
      }
    }
  }
}

// Larger group 1: the groups are exchanged for the work and given back in
// the caller's order.
TEST(LinkedPair, GroupsExchangedAndRestored) {
  Library L({"MKVLAAGIVGHHE", "MKVLAAGIVGHHE", "MKAAGIVGHE"});
  L.from_rows({"MKVLAAGIVGHHE", "MKVLAAGIVGHHE", "MK--AAGIVGH-E"}, 1000);
  Call c(2, 1);
  linked_pair_wise(L.A, c.ns, c.ls, L.CL);
  EXPECT_EQ(c.ns[0], 2);
  EXPECT_EQ(c.ls[0][0], 0);
  EXPECT_EQ(c.ls[0][1], 1);
  EXPECT_EQ(c.ls[1][0], 2);
  EXPECT_STREQ(L.A->seq_al[0], L.A->seq_al[1]);
  EXPECT_EQ(strlen(L.A->seq_al[0]), strlen(L.A->seq_al[2]));
  EXPECT_EQ(column_of(L.A->seq_al[0], 5), column_of(L.A->seq_al[2], 3));  // AAGIV paired
  linked_pair_wise(nullptr, nullptr, nullptr, nullptr);
}

namespace {

// A list made by hand, in the layout of the list functions.
struct Hand_list {
  int **list = static_cast<int **>(vcalloc(1000, sizeof(int *)));
  int n = 0;
  int l1;
  explicit Hand_list(int len1) : l1(len1) {}
  ~Hand_list() { free_pair_list(list); }
  void put(int i, int j, int score) {
    int *e = list[n++] = static_cast<int *>(vcalloc(7, sizeof(int)));
    e[0] = i, e[1] = j, e[2] = score, e[3] = l1 - i + j;
  }
};

}  // namespace

// Bridges join two runs of one diagonal; duplicates keep the larger score.
TEST(LinkedPair, BridgesAndDuplicates) {
  Library L({"ACDEFGHIKLMN", "ACDEFGHIKLMN"});
  Call c(1, 1);
  Hand_list h(12);
  for (int k : {2, 3, 7, 8}) h.put(k, k, 500);
  cl2diag_cap(L.A, c.ns, c.ls, L.CL, &h.list, &h.n);
  list2nodup_list(L.A, c.ns, c.ls, L.CL, &h.list, &h.n);
  EXPECT_EQ(pairs_of(h.list, h.n),
            (Pairs{{2, 2, 500}, {3, 3, 500}, {4, 4, 0}, {5, 5, 0}, {6, 6, 0}, {7, 7, 500}, {8, 8, 500}}));
  for (int k = 0; k < h.n; k++) EXPECT_EQ(h.list[k][6], 0);
}

// Borders alone still give an alignment; one strong pair off the borders is
// aligned; the path covers every residue.
TEST(SparseDp, BordersAndOnePair) {
  for (int with_pair = 0; with_pair < 2; with_pair++) {
    Library L({"ACDEFGH", "KLMNPQRSTV"});
    Call c(1, 1);
    Hand_list h(7);
    cl2list_borders(L.A, c.ns, c.ls, L.CL, &h.list, &h.n);
    if (with_pair) h.put(4, 6, 5000);
    list2nodup_list(L.A, c.ns, c.ls, L.CL, &h.list, &h.n);
    char **path = nullptr;
    int len = 0;
    list2linked_pair_wise(L.A, c.ns, c.ls, L.CL, h.list, h.n, &path, &len);
    EXPECT_EQ(L.A->len_aln, len);
    EXPECT_EQ((int)strlen(L.A->seq_al[0]), len);
    EXPECT_EQ((int)strlen(L.A->seq_al[1]), len);
    int ones[2] = {0, 0};
    for (int k = 0; k < len; k++) ones[0] += path[0][k], ones[1] += path[1][k];
    EXPECT_EQ(ones[0], 7);
    EXPECT_EQ(ones[1], 10);
    if (with_pair) {
      EXPECT_EQ(column_of(L.A->seq_al[0], 4), column_of(L.A->seq_al[1], 6));
    }
    free_char(path, -1);
  }
  free_sparse_dp_tables();
}

// The ranks of a list in (i, j) order without duplicates come from packed
// keys; the same list in another order goes through the sorts of the rows.
// Both give the same score and path, on random lists.
TEST(SparseDp, RanksOfOrderedListMatchTheSortedRows) {
  srand(7);
  for (int round = 0; round < 20; round++) {
    const int l1 = 1 + rand() % 30, l2 = 1 + rand() % 40;
    std::string a, b;
    for (int k = 0; k < l1; k++) a += "ACDEFGHIKL"[rand() % 10];
    for (int k = 0; k < l2; k++) b += "ACDEFGHIKL"[rand() % 10];
    std::set<std::pair<int, int>> cells;
    for (int k = rand() % 60; k > 0; k--) cells.insert({1 + rand() % l1, 1 + rand() % l2});
    std::string path_of[2];
    int score_of[2];
    for (int reversed = 0; reversed < 2; reversed++) {
      Library L({a, b});
      Call c(1, 1);
      Hand_list h(l1);
      cl2list_borders(L.A, c.ns, c.ls, L.CL, &h.list, &h.n);
      srand(100 + round);
      for (const auto &x : cells) h.put(x.first, x.second, rand() % 3000);
      list2nodup_list(L.A, c.ns, c.ls, L.CL, &h.list, &h.n);
      if (reversed) std::reverse(h.list, h.list + h.n);
      char **path = nullptr;
      int len = 0;
      score_of[reversed] = list2linked_pair_wise(L.A, c.ns, c.ls, L.CL, h.list, h.n, &path, &len);
      for (int k = 0; k < len; k++) path_of[reversed] += (char)('0' + path[0][k] + 2 * path[1][k]);
      free_char(path, -1);
    }
    EXPECT_EQ(path_of[0], path_of[1]) << round;
    EXPECT_EQ(score_of[0], score_of[1]) << round;
  }
  free_sparse_dp_tables();
}

// A list without the border pairs leaves the traceback without a move: the
// run stops with a non-zero status.
TEST(SparseDpDeathTest, NoMoveLeftIsFatal) {
  EXPECT_EXIT(
      {
        Library L({"A", "AC"});
        Call c(1, 1);
        Hand_list h(1);
        h.put(0, 0, 0);
        h.put(1, 2, 0);
        char **path = nullptr;
        int len = 0;
        list2linked_pair_wise(L.A, c.ns, c.ls, L.CL, h.list, h.n, &path, &len);
        exit(0);
      },
      testing::ExitedWithCode(1), "L=0 i=1 j=2");
}

// The collapsed step: the library between the two representatives goes,
// and an entry of a third sequence on the second one now names the
// representative of the larger row index at its column.
TEST(LinkedPairCollapse, EntriesMoveToTheMergedRepresentative) {
  Library L({"MKVWLAGIVGHHE", "MKVLAGIVGHHE", "PPAGG"});
  L.from_rows({"MKVWLAGIVGHHE", "MKV-LAGIVGHHE"}, 1000);
  L.pair(2, 3, 1, 5, 500);
  Call c(1, 1);
  linked_pair_wise_collapse(L.A, c.ns, c.ls, L.CL);
  EXPECT_STREQ(L.A->seq_al[0], "MKVWLAGIVGHHE");
  EXPECT_STREQ(L.A->seq_al[1], "MKV-LAGIVGHHE");
  const int col = column_of(L.A->seq_al[1], 5) + 1;
  int ***index = L.CL->residue_index;
  std::vector<std::vector<int>> on_s0, on_s1, on_s2;
  for (int s = 0; s < 3; s++)
    for (long r = 0; r < read_array_size(index[s], sizeof(int *)) && index[s][r]; r++)
      for (int a = 1; a + 4 < index[s][r][0]; a += 5) {
        std::vector<int> e = {(int)r, index[s][r][a], index[s][r][a + 1], index[s][r][a + 2]};
        (s == 0 ? on_s0 : s == 1 ? on_s1 : on_s2).push_back(e);
      }
  EXPECT_TRUE(on_s0.empty());
  EXPECT_EQ(on_s1, (std::vector<std::vector<int>>{{col, 2, 3, 500}}));
  EXPECT_EQ(on_s2, (std::vector<std::vector<int>>{{3, 1, col, 500}}));
  linked_pair_wise_collapse(nullptr, nullptr, nullptr, nullptr);
}

// Columns of the merged group run past the representative's own length:
// an entry on the last residue of a shorter representative lands on a
// column beyond it, and a later step between two other sequences moves the
// entries that this earlier representative holds there.
TEST(LinkedPairCollapse, ColumnsPastTheRepresentativeLength) {
  Library L({"MKVWLAGIVGHHE", "MKVLAGIVGHHE", "PPAGG", "PPAGG"});
  L.from_rows({"MKVWLAGIVGHHE", "MKV-LAGIVGHHE"}, 1000);
  L.pair(1, 12, 2, 5, 500);
  L.pair(2, 1, 3, 1, 800);
  Call c(1, 1);
  linked_pair_wise_collapse(L.A, c.ns, c.ls, L.CL);
  ASSERT_STREQ(L.A->seq_al[1], "MKV-LAGIVGHHE");
  int ***index = L.CL->residue_index;
  ASSERT_GE(read_array_size(index[1], sizeof(int *)), 15);
  EXPECT_EQ(std::vector<int>(index[1][13], index[1][13] + 4), (std::vector<int>{6, 2, 5, 500}));
  EXPECT_EQ(L.CL->S->len[1], 12);
  // second step: s2 against s3; s1 keeps its column, now naming s3
  int *ns = static_cast<int *>(vcalloc(2, sizeof(int)));
  int **ls = declare_int(2, 2);
  ns[0] = ns[1] = 1;
  ls[0][0] = 2;
  ls[1][0] = 3;
  linked_pair_wise_collapse(L.A, ns, ls, L.CL);
  EXPECT_EQ(std::vector<int>(index[1][13], index[1][13] + 4), (std::vector<int>{6, 3, 5, 500}));
  EXPECT_EQ(std::vector<int>(index[3][5], index[3][5] + 4), (std::vector<int>{6, 1, 13, 500}));
  EXPECT_EQ(L.CL->S->len[1], 12);
  vfree(ns);
  free_int(ls, -1);
  linked_pair_wise_collapse(nullptr, nullptr, nullptr, nullptr);
}
