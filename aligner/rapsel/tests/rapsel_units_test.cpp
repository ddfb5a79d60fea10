// The fast aligner's parts on small inputs: command line, engines, finders,
// feature tree and scores.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <list>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "rapsel/rapsel.h"
#include "rapsel/rapsel_common.h"
#include "rapsel/rapsel_diagonals.h"
#include "rapsel/rapsel_dp.h"
#include "rapsel/rapsel_files.h"
#include "rapsel/rapsel_oligotree.h"
#include "rapsel/rapsel_parttree.h"
#include "rapsel/rapsel_scores.h"
#include "rapsel/rapsel_sparse.h"

namespace {

// The record points into the words, which stay alive for the test program.
Rapsel_arguments parse(std::vector<std::string> words) {
  static std::list<std::vector<std::string>> kept;
  kept.push_back(words);
  kept.back().insert(kept.back().begin(), "rapsel");
  std::vector<char *> argv;
  for (std::string &w : kept.back()) argv.push_back(&w[0]);
  Rapsel_arguments args;
  arg_parse((int)argv.size(), argv.data(), &args);
  return args;
}

TEST(RapselArguments, TypeMatrixAndTreeParameters) {
  const struct {
    std::vector<std::string> words;
    int dna, p1, p2;
    std::string matrix, tree;
  } cases[] = {
      {{}, 1, 2, 5, "dna_idmat", "oligotree"},
      {{"-a", "-m", "nw"}, 0, 1, 10, "blosum62mt", "oligotree"},
      {{"--mat", "pam250mt", "-a"}, 0, 1, 10, "pam250mt", "oligotree"},
      {{"-a", "--mat", "pam250mt"}, 0, 1, 10, "pam250mt", "oligotree"},
      {{"-k", "4", "--tree_method", "parttree"}, 1, 6, 150, "dna_idmat", "parttree"},
      {{"--tree_method", "parttree", "-k", "4"}, 1, 4, 150, "dna_idmat", "parttree"},
      {{"-a", "-d"}, 1, 2, 5, "dna_idmat", "oligotree"},
  };
  for (const auto &c : cases) {
    const Rapsel_arguments a = parse(c.words);
    EXPECT_EQ(a.type_is_dna, c.dna);
    EXPECT_EQ(a.p1, c.p1);
    EXPECT_EQ(a.p2, c.p2);
    EXPECT_STREQ(a.matrix, c.matrix.c_str());
    EXPECT_STREQ(a.tree_method, c.tree.c_str());
  }
  const Rapsel_arguments a = parse({"--make_ref_aln", "3", "5", "-g", "-4.5", "--eval_aln", "-s"});
  EXPECT_EQ(a.ref_count, 3);
  EXPECT_EQ(a.ref_size, 5);
  EXPECT_DOUBLE_EQ(a.gop, -4.5);
  EXPECT_EQ(a.do_sp_score, 1);
  EXPECT_EQ(a.score_result, 1);
  EXPECT_STREQ(a.out_file, "out->aln");
  EXPECT_STREQ(a.diag_method, "blast");
}

// A run's parameters on a stack record, freed at the end of the test.
struct Params {
  Rapsel_param p;
  explicit Params(int dna, const char *method = "fast", const char *finder = "ktup") {
    memset(&p, 0, sizeof p);
    testing::internal::CaptureStderr();  // the matrix's name
    fill_parameters(dna, &p, method, finder, dna ? "dna_idmat" : "blosum62mt");
    testing::internal::GetCapturedStderr();
    p.gop = -10;
    p.gep = -1;
  }
  ~Params() { free_rapsel_param(&p); }
};

TEST(RapselParameters, Alphabets) {
  Params dna(1), aa(0);
  EXPECT_EQ(dna.p.alphabet_size, 4);
  EXPECT_STREQ(dna.p.alphabet, "ACGT");
  EXPECT_EQ(dna.p.char2index['U'], 3);
  EXPECT_EQ(dna.p.char2index['S'], 1);
  EXPECT_EQ(dna.p.char2index['g'], 0);  // lower case is not listed
  EXPECT_EQ(aa.p.alphabet_size, 21);
  EXPECT_EQ(aa.p.char2index['y'], 19);
  EXPECT_EQ(aa.p.char2index['J'], 20);
  EXPECT_EQ(aa.p.char2index['Z'], 0);
}

// A leaf profile of a sequence, through the sequence reader.
Rapsel_profile *leaf(const std::string &seq, int number, Rapsel_param *param) {
  FILE *fp = tmpfile();
  fprintf(fp, ">s\n%s\n", seq.c_str());
  Rapsel_profile *p = declare_rapsel_profile(param->alphabet_size, 550);
  file_pos2profile(fp, 0, p, number, param);
  fclose(fp);
  return p;
}

std::string file_text(FILE *fp) {
  std::string s;
  rewind(fp);
  int c;
  while ((c = fgetc(fp)) != EOF) s += (char)c;
  return s;
}

// Merges two sequences with an engine; returns the edit record.
std::string merge_edit(Rapsel_merge merge, void *work, const std::string &a, const std::string &b, Rapsel_param *param,
                       int *length = nullptr, std::string *profile_text = nullptr) {
  Rapsel_profile *profiles[2] = {leaf(a, 0, param), leaf(b, 1, param)};
  FILE *edit = tmpfile(), *prof = tmpfile();
  const int len = merge(profiles, param, work, 1, edit, prof, 2);
  if (length) *length = len;
  if (profile_text) *profile_text = file_text(prof);
  std::string text = file_text(edit);
  fclose(edit);
  fclose(prof);
  free_rapsel_profile(profiles[0]);
  free_rapsel_profile(profiles[1]);
  return text;
}

TEST(RapselEngines, IdenticalProfilesAlignWithoutGaps) {
  Params dna(1);
  Nw_param *nw = fill_arguments_nw(4);
  Gotoh_param *gotoh = fill_arguments_gotoh(4);
  Sparse_dynamic_param *sparse = fill_arguments_sparse();
  const std::string s = "ACGTTGCAAGGCTTACGATCGATCGGGCTAACGT";
  for (auto merge : {std::make_pair((Rapsel_merge)nw_dyn, (void *)nw), std::make_pair((Rapsel_merge)gotoh_dyn, (void *)gotoh),
                     std::make_pair((Rapsel_merge)sparse_dyn, (void *)sparse)}) {
    int len = 0;
    const std::string edit = merge_edit(merge.first, merge.second, s, s, &dna.p, &len);
    EXPECT_EQ(len, (int)s.size());
    EXPECT_EQ(edit.rfind("0\n1\n1\n1\nM34\n", 0), 0u) << edit;
  }
  std::string profile;
  merge_edit(nw_dyn, nw, "ACG", "ACG", &dna.p, nullptr, &profile);
  EXPECT_EQ(profile, "2\n0\n3\n1\n2\nA2\nC2\nG2\n*\n");
  free_nw(nw);
  free_gotoh(gotoh);
  free_sparse(sparse);
}

TEST(RapselEngines, EmptyProfileGivesOneRunOfTheOther) {
  Params dna(1);
  Nw_param *nw = fill_arguments_nw(4);
  Gotoh_param *gotoh = fill_arguments_gotoh(4);
  Sparse_dynamic_param *sparse = fill_arguments_sparse();
  EXPECT_EQ(merge_edit(nw_dyn, nw, "ACGT", "", &dna.p), "0\n1\n1\n1\nM0\nI4\nD0\n*\n");
  EXPECT_EQ(merge_edit(gotoh_dyn, gotoh, "", "ACG", &dna.p), "0\n1\n1\n1\nM0\nI0\nD3\n*\n");
  EXPECT_EQ(merge_edit(sparse_dyn, sparse, "", "ACG", &dna.p), "0\n1\n1\n1\nM0\nD3\n*\n");
  free_nw(nw);
  free_gotoh(gotoh);
  free_sparse(sparse);
}

TEST(RapselEngines, GapsWhereOneSequenceHasMore) {
  Params dna(1);
  Gotoh_param *gotoh = fill_arguments_gotoh(4);
  Sparse_dynamic_param *sparse = fill_arguments_sparse();
  const std::string a = "ACGTTGCAAGGCTTACGATCGATCGGGCTAACGTTTGACCA", b = a.substr(0, 20) + a.substr(24);
  int len = 0;
  EXPECT_EQ(merge_edit(gotoh_dyn, gotoh, a, b, &dna.p, &len), "0\n1\n1\n1\nM21\nI4\nM16\nI0\nD0\n*\n");
  EXPECT_EQ(len, (int)a.size());
  merge_edit(sparse_dyn, sparse, a, b, &dna.p, &len);
  EXPECT_GE(len, (int)a.size());
  free_gotoh(gotoh);
  free_sparse(sparse);
}

TEST(RapselEngines, NwIgnoresTheExtensionCost) {
  Params dna(1);
  Nw_param *nw = fill_arguments_nw(4);
  const std::string a = "ACGTTGCAAGGCTTACGATCG", b = "ACGTTGCTTACGATCG";
  const std::string first = merge_edit(nw_dyn, nw, a, b, &dna.p);
  dna.p.gep = -7;
  EXPECT_EQ(merge_edit(nw_dyn, nw, a, b, &dna.p), first);
  free_nw(nw);
}

// A merge a little larger than the one before took the old tables' cells
// twice over while it copied them, and kept room for twice them: the full
// engines' memory went a third or more past their estimate. The tables now
// hold what each merge needs, and still align as fresh ones.
TEST(RapselEngines, GrowingTablesHoldWhatTheMergeNeeds) {
  Params dna(1);
  Nw_param *nw = fill_arguments_nw(4);
  Gotoh_param *gotoh = fill_arguments_gotoh(4);
  const std::string a = "ACGTTGCAAG", b = "ACGTTGCAAC";
  merge_edit(nw_dyn, nw, a, b.substr(0, 9), &dna.p);
  merge_edit(gotoh_dyn, gotoh, a, b.substr(0, 9), &dna.p);
  const std::string nw_edit = merge_edit(nw_dyn, nw, a, b, &dna.p), gotoh_edit = merge_edit(gotoh_dyn, gotoh, a, b, &dna.p);
  EXPECT_EQ(nw->matrix.cells.capacity(), 11u * 11u);
  for (const Rapsel_matrix *table : {&gotoh->best, &gotoh->vertical, &gotoh->horizontal})
    EXPECT_EQ(table->cells.capacity(), 11u * 11u);
  Nw_param *fresh_nw = fill_arguments_nw(4);
  Gotoh_param *fresh_gotoh = fill_arguments_gotoh(4);
  EXPECT_EQ(nw_edit, merge_edit(nw_dyn, fresh_nw, a, b, &dna.p));
  EXPECT_EQ(gotoh_edit, merge_edit(gotoh_dyn, fresh_gotoh, a, b, &dna.p));
  for (Nw_param *w : {nw, fresh_nw}) free_nw(w);
  for (Gotoh_param *w : {gotoh, fresh_gotoh}) free_gotoh(w);
}

TEST(RapselDiagonals, OwnFinderKeepsTheMainDiagonal) {
  std::string s;
  unsigned x = 12345;
  for (int i = 0; i < 100; i++) {
    x = x * 1103515245u + 12345u;
    s += "ACGT"[(x >> 16) % 4];
  }
  std::vector<int> diagonals;
  const int found = seq_pair2diagonal_own(s.c_str(), s.c_str(), &diagonals, 100, 100, 1, 3);
  ASSERT_GE(found, 1);
  EXPECT_EQ(diagonals[0], 0);  // main diagonal first (most hits)
  EXPECT_EQ(diagonals[1], 0);
  EXPECT_EQ(diagonals[2], 200);
  diagonals.clear();
  EXPECT_EQ(seq_pair2diagonal_own("ACGTAC", "TTTTTT", &diagonals, 6, 6, 1, 3), 0);
}

// The counting rule of the k-tuple finder with tuples compared letter by
// letter: the diagonals it keeps, most hits first.
std::vector<int> tuple_diagonals_reference(const std::string &s0, const std::string &s1, bool dna, int k) {
  auto letter = [&](char c) {
    c = (char)toupper((unsigned char)c);
    const char *letters = dna ? "ACGTU" : "ACDEFGHIKLMNPQRSTVWYXBJ";
    const char *at = strchr(letters, c);
    if (!at || !c) return 0;
    const int i = (int)(at - letters);
    return dna ? (i == 4 ? 3 : i) : (i > 20 ? 20 : i);
  };
  const int len0 = (int)s0.size(), len1 = (int)s1.size();
  auto same = [&](int p, int e) {  // tuples ending at p in s1 and e in s0
    for (int t = 0; t < k; t++)
      if (letter(s1[(size_t)(p - t)]) != letter(s0[(size_t)(e - t)])) return false;
    return true;
  };
  std::vector<int> counter((size_t)(len0 + len1 + 1), 0);
  auto each = [&](int p, bool add) {
    for (int e = k - 1; e < len0; e++) {
      if (!same(p, e)) continue;
      int &c = counter[(size_t)(p - e + len0)];
      c = add ? c + 1 : (c > 11 ? 114 : c - 1);
    }
  };
  for (int p = k - 1; p <= 13 && p < len1; p++) each(p, true);
  for (int p = 14; p < len1; p++) {
    each(p, true);
    if (p - (14 - k) >= k - 1) each(p - (14 - k), false);
  }
  std::vector<int> order;
  for (int d = 0; d < len0 + len1; d++)
    if (counter[(size_t)d] > 24) order.push_back(d);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return counter[(size_t)a] > counter[(size_t)b]; });
  std::vector<int> out;
  for (int d : order) {
    const int sh = d - len0;
    out.insert(out.end(), {sh < 0 ? -sh : 0, sh < 0 ? 0 : sh, 200});
  }
  return out;
}

// Every tuple length from 1 to 13, nucleotides and amino acids, random and
// repetitive pairs: the finder keeps what the rule keeps.
TEST(RapselDiagonals, OwnFinderAgreesWithTheRuleForEveryTupleLength) {
  unsigned x = 777;
  auto random_text = [&](const char *letters, int n) {
    std::string s;
    for (int i = 0; i < n; i++) {
      x = x * 1103515245u + 12345u;
      s += letters[(x >> 16) % strlen(letters)];
    }
    return s;
  };
  const std::string dna = random_text("ACGT", 120), prot = random_text("ACDEFGHIKLMNPQRSTVWYXB", 90);
  struct Pair {
    std::string s0, s1;
    bool dna;
  };
  const std::vector<Pair> pairs = {
      {dna, dna, true},
      {dna.substr(30) + "ACGTAC", "ttt" + dna.substr(0, 80), true},
      {std::string(60, 'A'), std::string(50, 'A'), true},
      {prot, prot, false},
      {std::string(40, 'W') + prot.substr(0, 30), "XXXX" + std::string(35, 'W'), false},
  };
  for (const Pair &p : pairs)
    for (int k = 1; k <= 13; k++) {
      SCOPED_TRACE(p.s0.substr(0, 10) + " k=" + std::to_string(k));
      std::vector<int> diagonals;
      const int found = seq_pair2diagonal_own(p.s0.c_str(), p.s1.c_str(), &diagonals, (int)p.s0.size(),
                                              (int)p.s1.size(), p.dna, k);
      const std::vector<int> expected = tuple_diagonals_reference(p.s0, p.s1, p.dna, k);
      EXPECT_EQ(found, (int)expected.size() / 3);
      EXPECT_EQ(diagonals, expected);
    }
}

TEST(RapselDiagonalsDeathTest, TupleLengthOutOfRange) {
  std::vector<int> diagonals;
  EXPECT_EXIT(seq_pair2diagonal_own("ACGT", "ACGT", &diagonals, 4, 4, 1, 14), testing::ExitedWithCode(1),
              "The tuple length 14 is not between 1 and 13");
  EXPECT_EXIT(seq_pair2diagonal_own("ACGT", "ACGT", &diagonals, 4, 4, 0, 0), testing::ExitedWithCode(1),
              "The tuple length 0 is not between 1 and 13");
}

TEST(RapselDiagonals, Band) {
  std::vector<int> band;
  // 30 diagonals on either side of the ones that the length difference spans
  add_diagonal_band(&band, 5, 8);
  EXPECT_EQ(band.size(), 3u * (33 + 30));
  EXPECT_EQ(band[0], 0);
  EXPECT_EQ(band[1], 33);
  band.clear();
  add_diagonal_band(&band, 8, 5);
  EXPECT_EQ(band.size(), 3u * (30 + 33));
}

// The own finder sees only exact runs of 14 letters; the sparse engine still
// aligns similar segments across indels as the full engine does.
TEST(RapselSparse, OwnFinderAlignsSimilarSegmentsAcrossIndels) {
  Params aa(0);
  Gotoh_param *gotoh = fill_arguments_gotoh(21);
  Sparse_dynamic_param *sparse = fill_arguments_sparse();
  const std::string letters = "ACDEFGHIKLMNPQRSTVWY";
  std::string a, changed;
  unsigned x = 4242;
  for (int i = 0; i < 160; i++) {
    x = x * 1103515245u + 12345u;
    a += letters[(x >> 16) % 20];
    // every fourth letter changes, so no exact run reaches 14
    changed += i % 4 == 3 ? letters[(letters.find(a.back()) + 7) % 20] : a.back();
  }
  struct Case {
    std::string b, runs;
  };
  const Case cases[] = {
      // three letters lost, two gained
      {changed.substr(0, 50) + changed.substr(53, 47) + "WW" + changed.substr(100), "M50\nI3\nM46\nD2\nM61\n"},
      // an exact run of 30 at the start, then a lost letter
      {a.substr(0, 30) + changed.substr(30, 50) + changed.substr(81), "M79\nI1\nM80\n"},
  };
  for (const Case &c : cases) {
    const std::string head = "0\n1\n1\n1\n";
    EXPECT_EQ(merge_edit(gotoh_dyn, gotoh, a, c.b, &aa.p), head + c.runs + "I0\nD0\n*\n");
    EXPECT_EQ(merge_edit(sparse_dyn, sparse, a, c.b, &aa.p), head + c.runs + "*\n");
  }
  free_gotoh(gotoh);
  free_sparse(sparse);
}

TEST(RapselSparse, CellListCoversBordersAndDiagonals) {
  Params dna(1);
  Rapsel_profile *p0 = leaf("ACGTA", 0, &dna.p), *p1 = leaf("ACGTA", 1, &dna.p);
  const std::vector<int> diagonals = {0, 0, 10};  // the main diagonal
  const auto cells = diagonals2int_gap_test(diagonals, "ACGTA", "ACGTA", p0, p1, &dna.p);
  // top row 6, rows 1..4: left, diagonal, right border; last row 6
  ASSERT_EQ(cells.size(), 6u + 4 * 3 + 6);
  EXPECT_EQ(cells[7].i, 1);
  EXPECT_EQ(cells[7].j, 1);
  EXPECT_EQ(cells[7].diag, 0);
  const Rapsel_cell &m1 = cells[cells.size() - 5];
  EXPECT_EQ(m1.i, 5);
  EXPECT_EQ(m1.j, 1);
  EXPECT_EQ(m1.score, -1000);
  free_rapsel_profile(p0);
  free_rapsel_profile(p1);
}

// The merge engine's compact form against the plain cell list and its
// linked alignment: the same edit and profile records on random profiles
// (one sequence, or columns of several residues) and random diagonals, one
// column profiles and very different lengths included.
TEST(RapselSparse, CompactCellsAlignAsThePlainCellList) {
  std::mt19937 rng(97);
  for (int type : {1, 0}) {
    Params params(type);
    Rapsel_param *param = &params.p;
    Sparse_dynamic_param *work = fill_arguments_sparse();
    const int A = param->alphabet_size;
    auto random_profile = [&](int cols, int number) {
      std::string seq;
      for (int c = 0; c < cols; c++) seq += param->alphabet[rng() % A];
      Rapsel_profile *p = leaf(seq, number, param);
      if (rng() % 2) {  // a merged profile: several residues (or none) a column
        p->leaf_flag = 0;
        p->member_count = 3;
        for (int c = 0; c < cols; c++)
          for (int k = 0; k < 2; k++)
            if (rng() % 3) p->counts[rng() % A][c]++;
      }
      return p;
    };
    const int lengths[][2] = {{1, 1}, {1, 7}, {9, 1}, {5, 5}, {40, 37}, {3, 60}, {80, 4}, {120, 100}};
    for (int round = 0; round < 6; round++)
      for (const auto &mn : lengths) {
        Rapsel_profile *p0 = random_profile(mn[0], 0), *p1 = random_profile(mn[1], 1);
        std::vector<int> diagonals;
        const int found = rng() % 6;
        for (int f = 0; f < found; f++) {  // some fall outside the matrix
          diagonals.push_back((int)(rng() % (mn[0] + 2)));
          diagonals.push_back((int)(rng() % (mn[1] + 2)));
          diagonals.push_back(10);
        }
        if (round % 2 == 0) add_diagonal_band(&diagonals, mn[0], mn[1]);
        const std::string s0 = profile2consensus(p0, param), s1 = profile2consensus(p1, param);
        FILE *e1 = tmpfile(), *f1 = tmpfile(), *e2 = tmpfile(), *f2 = tmpfile();
        const auto cells = diagonals2int_gap_test(diagonals, s0, s1, p0, p1, param);
        const int plain = list2linked_pair_wise_rapsel(p0, p1, param, cells, work, e1, f1, 7);
        const int compact = sparse_align(p0, p1, param, diagonals, e2, f2, 7);
        EXPECT_EQ(compact, plain);
        EXPECT_EQ(file_text(e2), file_text(e1)) << mn[0] << " x " << mn[1] << " round " << round;
        EXPECT_EQ(file_text(f2), file_text(f1));
        for (FILE *fp : {e1, f1, e2, f2}) fclose(fp);
        free_rapsel_profile(p0);
        free_rapsel_profile(p1);
      }
    free_sparse(work);
  }
}

// Cells score the mean substitution score of the residue pairs of their
// two columns, not of the columns' most frequent letters.
TEST(RapselSparse, CellsScoreTheColumnsResiduePairs) {
  Params aa(0);
  Rapsel_profile *p0 = leaf("AW", 0, &aa.p), *p1 = leaf("AW", 1, &aa.p);
  // column 0 of profile 0: one A and one C (a profile of two rows)
  p0->counts[aa.p.char2index['C']][0] = 1;
  p0->member_count = 2;
  const auto cells = diagonals2int_gap_test({0, 0, 10}, "AW", "AW", p0, p1, &aa.p);
  const Rapsel_cell *cell = nullptr;
  for (const Rapsel_cell &c : cells)
    if (c.i == 1 && c.j == 1) cell = &c;
  ASSERT_NE(cell, nullptr);
  // blosum62: A-A 4, C-A 0
  EXPECT_EQ(cell->score, 2);
  free_rapsel_profile(p0);
  free_rapsel_profile(p1);
}

// Splits at the median of the most varying feature, then moves records to
// the nearer half: four records of one kind and two of another are not cut
// three and three.
TEST(RapselOligoTree, HalvesFollowTheGroups) {
  int split = 0;
  std::vector<Cluster_info> six(6);
  const std::vector<std::vector<double>> features = {{1, 0, 0}, {0.9, 0.1, 0}, {0.95, 0, 0.05},
                                                     {0.85, 0.1, 0.05}, {0, 1, 0}, {0, 0.9, 0.1}};
  for (int s = 0; s < 6; s++) {
    six[s].seq_number = s;
    six[s].split_dim = &split;
    six[s].features = features[(size_t)s];
  }
  FILE *fp = tmpfile();
  int node = 6;
  const int root = cluster_recursive(0, 5, six, &split, fp, &node);
  // the leaves below each child of the root
  std::map<int, std::pair<int, int>> children;
  std::istringstream lines(file_text(fp));
  for (int a, b, p; lines >> a >> b >> p;) children[p] = {a, b};
  fclose(fp);
  std::function<std::set<int>(int)> leaves = [&](int n) {
    if (!children.count(n)) return std::set<int>{n};
    std::set<int> l = leaves(children[n].first), r = leaves(children[n].second);
    l.insert(r.begin(), r.end());
    return l;
  };
  const std::set<int> first = leaves(children[root].first), second = leaves(children[root].second);
  const std::set<int> big = {0, 1, 2, 3}, small = {4, 5};
  EXPECT_TRUE((first == big && second == small) || (first == small && second == big));
}

TEST(RapselOligoTree, SplitsAndCodes) {
  Params dna(1);
  EXPECT_EQ(recode_sequence("ACGT", 2, dna.p.char2index, 4), (std::vector<int>{1, 6, 11}));
  const std::vector<double> f = get_features({1, 6}, 1, 16);
  double norm = 0;
  for (double x : f) norm += x * x;
  EXPECT_NEAR(norm, 1.0, 1e-12);
  EXPECT_EQ(get_features({}, 5, 16), std::vector<double>(16 * 16 * 6, 0.0));
  FILE *fp = tmpfile();
  int split = 0, node = 2;
  std::vector<Cluster_info> two(2);
  for (int s = 0; s < 2; s++) {
    two[s].seq_number = s;
    two[s].split_dim = &split;
    two[s].features = {s == 0 ? 1.0 : 0.5};
  }
  EXPECT_EQ(cluster_recursive(0, 1, two, &split, fp, &node), 2);
  EXPECT_EQ(file_text(fp), "1 0 2\n");
  fclose(fp);
}

std::string temp_text(const std::string &text);

// The tree lines PartTree writes for a FASTA text.
std::string part_tree(const std::string &fasta, int ktup, int subset) {
  const std::string in = temp_text(fasta), out = temp_text("");
  make_partTree(in.c_str(), out.c_str(), ktup, subset, 1, 0);
  FILE *fp = fopen(out.c_str(), "r");
  const std::string text = file_text(fp);
  fclose(fp);
  remove(in.c_str());
  remove(out.c_str());
  return text;
}

TEST(RapselPartTree, SmallSetsAndSplits) {
  EXPECT_EQ(part_tree(">a\nACGTACGTAC\n>b\nACGTTCGTAC\n", 3, 150), "0 1 2\n");
  // three identical sequences with two seeds: the dropped second seed is
  // retained again; the third joins the first seed's cluster
  EXPECT_EQ(part_tree(">a\nACGTACGTAC\n>b\nACGTACGTAC\n>c\nACGTACGTAC\n", 3, 2), "2 0 4\n4 1 3\n");
  // tuple tables: the tuple at the first character is not counted
  EXPECT_EQ(euclidean_dist({{1, 2}, {5, 1}}, {{1, 1}, {7, 3}}), 1u + 1u + 9u);
  std::vector<Upgma_node> nodes;
  const int root = upgma_tree({{0, 2, 9}, {2, 0, 9}, {9, 9, 0}}, &nodes);
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ(nodes[0].first, -1);
  EXPECT_EQ(nodes[0].second, -2);
  EXPECT_EQ(nodes[root].first, 0);
  EXPECT_EQ(nodes[root].second, -3);
}

std::string temp_text(const std::string &text) {
  char name[] = "/tmp/zv_rapsel_unit.XXXXXX";
  const int fd = mkstemp(name);
  FILE *fp = fdopen(fd, "w");
  fputs(text.c_str(), fp);
  fclose(fp);
  return name;
}

TEST(RapselScores, SumOfPairs) {
  Params dna(1), aa(0);
  struct Case {
    std::string aln;
    double expected;
  };
  const int a = dna.p.matrix[0][0];
  const Case cases[] = {
      // identical rows: the diagonal entries of their letters, over 2
      {">x\nACGT\n>y\nACGT\n", 4.0 * a / 2},
      // shared gap columns add nothing and open nothing
      {">x\nAC--GT\n>y\nAC--GT\n", 4.0 * a / 2},
      // two overlapping runs: two openings and two gap columns
      {">x\nAC--GT\n>y\nA--CGT\n", (3.0 * a + 2 * -1.0 + 2 * -10.0) / 2},
  };
  for (const Case &c : cases) {
    const std::string file = temp_text(c.aln);
    EXPECT_DOUBLE_EQ(calculate_sum_of_pairs_score_affine(file.c_str(), dna.p.matrix, -10, -1), c.expected) << c.aln;
    remove(file.c_str());
  }
}

}  // namespace
