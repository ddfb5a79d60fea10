#include "library/packed_library.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "library/compact_rows.h"
#include "library/constraint_list.h"
#include "library/relaxation.h"
#include "library/residue_pairs.h"
#include "lib_test_util.h"

using namespace zvl;

namespace {

// Random residue pair lists over sequences of the given lengths: each
// sequence pair s1 < s2 in order, residue pairs sorted, weights 1..top.
std::vector<Residue_pair_list> random_lists(const std::vector<int> &len, unsigned seed, int top = 1000) {
  std::mt19937 rng(seed);
  std::vector<Residue_pair_list> lists;
  for (int a = 0; a < (int)len.size(); a++)
    for (int b = a + 1; b < (int)len.size(); b++) {
      std::map<std::pair<int, int>, int> pairs;
      for (int k = 0; k < 3 * std::min(len[a], len[b]); k++)
        pairs[{1 + (int)(rng() % len[a]), 1 + (int)(rng() % len[b])}] = 1 + (int)(rng() % (unsigned)top);
      Residue_pair_list L;
      L.s1 = a;
      L.s2 = b;
      for (const auto &p : pairs) L.rows.insert(L.rows.end(), {(uint16_t)p.first.first, (uint16_t)p.first.second,
                                                               (uint16_t)p.second});
      lists.push_back(L);
    }
  return lists;
}

Sequence *set_of(const std::vector<int> &len) {
  Named rows;
  for (size_t i = 0; i < len.size(); i++) rows.push_back({"s" + std::to_string(i), std::string((size_t)len[i], 'a')});
  return make_seq(rows);
}

// The library the lists give through add_entry2list, entry by entry.
Constraint_list *rows_of_lists(Sequence *S, const std::vector<Residue_pair_list> &lists) {
  Constraint_list *CL = make_lib(S);
  for (const Residue_pair_list &L : lists)
    for (size_t k = 0; k < L.rows.size(); k += 3) add_pair(CL, L.s1, L.rows[k], L.s2, L.rows[k + 1], L.rows[k + 2]);
  return CL;
}

// The lists with their rows coded as the pair-HMM passes code them.
std::vector<Residue_pair_list> coded(const std::vector<Residue_pair_list> &lists, const std::vector<int> &len) {
  std::vector<Residue_pair_list> out;
  for (const Residue_pair_list &L : lists) {
    const std::vector<int> rows(L.rows.begin(), L.rows.end());
    Residue_pair_list C;
    C.s1 = L.s1;
    C.s2 = L.s2;
    set_residue_pairs(C, rows.data(), (int)rows.size() / 3, len[(size_t)L.s1]);
    out.push_back(C);
  }
  return out;
}

// The same library held packed, packed on `workers` threads (held compact
// where it fits when `compact`).
Constraint_list *packed_of_lists(Sequence *S, std::vector<Residue_pair_list> lists, int workers = 1,
                                 bool compact = false) {
  Constraint_list *CL = make_lib(S);
  size_t n = 0;
  for (const Residue_pair_list &L : lists) n += residue_pair_count(L);
  CL->packed = pack_residue_pairs(S, lists, workers, compact);
  CL->ne = (int)(2 * n);
  return CL;
}

}  // namespace

// Unpacked, the lists give the library of their entries added one by one,
// for any number of threads; lists out of order, twice the same pair or a
// residue beyond its sequence are not packed.
TEST(PackedLibrary, UnpackGivesTheRowsOfTheEntries) {
  const std::vector<int> len = {7, 1, 12, 9, 4};
  const std::vector<Residue_pair_list> lists = random_lists(len, 3);
  Constraint_list *rows = rows_of_lists(set_of(len), lists);
  for (bool code : {false, true})
    for (bool compact : {false, true})
      for (int workers : {1, 3, 8}) {
        const std::string what = std::string(code ? "coded lists" : "plain lists") +
                                 (compact ? ", held compact" : "") + ", threads " + std::to_string(workers);
        Constraint_list *packed = packed_of_lists(set_of(len), code ? coded(lists, len) : lists, workers, compact);
        ASSERT_NE(packed->packed, nullptr) << what;
        EXPECT_EQ(packed->packed->compact, compact) << what;
        unpack_packed_library(packed);
        EXPECT_EQ(packed->packed, nullptr);
        EXPECT_EQ(canonical(packed), canonical(rows)) << what;
        EXPECT_EQ(packed->ne, rows->ne);
        for (int s = 0; s < 5; s++)
          for (int r = 0; r <= len[(size_t)s]; r++) {
            const int *row = packed->residue_index[s][r];
            EXPECT_EQ(read_array_size(row, sizeof(int)), row[0]) << "rows are sized exactly";
            EXPECT_EQ(row_of(packed, s, r), row_of(rows, s, r)) << what;
          }
        free_constraint_list_full(packed);
      }
  free_constraint_list_full(rows);

  Sequence *S = set_of(len);
  for (bool compact : {false, true})
    for (int workers : {1, 3}) {
      std::vector<Residue_pair_list> bad = lists;
      std::swap(bad[0], bad[1]);
      EXPECT_EQ(pack_residue_pairs(S, bad, workers, compact), nullptr);
      bad = lists;
      bad[1] = bad[0];
      EXPECT_EQ(pack_residue_pairs(S, bad, workers, compact), nullptr);
      bad = lists;
      bad[0].rows[0] = (uint16_t)(len[0] + 1);
      EXPECT_EQ(pack_residue_pairs(S, bad, workers, compact), nullptr);
      bad = lists;
      bad[3].rows[4] = bad[3].rows[1];  // a residue pair twice
      bad[3].rows[3] = bad[3].rows[0];
      EXPECT_EQ(pack_residue_pairs(S, bad, workers, compact), nullptr);
      bad = lists;
      std::swap(bad[0].s1, bad[0].s2);
      EXPECT_EQ(pack_residue_pairs(S, bad, workers, compact), nullptr);
    }
  EXPECT_FALSE(lists[0].rows.empty());
  free_sequence(S, -1);
}

// The packed copy of a row library is the same record for any number of
// threads; a weight beyond 16 bits leaves the library unpacked.
TEST(PackedLibrary, PackingRowsIsTheSameOnThreads) {
  const std::vector<int> len = {30, 25, 1, 33, 28, 19};
  Constraint_list *rows = rows_of_lists(set_of(len), random_lists(len, 5));
  Packed_library *one = pack_constraint_list(rows, 1);
  ASSERT_NE(one, nullptr);
  EXPECT_FALSE(one->partner.empty());
  for (int workers : {2, 4, 8}) {
    Packed_library *P = pack_constraint_list(rows, workers);
    ASSERT_NE(P, nullptr);
    EXPECT_EQ(P->first, one->first) << workers;
    EXPECT_TRUE(P->partner == one->partner) << workers;
    EXPECT_TRUE(P->weight == one->weight) << workers;
    free_packed_library(P);
  }
  free_packed_library(one);
  int r = 1;
  while (rows->residue_index[4][r][0] <= 1) r++;
  rows->residue_index[4][r][1 + WE] = 70000;
  for (int workers : {1, 4}) EXPECT_EQ(pack_constraint_list(rows, workers), nullptr) << workers;
  free_constraint_list_full(rows);
}

// A packed library relaxes to the library its rows relax to, for any number
// of threads, and the packed copy of a row library gives the same weights
// as the plain loop.
TEST(PackedLibrary, RelaxationOfAPackedLibraryIsThatOfItsRows) {
  const std::vector<int> len = {30, 25, 1, 33, 28, 19};
  for (unsigned seed : {1u, 2u}) {
    const std::vector<Residue_pair_list> lists = random_lists(len, seed);
    Constraint_list *rows = rows_of_lists(set_of(len), lists);
    fork_relax_constraint_list(rows, 1, 1);
    const std::string expected = canonical(rows);
    EXPECT_FALSE(expected.empty());
    for (int k : {1, 3}) {
      Constraint_list *packed = packed_of_lists(set_of(len), lists);
      fork_relax_constraint_list(packed, k, k);
      EXPECT_EQ(packed->packed, nullptr);
      EXPECT_EQ(canonical(packed), expected) << seed << " " << k;
      EXPECT_EQ(packed->ne, rows->ne);
      free_constraint_list_full(packed);
    }
    free_constraint_list_full(rows);
  }
}

// The relaxation of a packed library of residue pairs, which computes each
// pair's weight once for both of its entries, gives the weights of the
// plain loop (kept above 10): sequences of one residue, of one block of
// sixteen residues, and across blocks; weights up to 1000 and up to 65535
// (sums then added in 16 bits a few entries at a time).
TEST(PackedLibrary, RelaxationBothWaysGivesThePlainLoopsWeights) {
  struct Case {
    std::vector<int> len;
    int top;
  };
  const Case cases[] = {{{1, 1, 1}, 1000},          {{16, 15, 17, 1}, 1000}, {{40, 33, 50, 31, 2, 45}, 1000},
                        {{40, 33, 50, 31, 2, 45}, 65535}, {{20, 20}, 30}};
  unsigned seed = 11;
  for (const Case &c : cases) {
    const std::vector<Residue_pair_list> lists = random_lists(c.len, seed++, c.top);
    // the plain loop's weights, written into the rows and kept above 10
    Constraint_list *rows = rows_of_lists(set_of(c.len), lists);
    int *plain = relax_weights(rows, 1);
    ASSERT_NE(plain, nullptr);
    size_t at = 0;
    Constraint_list *expected = make_lib(set_of(c.len));
    for (int s = 0; s < (int)c.len.size(); s++)
      for (int r = 1; r <= c.len[(size_t)s]; r++)
        for (const std::vector<int> &e : row_of(rows, s, r)) {
          const int w = plain[at++];
          if (w > 10) {
            int entry[8] = {e[0], e[1], w, 1, 0, s, r, 0};
            add_entry2list2(entry, expected);
          }
        }
    vfree(plain);
    for (bool compact : {false, true})
      for (int k : {1, 2, 5}) {
        Constraint_list *packed = packed_of_lists(set_of(c.len), lists, 1, compact);
        ASSERT_TRUE(packed->packed->mirrored);
        EXPECT_EQ(packed->packed->compact, compact && c.top < CODE_WEIGHT_LIMIT && c.len[0] > 1);
        // kept packed: joined where the weights fit, mirrored, read as the rows
        packed->keep_packed = k == 2;
        fork_relax_constraint_list(packed, k, k);
        if (k == 2) {
          ASSERT_NE(packed->packed, nullptr);
          EXPECT_TRUE(packed->packed->mirrored);
          EXPECT_EQ(packed->packed->joined, c.top < CODE_WEIGHT_LIMIT);
          unpack_packed_library(packed);
        }
        EXPECT_EQ(canonical(packed), canonical(expected))
            << c.len.size() << " sequences, threads " << k << (compact ? ", held compact" : "");
        EXPECT_EQ(packed->ne, expected->ne);
        free_constraint_list_full(packed);
      }
    free_constraint_list_full(expected);
    free_constraint_list_full(rows);
  }
}

// The sixteen-lane sums of the plain loop, of the vectors and of AVX2 are
// the same integers: no entry, one, runs of one entry (weights up to
// 65535) and long runs, and slots under a mask with other bits above them.
TEST(PackedLibrary, LaneSumsAreThoseOfThePlainLoop) {
  std::mt19937 rng(31);
  const size_t slots = 300;
  std::vector<Lane_marks> marks(slots);
  for (int top : {1000, 65535}) {
    for (Lane_marks &m : marks)
      for (uint16_t &w : m.lane) w = rng() % 3 ? 0 : (uint16_t)(rng() % (unsigned)(top + 1));
    Packed_library P;
    for (size_t q = 0; q < 2000; q++) {
      P.partner.push_back((uint32_t)(rng() % slots) | (top == 1000 ? (uint32_t)(rng() % 1024) << 22 : 0));
      P.weight.push_back((uint16_t)(rng() % (unsigned)(top + 1)));
    }
    const uint32_t mask = top == 1000 ? (1u << 22) - 1 : ~0u;
    const size_t run = packed_run_length(&P);
    for (auto [q0, q1] : {std::pair<size_t, size_t>{0, 0}, {5, 6}, {7, 300}, {0, 2000}})
      for (size_t r : {run, (size_t)1}) {
        long long plain[PACKED_LANES], got[PACKED_LANES];
        ASSERT_TRUE(packed_lane_sums(marks.data(), P.partner.data(), P.weight.data(), mask, q0, q1, r, plain, 0));
        for (int way : {1, 2}) {
          if (!packed_lane_sums(marks.data(), P.partner.data(), P.weight.data(), mask, q0, q1, r, got, way)) continue;
          EXPECT_EQ(std::vector<long long>(got, got + PACKED_LANES), std::vector<long long>(plain, plain + PACKED_LANES))
              << "way " << way << " entries " << q0 << ".." << q1 << " run " << r;
        }
        if (top >= JOINED_WEIGHT_LIMIT) continue;
        // the weights joined to the slots: the same sums
        std::vector<uint32_t> joined(P.partner.size());
        for (size_t q = 0; q < joined.size(); q++)
          joined[q] = (P.partner[q] & JOINED_SLOT_MASK) | (uint32_t)P.weight[q] << JOINED_SLOT_BITS;
        const std::vector<long long> expected(plain, plain + PACKED_LANES);
        for (int way : {0, 1, 2}) {
          if (!packed_lane_sums(marks.data(), joined.data(), nullptr, JOINED_SLOT_MASK, q0, q1, r, got, way)) continue;
          EXPECT_EQ(std::vector<long long>(got, got + PACKED_LANES), expected)
              << "joined, way " << way << " entries " << q0 << ".." << q1 << " run " << r;
        }
      }
  }
}

// Rows are coded where the residue, the weight and the number of rows of a
// residue fit, and read back as they were; else kept plain.
TEST(PackedLibrary, ResiduePairListsAreCodedWhereTheyFit) {
  struct Case {
    const char *what;
    std::vector<int> rows;
    bool coded;
  };
  std::vector<int> many;
  for (int r2 = 1; r2 <= 256; r2++) many.insert(many.end(), {3, r2, 10});
  const Case cases[] = {
      {"none", {}, true},
      {"a few", {0, 5, 1023, 1, 1, 10, 1, 16383, 0, 7, 2, 500}, true},
      {"a residue of 14 bits and more", {1, 16384, 10}, false},
      {"a weight of 1024", {1, 2, 1024}, false},
      {"a negative weight", {1, 2, -1}, false},
      {"r1 beyond the sequence", {8, 2, 10}, false},
      {"r1 out of order", {2, 2, 10, 1, 3, 10}, false},
      {"256 rows of one residue", many, false},
  };
  for (const Case &c : cases) {
    Residue_pair_list L;
    L.s1 = 0;
    L.s2 = 1;
    const int n = (int)c.rows.size() / 3;
    set_residue_pairs(L, c.rows.data(), n, c.coded || c.rows.size() != 3 * 256 ? 7 : 300);
    EXPECT_EQ(L.code.empty() && n > 0, !c.coded) << c.what;
    EXPECT_EQ(residue_pair_count(L), (size_t)n) << c.what;
    std::vector<int> back;
    for_each_residue_pair(L, [&](int r1, int r2, int w) { back.insert(back.end(), {r1, r2, w}); });
    if (c.coded || c.rows.size() == 3 * 256)
      EXPECT_EQ(back, c.rows) << c.what;
    else
      EXPECT_EQ(back.size(), c.rows.size()) << c.what;
  }
}

// A library held compact: its lane sums are those of its flat form, every
// way; flattened, it is the record packed flat; too sparse a library or
// too long a sequence is packed flat.
TEST(PackedLibrary, CompactLibraryReadsAsItsFlatForm) {
  const std::vector<int> len = {30, 25, 1, 33, 28, 19};
  const std::vector<Residue_pair_list> lists = random_lists(len, 7);
  Sequence *S = set_of(len);
  std::vector<Residue_pair_list> a = lists, b = lists;
  Packed_library *C = pack_residue_pairs(S, a, 2, true);
  Packed_library *F = pack_residue_pairs(S, b, 2, false);
  ASSERT_TRUE(C && F && C->compact && !F->compact);
  EXPECT_TRUE(C->partner.empty());
  std::mt19937 rng(5);
  std::vector<Lane_marks> marks(C->base.back());
  std::vector<uint32_t> scratch;
  for (Lane_marks &m : marks)
    for (uint16_t &w : m.lane) w = rng() % 3 ? 0 : (uint16_t)(rng() % 1001);
  for (size_t y = 0; y < C->base.back(); y++)
    for (size_t run : {packed_run_length(C), (size_t)1}) {
      long long flat[PACKED_LANES], got[PACKED_LANES];
      ASSERT_TRUE(packed_lane_sums(marks.data(), F->partner.data(), F->weight.data(), ~0u, F->first[y], F->first[y + 1],
                                   run, flat, 0));
      for (int way : {0, 1, 2}) {
        if (!compact_lane_sums(marks.data(), *C, y, run, got, scratch, way)) continue;
        EXPECT_EQ(std::vector<long long>(got, got + PACKED_LANES), std::vector<long long>(flat, flat + PACKED_LANES))
            << "slot " << y << " way " << way << " run " << run;
      }
    }
  flatten_packed_library(C);
  EXPECT_FALSE(C->compact);
  EXPECT_EQ(C->first, F->first);
  EXPECT_TRUE(C->partner == F->partner);
  EXPECT_TRUE(C->weight == F->weight);
  free_packed_library(C);
  free_packed_library(F);
  free_sequence(S, -1);

  // one residue pair a sequence pair, or a sequence of 16384 residues
  for (const std::vector<int> &lens : {std::vector<int>{40, 40, 40, 40}, std::vector<int>{16384, 20, 20}}) {
    std::vector<Residue_pair_list> few;
    for (int s1 = 0; s1 < (int)lens.size(); s1++)
      for (int s2 = s1 + 1; s2 < (int)lens.size(); s2++) {
        Residue_pair_list L;
        L.s1 = s1;
        L.s2 = s2;
        L.rows = {1, 1, 500};
        if (lens[0] > 1000)
          for (int r = 2; r <= 20; r++) L.rows.insert(L.rows.end(), {(uint16_t)r, (uint16_t)r, 500});
        few.push_back(L);
      }
    Sequence *T = set_of(lens);
    Packed_library *P = pack_residue_pairs(T, few, 1, true);
    ASSERT_NE(P, nullptr);
    EXPECT_FALSE(P->compact) << lens[0];
    free_packed_library(P);
    free_sequence(T, -1);
  }
}
