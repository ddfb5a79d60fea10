#include "alnutil/seq_sets.h"

#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <string>
#include <vector>

#include "alnutil/msa_services.h"
#include "alnutil/templates.h"
#include "records/alignment.h"
#include "base/arrays.h"
#include "base/memory.h"
#include "records/sequence.h"
#include "records/small_records.h"
#include "records/tests/test_util.h"

using namespace zvt;

namespace {

std::vector<std::string> seqs_of(Sequence *S) {
  std::vector<std::string> v;
  for (int i = 0; i < S->nseq; i++) v.push_back(std::string(S->name[i]) + ":" + S->seq[i]);
  return v;
}

}  // namespace

TEST(SeqSets, FromStrings) {
  char a[] = "AC-D", b[] = "K.LMN", na[] = "a", nb[] = "b";
  char *seqs[] = {a, b}, *names[] = {na, nb};
  Sequence *S = fill_sequence_struc(2, seqs, names, nullptr);
  EXPECT_EQ(seqs_of(S), (std::vector<std::string>{"a:ACD", "b:KLMN"}));
  EXPECT_EQ(S->len[1], 4);
  EXPECT_EQ(S->genomic_info, nullptr);
  free_sequence(S, -1);
  EXPECT_EQ(fill_sequence_struc(0, seqs, names, nullptr), nullptr);
  Genomic_info info[1] = {};
  char seg[] = "chr1";
  info[0].seg_name = seg;
  info[0].start = 5;
  S = fill_sequence_struc(1, seqs, names, info);
  EXPECT_STREQ(S->genomic_info[0].seg_name, "chr1");
  EXPECT_NE(S->genomic_info[0].seg_name, seg);
  EXPECT_EQ(S->genomic_info[0].start, 5);
  vfree(S->genomic_info[0].seg_name);  // free_sequence leaves the genomic records
  vfree(S->genomic_info);
  free_sequence(S, -1);
}

TEST(SeqSets, MergeKeepsOneCopyAndReconcilesNamesakes) {
  Sequence *to = make_seq({{"a", "ACDEFG"}, {"b", "KLMN"}});
  Sequence *from = make_seq({{"b", "klmn"}, {"c", "WWW"}, {"a", "ACDEF"}});
  to = merge_seq(from, to);
  // b differs only in case, a is a prefix of its namesake: both unchanged.
  EXPECT_EQ(seqs_of(to), (std::vector<std::string>{"a:ACDEFG", "b:KLMN", "c:WWW"}));
  Sequence *longer = make_seq({{"b", "QKLMNR"}});
  testing::internal::CaptureStderr();
  to = add_sequence(longer, to, 0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_STREQ(to->seq[1], "QKLMNR");  // QKLMNR holds KLMN
  EXPECT_EQ(to->len[1], 6);
  EXPECT_NE(err.find("DISCREPANCY:b"), std::string::npos);
  free_sequence(longer, -1);
  free_sequence(from, -1);
  free_sequence(to, -1);
}

TEST(SeqSets, MembersOfProfilesAreNotAddedTwice) {
  Sequence *to = make_seq({{"prf", "ACD"}});
  X_template *X = fill_X_template("prf", "p.aln", "_R_");
  X->R = make_aln({{"m1", "ACD"}, {"m2", "ACE"}});
  set_seq_template(to, 0, X);
  Sequence *from = make_seq({{"m2", "ACE"}, {"x", "KKK"}});
  to = merge_seq(from, to);
  EXPECT_EQ(to->nseq, 2);
  int **index = index_seq_name(from, to);
  EXPECT_EQ(ints(index[0], 2), (std::vector<int>{0, 1}));  // m2: row 1 of prf's profile
  EXPECT_EQ(ints(index[1], 2), (std::vector<int>{1, -1}));
  int **res = index_seq_res(from, to, index);
  EXPECT_EQ(ints(res[0], 3), (std::vector<int>{0, 1, 2}));
  free_int(res, -1);
  free_int(index, -1);
  free_seq_templates(to);
  free_sequence(from, -1);
  free_sequence(to, -1);
}

TEST(SeqSetsDeathTest, UnreconcilableOrDuplicatedNames) {
  Sequence *to = make_seq({{"a", "ACDEF"}});
  Sequence *from = make_seq({{"a", "ACWEF"}});
  EXPECT_EXIT(add_sequence(from, to, 0), testing::ExitedWithCode(1), "IMPOSSIBLE TO RECONCILIATE");
  Sequence *dup = make_seq({{"x", "A"}, {"x", "C"}});
  EXPECT_EXIT(merge_seq(dup, to), testing::ExitedWithCode(1), "x is duplicated in file");
  free_sequence(dup, -1);
  free_sequence(from, -1);
  free_sequence(to, -1);
}

namespace {

// namesake_union as a string; "-" when the namesakes differ.
std::string union_of(const std::string &a, const std::string &b) {
  char *u = namesake_union(a.c_str(), b.c_str());
  std::string r = u ? u : "-";
  vfree(u);
  return r;
}

// A protein of n residues drawn from seed.
std::string protein(size_t n, unsigned seed, const std::string &aa = "ACDEFGHIKLMNPQRSTVWY") {
  std::mt19937 rng(seed);
  std::string s;
  for (size_t i = 0; i < n; i++) s += aa[rng() % aa.size()];
  return s;
}

}  // namespace

// Namesakes found one by string search: a (added) and b (held so far).
TEST(SeqSets, NamesakeUnionBySearch) {
  const std::string big = protein(100000, 3);
  std::string big_changed = big;
  big_changed[50000] = big[50000] == 'W' ? 'Y' : 'W';
  // pieces whose unshared parts pair often by chance
  const std::string dna = protein(1700, 5, "acgt"), chain = protein(1900, 7);
  struct Case {
    const char *what;
    std::string a, b, expected;
  } cases[] = {
      {"equal but for case", "MKVLAW", "mkvlaw", "mkvlaw"},
      {"a prefix of b", "MKV", "MKVLAW", "MKVLAW"},
      {"b a prefix of a", "MKVLAW", "MKV", "MKVLAW"},
      {"a suffix of b", "LAW", "MKVLAW", "MKVLAW"},
      {"b inside a", "GGGMKVLAWPP", "MKVLAW", "GGGMKVLAWPP"},
      {"a inside b", "VLA", "GGMKVLAWPP", "GGMKVLAWPP"},
      {"residues missing inside a", "MKAW", "MKVLAW", "MKVLAW"},
      {"residues missing inside b", "MKVLAW", "MKAW", "MKVLAW"},
      {"a's end on b's start", "MKVLAWDE", "AWDEGHIK", "MKVLAWDEGHIK"},
      {"b's end on a's start", "AWDEGHIK", "MKVLAWDE", "MKVLAWDEGHIK"},
      {"each residue keeps its case, b's in the overlap", "mkvlawde", "AWDEghik", "mkvlAWDEghik"},
      {"b's case where b is a piece of a", "gggMKVLAWpp", "mkvlaw", "gggmkvlawpp"},
      {"gaps left out", "AW-DE.GHIK", "MK-VLAWDE", "MKVLAWDEGHIK"},
      {"gaps only", "MK-VLAW", "mkvlaw", "mkvlaw"},
      {"the longest end overlap", "ABABAB", "BABABC", "ABABABC"},
      {"one substitution", "MKDLQAKIRELW", "MKDLEAKIRELW", "-"},
      {"one substitution, ends that overlap by chance", "WKDLQAKIRELM", "MKDLEAKIRELW", "-"},
      {"one insertion, ends that overlap by chance", "WKDLEAGKIRELM", "MKDLEAKIRELW", "-"},
      {"no overlap", "MKVLAW", "DEGHIK", "-"},
      {"100,000 residues, a prefix", big.substr(0, 60000), big, big},
      {"100,000 residues, one substitution", big_changed, big, "-"},
      {"DNA pieces whose ends overlap by 300", dna.substr(0, 1000), dna.substr(700), dna},
      {"protein pieces whose ends overlap by 100", chain.substr(900), chain.substr(0, 1000), chain},
  };
  for (const Case &c : cases) EXPECT_EQ(union_of(c.a, c.b), c.expected) << c.what;
}

namespace {

std::string lower(std::string s) {
  for (char &c : s) c = (char)tolower((unsigned char)c);
  return s;
}

// The longest end of a that starts b (case ignored).
size_t end_on_start(const std::string &a, const std::string &b) {
  size_t best = 0;
  for (size_t k = 1; k <= std::min(a.size(), b.size()); k++)
    if (lower(a.substr(a.size() - k)) == lower(b.substr(0, k))) best = k;
  return best;
}

// The namesakes made one through an alignment of the two, as they were
// before: the consensus of an identity alignment with free gaps, taken when
// it is one of the two or holds both, each given back its case; "-" when
// refused.
std::string through_alignment(const std::string &a, const std::string &b) {
  char *cons = build_consensus(a.c_str(), b.c_str(), "cfasta_pair_wise");
  if (!cons) return "-";
  std::string kept = cons;
  vfree(cons);
  const std::string c = lower(kept);
  const size_t at_a = c.find(lower(a)), at_b = c.find(lower(b));
  if (c != lower(a) && c != lower(b) && (at_a == std::string::npos || at_b == std::string::npos)) return "-";
  if (at_a != std::string::npos) kept.replace(at_a, a.size(), a);
  if (at_b != std::string::npos) kept.replace(at_b, b.size(), b);
  return kept;
}

}  // namespace

// Every pair that the alignment made one is made the same by the search,
// on random namesakes (pieces of one sequence, residues dropped or changed,
// ends joined, case changed): except two pieces with no residue in common,
// that the alignment put end to end and the search refuses, and pieces that
// overlap as much both ways, where the alignment's choice was a tie.
TEST(SeqSets, NamesakeUnionKeepsWhatTheAlignmentKept) {
  std::mt19937 rng(17);
  int same = 0;
  for (int t = 0; t < 2500; t++) {
    const std::string alphabet = t % 3 == 0 ? "ab" : t % 3 == 1 ? "acgt" : "ACDEFGHIKLMNPQRSTVWY";
    auto draw = [&](size_t n) {
      std::string s;
      for (size_t i = 0; i < n; i++) s += alphabet[rng() % alphabet.size()];
      return s;
    };
    const std::string s = draw(1 + rng() % 14);
    std::string a = s, b;
    switch (rng() % 4) {
      case 0: {  // two pieces
        const size_t i = rng() % s.size(), k = rng() % s.size();
        a = s.substr(i, 1 + rng() % (s.size() - i));
        b = s.substr(k, 1 + rng() % (s.size() - k));
        break;
      }
      case 1:  // residues dropped
        for (char c : s)
          if (rng() % 4) b += c;
        break;
      case 2:  // a residue changed, one added
        b = s;
        b[rng() % b.size()] = alphabet[rng() % alphabet.size()];
        if (rng() % 2) b.insert(rng() % b.size(), 1, alphabet[rng() % alphabet.size()]);
        break;
      default: {  // ends joined, with more residues around them
        const size_t cut = rng() % s.size();
        a = draw(rng() % 4) + s.substr(0, (s.size() + cut) / 2);
        b = s.substr(cut / 2) + draw(rng() % 4);
      }
    }
    for (char &c : rng() % 2 ? a : b)
      if (rng() % 2) c = (char)(rng() % 2 ? tolower((unsigned char)c) : toupper((unsigned char)c));
    if (b.empty() || lower(a) == lower(b)) continue;
    const std::string before = through_alignment(a, b);
    if (before == "-" || before.size() == a.size() + b.size()) continue;
    const size_t ab = end_on_start(a, b), ba = end_on_start(b, a);
    const bool tie = ab && ab == ba && lower(a).find(lower(b)) == std::string::npos &&
                     lower(b).find(lower(a)) == std::string::npos;
    if (tie) continue;
    EXPECT_EQ(union_of(a, b), before) << a << " " << b;
    same++;
  }
  EXPECT_GT(same, 600) << same;  // the comparison is not left empty
}

// Reconciled the way the gathering of inputs calls it: sequence k of the set
// and its namesake in the next input.
TEST(SeqSetsDeathTest, ReconcileNamesakeKeepsTheUnionOrRefuses) {
  Sequence *to = make_seq({{"x", "MKDLEAKIRELW"}, {"y", "GGG"}});
  set_text_row(to->file, 0, "a1.fa");
  Sequence *from = make_seq({{"x", "mkdleak"}, {"x", "AKIRELWDDE"}, {"x", "MKDLQQKIRELW"}});
  for (int i = 0; i < 3; i++) set_text_row(from->file, i, "a2.fa");
  testing::internal::CaptureStderr();
  to = reconcile_namesake(to, 0, from, 0);  // a prefix: nothing said
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_STREQ(to->seq[0], "MKDLEAKIRELW");
  testing::internal::CaptureStderr();
  to = reconcile_namesake(to, 0, from, 1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_STREQ(to->seq[0], "MKDLEAKIRELWDDE");
  EXPECT_EQ(to->len[0], 15);
  EXPECT_EQ(to->max_len, 15);
  EXPECT_EQ(err.find("AKIRELWDDE"), std::string::npos) << err;  // rows are not printed
  EXPECT_NE(err.find("DISCREPANCY:x in [a2.fa] and  [a1.fa]"), std::string::npos) << err;
  EXPECT_EXIT(reconcile_namesake(to, 0, from, 2), testing::ExitedWithCode(1),
              "x in \\[a2.fa\\]:\nMKDLQQKIRELW \\(residues 1-12 of 12\\)\n"
              "x in \\[a1.fa\\]:\nMKDLEAKIRELWDDE \\(residues 1-15 of 15\\)\n"
              "the rows differ first at residue 5: Q in \\[a2.fa\\], E in \\[a1.fa\\]\n\n"
              "--ERROR: IMPOSSIBLE TO RECONCILIATE SOME SEQUENCES\\[FATAL:");
  free_sequence(from, -1);
  free_sequence(to, -1);
}
