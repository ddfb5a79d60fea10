// The vote: normalisation, ancestry, common ancestors and the details lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "ensemble.h"
#include "test_util.h"
#include "vote.h"

namespace quorix {
namespace {

// Checks how the taxon of a read is decided: fixed rows with expected details lines and messages,
// small tables for ancestor chains, lca and resolve_tree, and two pseudo-random runs that compare
// one way of deciding with another. The first run holds resolve_tree against a plain reference,
// and the second holds vote_read against resolve_tree or, for two reports, against lca, so it
// leans on the first. The tests share two taxonomies from the test data, "good" and "broken", each
// loaded on first use and kept for the rest of the process.
const Taxonomy &taxonomy(const std::string &name) {
  static std::map<std::string, std::unique_ptr<Taxonomy>> cache;
  // Indexing the map inserts a null pointer for a new name, so null here means not loaded yet.
  // Entries are never erased and the map holds pointers, so the returned references stay valid as
  // more names are added.
  auto &tax = cache[name];
  if (!tax) {
    tax = std::make_unique<Taxonomy>();
    const std::string dir = test::data_dir() + "/taxonomy/" + name;
    load_taxonomy(dir + "/nodes_quorix.dmp", dir + "/names_quorix.dmp", *tax);
  }
  return *tax;
}

// One read and what the vote must say about it. The name becomes the suffix of the gtest name, so
// it has to be unique and made of letters, digits and underscores.
struct VoteCase {
  const char *name;
  const char *folder;
  std::vector<uint32_t> taxa;  // one per tool
  // With 0 the more-than-half rule alone decides; a larger value can only raise the bar or drop
  // the result.
  uint32_t minNumAgreed;
  int32_t penalty;
  std::string details;   // the read is called "x"
  std::string messages;  // normalisation lines
};

// gtest prints the parameter of a failing case through this operator; without it the message would
// show the raw bytes of the struct.
std::ostream &operator<<(std::ostream &os, const VoteCase &c) { return os << c.name; }

// The instantiated cases run in the suite Reads/Vote, so the plain TEST(Vote, ...) further down
// shares the name but not this fixture.
class Vote : public ::testing::TestWithParam<VoteCase> {};

// Runs one read through normalisation, vote and formatting. The order matters: the vote must see
// normalised ids, as in "strain", where 83333 has become 562 by the time the line is printed.
TEST_P(Vote, DetailsLine) {
  const VoteCase &c = GetParam();
  const Taxonomy &tax = taxonomy(c.folder);
  // The parameter is const while the annotation needs writable ids, so the case works on its own
  // copy. The annotation points into this vector, which must therefore outlive the read and not be
  // resized.
  std::vector<uint32_t> taxa = c.taxa;
  std::vector<readsInfo> reads(1);
  reads[0].seqID = "x";
  reads[0].annotation = TaxonList{taxa.data(), uint32_t(taxa.size())};
  reads[0].numToolsUsed = uint32_t(taxa.size());
  VoteParams params;
  params.penalty = c.penalty;
  params.minNumAgreed = c.minNumAgreed;
  params.numTools = uint32_t(taxa.size());
  std::string messages;
  correctTaxa(tax, reads.data(), reads.size(),
              [&](size_t line, uint32_t id) { append_unknown_message(line, id, messages); });
  VoteScratch scratch;
  vote_read(tax, params, reads[0], scratch);
  std::string line;
  append_details_line(reads[0], line);
  EXPECT_EQ(line, c.details);
  EXPECT_EQ(messages, c.messages);
}

// The fields of a line are read name, tools used, tools reporting, tools agreeing, score, an empty
// field, one id per tool, and the result. With three or more reports and fewer agreeing, the score
// is (agreed - 1/penalty) / tools: "two_of_three" gives (2 - 1/2) / 3 = 0.5, and penalty 3 gives
// (2 - 1/3) / 3 = 0.555556. The fraction is taken off once however many tools disagree:
// "four_tools_a4" gives (0 - 1/2) / 4 = -0.125. A read without any report counts all tools as
// agreeing on 0 and scores 1.
INSTANTIATE_TEST_SUITE_P(
    Reads, Vote,
    ::testing::Values(
        VoteCase{"none", "good", {0, 0, 0}, 0, 2, "x\t3\t0\t3\t1\t\t0\t0\t0\t0\n", ""},
        VoteCase{"one", "good", {562, 0, 0}, 0, 2, "x\t3\t1\t1\t0.333333\t\t562\t0\t0\t562\n", ""},
        VoteCase{"one_a2", "good", {562, 0, 0}, 2, 2, "x\t3\t1\t0\t0\t\t562\t0\t0\t0\n", ""},
        VoteCase{"two_one_genus", "good", {562, 564, 0}, 0, 2,
                 "x\t3\t2\t2\t0.666667\t\t562\t564\t0\t561\n", ""},
        VoteCase{"two_same", "good", {562, 0, 562}, 0, 2,
                 "x\t3\t2\t2\t0.666667\t\t562\t0\t562\t562\n", ""},
        VoteCase{"two_a3", "good", {562, 564, 0}, 3, 2, "x\t3\t2\t0\t0\t\t562\t564\t0\t0\n", ""},
        VoteCase{"two_a2", "good", {562, 564, 0}, 2, 2,
                 "x\t3\t2\t2\t0.666667\t\t562\t564\t0\t561\n", ""},
        VoteCase{"three_same", "good", {562, 562, 562}, 0, 2,
                 "x\t3\t3\t3\t1\t\t562\t562\t562\t562\n", ""},
        VoteCase{"two_of_three", "good", {562, 562, 622}, 0, 2,
                 "x\t3\t3\t2\t0.5\t\t562\t562\t622\t562\n", ""},
        VoteCase{"two_of_three_k3", "good", {562, 562, 622}, 0, 3,
                 "x\t3\t3\t2\t0.555556\t\t562\t562\t622\t562\n", ""},
        VoteCase{"two_of_three_k1", "good", {562, 562, 622}, 0, 1,
                 "x\t3\t3\t2\t0.333333\t\t562\t562\t622\t562\n", ""},
        VoteCase{"two_of_three_a3", "good", {562, 562, 622}, 3, 2,
                 "x\t3\t3\t3\t1\t\t562\t562\t622\t543\n", ""},
        VoteCase{"three_genera", "good", {562, 622, 28901}, 0, 2,
                 "x\t3\t3\t3\t1\t\t562\t622\t28901\t543\n", ""},
        VoteCase{"genus_and_species", "good", {561, 562, 562}, 0, 2,
                 "x\t3\t3\t2\t0.5\t\t561\t562\t562\t562\n", ""},
        VoteCase{"four_tools_a4", "good", {562, 564, 622, 0}, 4, 2,
                 "x\t4\t3\t0\t-0.125\t\t562\t564\t622\t0\t0\n", ""},
        VoteCase{"four_tools_three_agree", "good", {562, 562, 562, 564}, 0, 2,
                 "x\t4\t4\t3\t0.625\t\t562\t562\t562\t564\t562\n", ""},
        VoteCase{"four_tools_split", "good", {562, 562, 564, 564}, 0, 2,
                 "x\t4\t4\t4\t1\t\t562\t562\t564\t564\t561\n", ""},
        VoteCase{"five_tools", "good", {562, 564, 622, 28901, 9606}, 0, 2,
                 "x\t5\t5\t4\t0.7\t\t562\t564\t622\t28901\t9606\t543\n", ""},
        VoteCase{"two_tools", "good", {562, 564}, 0, 2, "x\t2\t2\t2\t1\t\t562\t564\t561\n", ""},
        VoteCase{"strain", "good", {83333, 562, 0}, 0, 2,
                 "x\t3\t2\t2\t0.666667\t\t562\t562\t0\t562\n", ""},
        VoteCase{"substrain", "good", {511145, 0, 0}, 0, 2,
                 "x\t3\t1\t1\t0.333333\t\t562\t0\t0\t562\n", ""},
        VoteCase{"species_group", "good", {550, 354276, 0}, 0, 2,
                 "x\t3\t2\t2\t0.666667\t\t550\t547\t0\t547\n", ""},
        VoteCase{"clade_and_superfamily", "good", {33154, 314295, 0}, 0, 2,
                 "x\t3\t2\t2\t0.666667\t\t2759\t9443\t0\t2759\n", ""},
        VoteCase{"unknown_id", "good", {999999, 562, 564}, 0, 2,
                 "x\t3\t2\t2\t0.666667\t\t0\t562\t564\t561\n",
                 "The taxonomy on line= 0  which is= 999999 is not availbe \n"},
        VoteCase{"meet_at_root", "good", {562, 9606, 0}, 0, 2,
                 "x\t3\t2\t2\t0.666667\t\t562\t9606\t0\t1\n", ""},
        VoteCase{"two_kingdoms", "good", {562, 9606, 622}, 0, 2,
                 "x\t3\t3\t2\t0.5\t\t562\t9606\t622\t543\n", ""},
        VoteCase{"root_id", "good", {1, 0, 0}, 0, 2, "x\t3\t1\t1\t0.333333\t\t1\t0\t0\t1\n", ""},
        // walks that end at an orphan or run in a cycle
        VoteCase{"cyclic_genus", "broken", {888003, 562, 0}, 0, 2,
                 "x\t3\t1\t1\t0.333333\t\t0\t562\t0\t562\n", ""},
        VoteCase{"orphan_genus", "broken", {999002, 999002, 562}, 0, 2,
                 "x\t3\t3\t2\t0.5\t\t999002\t999002\t562\t999002\n", ""},
        VoteCase{"all_dead_ends", "broken", {777001, 666001, 555001}, 0, 2,
                 "x\t3\t0\t3\t1\t\t0\t0\t0\t0\n", ""},
        VoteCase{"odd_rank_words", "broken", {444003, 562, 444006}, 0, 2,
                 "x\t3\t3\t2\t0.5\t\t562\t562\t444006\t562\n", ""},
        VoteCase{"no_rank_word", "broken", {444005, 0, 0}, 0, 2, "x\t3\t0\t3\t1\t\t0\t0\t0\t0\n",
                 "The taxonomy on line= 0  which is= 444005 is not availbe \n"},
        VoteCase{"no_candidate", "broken", {999002, 777003, 562}, 0, 2,
                 "x\t3\t3\t0\t-0.166667\t\t999002\t777003\t562\t0\n", ""},
        VoteCase{"two_cyclic", "broken", {888001, 888002, 777003}, 0, 2,
                 "x\t3\t1\t1\t0.333333\t\t0\t0\t777003\t777003\n", ""}),
    [](const ::testing::TestParamInfo<VoteCase> &info) { return std::string(info.param.name); });

// A chain starts with the id itself and runs up to the root, 1. An orphan's chain just stops at
// its last known ancestor, so code using chains can't assume that they end in 1.
TEST(Ancestry, Chains) {
  const Taxonomy &good = taxonomy("good");
  EXPECT_EQ(get_ancestry(good, 562), (std::vector<uint32_t>{562, 561, 543, 91347, 1236, 1224, 2, 1}));
  EXPECT_EQ(get_ancestry(good, 9606),
            (std::vector<uint32_t>{9606, 9605, 9604, 9443, 40674, 7711, 33208, 2759, 1}));
  EXPECT_EQ(get_ancestry(good, 0), std::vector<uint32_t>{});
  EXPECT_EQ(get_ancestry(good, 1), std::vector<uint32_t>{1});
  const Taxonomy &broken = taxonomy("broken");
  EXPECT_EQ(get_ancestry(broken, 999002), (std::vector<uint32_t>{999002, 999001}));
  EXPECT_EQ(get_ancestry(broken, 888001), std::vector<uint32_t>{});  // cycle: no taxon
}

// Zero is neutral: lca(0, 562) is 562, not 0 or the root. The result must not depend on argument
// order, hence the rows given both ways round.
TEST(Ancestry, CommonAncestor) {
  struct Row {
    const char *folder;
    uint32_t a, b, expected;
  };
  for (const Row &r : {Row{"good", 562, 564, 561}, Row{"good", 562, 9606, 1},
                       Row{"good", 0, 562, 562}, Row{"good", 562, 0, 562}, Row{"good", 0, 0, 0},
                       Row{"good", 562, 562, 562}, Row{"good", 561, 562, 561},
                       Row{"good", 562, 561, 561}, Row{"good", 1, 562, 1},
                       Row{"good", 550, 547, 547}, Row{"good", 562, 623, 543},
                       // chains that never meet give the root
                       Row{"broken", 999002, 562, 1}, Row{"broken", 777003, 999002, 1},
                       // a cyclic chain counts as no taxon
                       Row{"broken", 888001, 562, 562}, Row{"broken", 562, 888001, 562},
                       Row{"broken", 888001, 888002, 0}})
    EXPECT_EQ(lca(taxonomy(r.folder), r.a, r.b), r.expected)
        << r.folder << " lca(" << r.a << ", " << r.b << ")";
}

// Three reports give a threshold of floor(3 * 0.5) = 1, and an id needs a count above it to be a
// candidate. Candidates are ranked by the summed counts along their chains: in "deepest candidate"
// 562 weighs 2 + 2 + 3 + 3 = 10 against 8 for 561 and 6 for 543.
TEST(Ancestry, ResolveTree) {
  const Taxonomy &good = taxonomy("good");
  struct Row {
    const char *what;
    // Pairs of id and count, in ascending order of id like the counts built in the later tests.
    AncestorCounts counts;
    uint32_t reported, minNumAgreed, expected;
  };
  const Row rows[] = {
      {"empty", {}, 3, 0, 0},
      {"nothing above half", {{561, 1}, {562, 1}}, 3, 0, 0},
      {"deepest candidate", {{1, 3}, {543, 3}, {561, 2}, {562, 2}, {564, 1}}, 3, 0, 562},
      // equal path weights: their common ancestor
      {"tie", {{562, 2}, {564, 2}}, 3, 0, 561},
      {"three-way tie", {{562, 2}, {564, 2}, {622, 2}}, 3, 0, 543},
      {"minimum raises the bar", {{1, 3}, {543, 3}, {561, 2}, {562, 2}}, 3, 3, 543},
      {"minimum above the count", {{1, 3}, {562, 3}}, 3, 4, 0},
  };
  for (const Row &r : rows)
    EXPECT_EQ(resolve_tree(good, r.counts, r.reported, r.minNumAgreed), r.expected) << r.what;
}

// The decision as written out plainly: each candidate's chain walked afresh.
uint32_t resolve_tree_reference(const Taxonomy &tax, const AncestorCounts &counts, uint32_t r,
                                uint32_t m) {
  // Candidates must exceed the threshold, so 4 reports need a count of 3. A minimum m above the
  // threshold turns it into m - 1, which lets a count of exactly m pass; m is at least 1 there, so
  // the subtraction can't wrap.
  uint32_t threshold = uint32_t(std::floor(r * 0.5));
  if (threshold < m) threshold = m - 1;
  uint64_t best = 0;
  uint32_t result = 0;
  std::vector<uint32_t> ties;
  for (const auto &[c, n] : counts) {
    if (n <= threshold) continue;
    std::vector<uint32_t> chain;
    // An id on a cycle has no chain and can't win, however high its count.
    if (!get_ancestry(tax, c, chain)) continue;
    // The weight includes the candidate's own count, which is at least 1. A candidate thus
    // outweighs its own ancestors, and ties arise only between different branches.
    uint64_t w = 0;
    for (uint32_t x : chain)
      for (const auto &[id, k] : counts)
        if (id == x) w += k;
    // The first candidate always gets in here, since its weight is above 0, so result is set
    // before a tie can refer to it.
    if (w > best) {
      ties.clear();
      result = c;
      best = w;
    } else if (w == best) {
      // The first tie also enters the standing best, which was not in the list yet. A heavier
      // candidate found later empties the list again.
      if (ties.empty()) ties.push_back(result);
      ties.push_back(c);
    }
  }
  if (ties.empty()) return result;
  // Folds the tied ids pairwise: 562 and 564 give 561, then 561 and 622 give 543.
  uint32_t so_far = ties[0];
  for (size_t i = 1; i < ties.size(); ++i) so_far = lca(tax, so_far, ties[i]);
  return so_far;
}

// Compares resolve_tree with the reference over 4000 rounds. Odd rounds use the broken taxonomy,
// and the first two of every four build counts from chains, so both kinds of counts meet both
// taxonomies.
TEST(Ancestry, ResolveTreeMatchesReference) {
  const uint32_t good_ids[] = {1, 2, 543, 547, 550, 561, 562, 564, 590, 620, 622, 623, 1224, 1236,
                               2759, 9443, 9604, 9605, 9606, 28901, 33208, 40674, 91347, 7711};
  const uint32_t broken_ids[] = {1, 2, 562, 561, 543, 999001, 999002, 888001, 888002, 888003,
                                 777003, 444002, 444006};
  // The fixed seed makes every run draw the same sequence, so the round number in a failure is
  // enough to reproduce it.
  uint64_t state = 12345;
  auto next = [&] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    // The low bits of such a generator repeat after short periods, so the upper 31 are used.
    return uint32_t(state >> 33);
  };
  // One scratch serves all rounds and both taxonomies, so state leaking from one call into the
  // next would show as a mismatch.
  VoteScratch scratch;
  for (int round = 0; round < 4000; ++round) {
    const bool broken = round % 2;
    const Taxonomy &tax = taxonomy(broken ? "broken" : "good");
    const uint32_t *ids = broken ? broken_ids : good_ids;
    const size_t nids = broken ? std::size(broken_ids) : std::size(good_ids);
    AncestorCounts counts;
    const uint32_t tools = 1 + next() % 6;
    if (round % 4 < 2) {
      // counts as the vote builds them: from the chains of the reported ids
      std::vector<uint32_t> all;
      for (uint32_t t = 0; t < tools; ++t) get_ancestry(tax, ids[next() % nids], all);
      // Sorting brings equal ids together, so comparing with the last entry is enough to count
      // them.
      std::sort(all.begin(), all.end());
      for (uint32_t id : all) {
        if (!counts.empty() && counts.back().first == id)
          ++counts.back().second;
        else
          counts.emplace_back(id, 1);
      }
    } else {
      // any counts at all, ties included
      std::vector<uint32_t> pick(ids, ids + nids);
      // Shuffling and then cutting gives one to five distinct ids; drawing them singly could
      // repeat an id, which counts must not contain.
      for (size_t i = 0; i < pick.size(); ++i) std::swap(pick[i], pick[next() % pick.size()]);
      pick.resize(1 + next() % 5);
      std::sort(pick.begin(), pick.end());
      for (uint32_t id : pick) counts.emplace_back(id, 1 + next() % 3);
    }
    const uint32_t m = next() % 4;
    EXPECT_EQ(resolve_tree(tax, counts, tools, m, scratch), resolve_tree_reference(tax, counts, tools, m))
        << "round " << round;
  }
}

// Reads of three or more reporting tools decided on their chains, against
// resolve_tree on the sorted ancestor counts; reads of two against lca.
TEST(Vote, ChainsAgreeWithAncestorCounts) {
  // The leading 0 stands for a tool without a report; the ids at index 1 and above are nonzero.
  const uint32_t good_ids[] = {0, 1, 2, 543, 547, 550, 561, 562, 564, 590, 620, 622, 623, 1224, 1236,
                               2759, 9443, 9604, 9605, 9606, 28901, 33208, 40674, 91347, 7711};
  const uint32_t broken_ids[] = {0, 1, 2, 562, 561, 543, 999001, 999002, 888001, 888002, 888003, 777003, 444002, 444006};
  uint64_t state = 777;
  auto next = [&] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return uint32_t(state >> 33);
  };
  VoteScratch scratch;
  for (int round = 0; round < 6000; ++round) {
    const bool broken = round % 3 == 2;
    const Taxonomy &tax = taxonomy(broken ? "broken" : "good");
    const uint32_t *ids = broken ? broken_ids : good_ids;
    const size_t nids = broken ? std::size(broken_ids) : std::size(good_ids);
    const uint32_t tools = 3 + next() % 5;
    std::vector<uint32_t> taxa(tools);
    uint32_t reported = 0;
    // The count taken here stays right when the step below makes all tools name one taxon, as that
    // step replaces nonzero ids by nonzero ids only.
    for (uint32_t &t : taxa) {
      t = ids[next() % nids];
      reported += t != 0;
    }
    // Every fourth read: all reporting tools name one taxon.
    if (round % 4 == 3)
      for (uint32_t &t : taxa)
        if (t != 0) t = ids[1 + round / 4 % (nids - 1)];
    // Reads with no report or just one are left to the fixed rows above.
    if (reported < 2) continue;
    readsInfo r;
    r.seqID = "x";
    r.annotation = TaxonList{taxa.data(), tools};
    r.numToolsUsed = tools;
    // Set by hand because correctTaxa is not called here; ids on a cycle therefore reach the vote
    // as reports instead of being zeroed first.
    r.numToolsReported = reported;
    VoteParams params;
    params.numTools = tools;
    params.minNumAgreed = next() % (tools + 1);
    vote_read(tax, params, r, scratch);
    // Two reports follow lca, not the counts, and the two can differ: for 888001 and 562 lca gives
    // 562, but the count of 562 is 1, which is not above floor(2 * 0.5) = 1, so resolve_tree would
    // give 0.
    if (reported == 2) {
      std::vector<uint32_t> two;
      for (uint32_t t : taxa)
        if (t != 0) two.push_back(t);
      // Both tools count as agreeing on their common ancestor, so the result is dropped only for a
      // minimum of 3 or more.
      const bool kept = params.minNumAgreed <= 2;
      ASSERT_EQ(r.resolvedTaxon, kept ? lca(tax, two[0], two[1]) : 0u) << "round " << round;
      ASSERT_EQ(r.numToolsAgreed, kept ? 2u : 0u) << "round " << round;
      continue;
    }

    std::vector<uint32_t> all;
    for (uint32_t t : taxa) get_ancestry(tax, t, all);
    std::sort(all.begin(), all.end());
    AncestorCounts counts;
    for (uint32_t id : all) {
      if (!counts.empty() && counts.back().first == id)
        ++counts.back().second;
      else
        counts.emplace_back(id, 1);
    }
    const uint32_t decided = resolve_tree(tax, counts, reported, params.minNumAgreed);
    // The agreement is the count of the decided id itself, which after a tie can be higher than
    // that of the tied ids: 562, 562, 564, 564 settles on 561 with all 4 agreeing. It stays 0 when
    // nothing was decided.
    uint32_t agreed = 0;
    for (const auto &[id, n] : counts)
      if (id == decided && decided != 0) agreed = n;
    ASSERT_EQ(r.resolvedTaxon, decided) << "round " << round;
    ASSERT_EQ(r.numToolsAgreed, agreed) << "round " << round;
  }
}

}  // namespace
}  // namespace quorix
