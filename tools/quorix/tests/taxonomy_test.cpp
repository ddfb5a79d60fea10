// The taxonomy maps as read from the prepared nodes and names files.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

#include "gen.h"
#include "taxonomy.h"
#include "test_util.h"

namespace quorix {
namespace {

std::unique_ptr<Taxonomy> load(const std::string &name) {
  auto tax = std::make_unique<Taxonomy>();
  const std::string dir = test::data_dir() + "/taxonomy/" + name;
  load_taxonomy(dir + "/nodes_quorix.dmp", dir + "/names_quorix.dmp", *tax);
  return tax;
}

// One id looked up in the taxonomy of one folder. An id without a line, such as 424242, is
// expected to give 0, an empty rank and 0.
struct NodeCase {
  const char *folder;
  uint32_t id;
  uint32_t parent;
  std::string rank;
  // The nearest ancestor with a standard rank, or the root. For 550 the parent 354276 is a
  // species_group, so the walk goes on to 547. Taxa whose own rank is not standard have 0.
  uint32_t standard;
};

class TaxonomyMaps : public ::testing::TestWithParam<NodeCase> {};

TEST_P(TaxonomyMaps, Lookup) {
  const NodeCase &c = GetParam();
  // Static, so that the cases of one folder share one load; the lookup below creates an empty
  // pointer the first time a folder is met.
  static std::map<std::string, std::unique_ptr<Taxonomy>> cache;
  auto &tax = cache[c.folder];
  if (!tax) tax = load(c.folder);
  EXPECT_EQ(tax->parentMap.get(c.id), c.parent);
  EXPECT_EQ(tax->rankMap.get(c.id), c.rank);
  EXPECT_EQ(tax->standardMap.get(c.id), c.standard);
}

// A walk stops at the first standard ancestor, so the genera 888001 and 888002, each the other's
// parent, simply name each other. In "emptyline" the ids 562 and 1224 are looked up to show that
// nothing of them was read.
INSTANTIATE_TEST_SUITE_P(
    Files, TaxonomyMaps,
    ::testing::Values(
        // root: fixed entries replace the file's line
        NodeCase{"good", 1, 0, "root", 0},
        NodeCase{"good", 2, 131567, "superkingdom", 1},
        NodeCase{"good", 131567, 1, "no_rank", 0},
        NodeCase{"good", 1224, 2, "phylum", 2},
        NodeCase{"good", 562, 561, "species", 561},
        // standard ancestor found above non-standard ranks
        NodeCase{"good", 550, 354276, "species", 547},
        NodeCase{"good", 9604, 314295, "family", 9443},
        NodeCase{"good", 33208, 33154, "kingdom", 2759},
        NodeCase{"good", 354276, 547, "species_group", 0},
        NodeCase{"good", 83333, 562, "no_rank", 0},
        NodeCase{"good", 424242, 0, "", 0},
        // orphans and cycles end the walk
        NodeCase{"broken", 999001, 999000, "genus", 0},
        NodeCase{"broken", 999002, 999001, "species", 999001},
        NodeCase{"broken", 888001, 888002, "genus", 888002},
        NodeCase{"broken", 888002, 888001, "genus", 888001},
        NodeCase{"broken", 777003, 777001, "species", 0},
        NodeCase{"broken", 666001, 666001, "no_rank", 0},
        // %s reads up to white space, however long
        NodeCase{"broken", 444003, 562, std::string(300, 'r'), 0},
        // a later line for the same id holds
        NodeCase{"broken", 444006, 561, "species", 561},
        // an empty line ends the pass
        NodeCase{"emptyline", 561, 543, "genus", 543},
        NodeCase{"emptyline", 562, 0, "", 0},
        NodeCase{"emptyline", 1224, 0, "", 0}));

TEST(TaxonomyFiles, EmptyLineEndsTheFile) {
  auto cut = load("emptyline");
  EXPECT_EQ(cut->parentMap.size(), 4u);  // the root's line among them
  EXPECT_EQ(cut->nodeLines, 4u);
  EXPECT_TRUE(cut->rootLine);
}

TEST(TaxonomyFiles, StandardRanksAreExactWords) {
  for (const char *w : {"superkingdom", "kingdom", "phylum", "class", "order", "family", "genus",
                        "species"})
    EXPECT_TRUE(is_standard_rank(w)) << w;
  // "root" is not a standard rank; code that walks up has to test for it separately, as
  // standard_or_root does. Case and a trailing blank count too.
  for (const char *w : {"root", "no_rank", "species_group", "Species", "subspecies", "genus ", ""})
    EXPECT_FALSE(is_standard_rank(w)) << w;
}

// Ids are unsigned 32-bit: the largest are taken; a number that is no taxon
// id stops the reading at its line, never narrowed to another id.
TEST(TaxonomyFiles, LargeAndNegativeIds) {
  test::TempDir dir;
  const std::string nodes = dir.path() + "/nodes_quorix.dmp";
  // Both ids lie above 2147483647, the largest signed 32-bit number, so keeping or comparing them
  // as signed would show.
  const std::string good =
      "1\t|\t1\t|\tno_rank\t|\n4000000000\t|\t1\t|\tgenus\t|\n4000000001\t|\t4000000000\t|\tspecies\t|\n";
  test::write_file(nodes, good);
  Taxonomy tax;
  EXPECT_EQ(build_taxonomy_maps(nodes, tax), "");
  EXPECT_EQ(tax.parentMap.get(4000000000u), 1u);
  EXPECT_EQ(tax.standardMap.get(4000000001u), 4000000000u);
  // Each line is bad in one place: a negative id, an id that is too large, and a parent of
  // 4294967296, which would become 0 if cut to 32 bits.
  for (const char *bad : {"-5\t|\t1\t|\tgenus\t|\n", "99999999999\t|\t1\t|\tgenus\t|\n", "7\t|\t4294967296\t|\tgenus\t|\n"}) {
    test::write_file(nodes, good + bad);
    // The message quotes the bad field alone. That is the parent in the line starting with 7,
    // otherwise the text before the first tab, such as "-5".
    const std::string field = std::string(bad).substr(0, 1) == "7" ? "4294967296" : std::string(bad, std::string(bad).find('\t'));
    Taxonomy refused;
    EXPECT_EQ(build_taxonomy_maps(nodes, refused),
              "Line 4 of " + nodes + ": \"" + field + "\" is not a taxon id (a whole number from 0 to 4294967295)");
  }
}

// Warnings about the lines of a nodes file: each case's file (after the root's
// line) and what is said about it. The same whatever the number of threads.
struct NodesWarningCase {
  // Becomes part of the test's name, so it has to be unique and made of letters, digits and
  // underscores.
  const char *name;
  std::string nodes;  // the lines after "1 | 1 | no_rank"
  std::string warnings;  // "@" stands for "Line ", "N" for " of <nodes file>: " and "%" for the file
};

class NodesWarnings : public ::testing::TestWithParam<NodesWarningCase> {};

const std::string kCut = ": it and the taxa below it are cut off from the root\n";

TEST_P(NodesWarnings, Said) {
  const NodesWarningCase &c = GetParam();
  test::TempDir dir;
  const std::string nodes = dir.path() + "/nodes_quorix.dmp";
  test::write_file(nodes, "1\t|\t1\t|\tno_rank\t|\n" + c.nodes);
  test::write_file(dir.path() + "/names_quorix.dmp", "");
  std::string want;
  for (char ch : c.warnings)
    want += ch == '@'   ? std::string("Line ")
            : ch == 'N' ? " of " + nodes + ": "
            : ch == '%' ? nodes
                        : std::string(1, ch);
  for (int threads : {1, 4}) {
    Taxonomy tax;
    EXPECT_EQ(test::capture([&](FILE *f) { load_taxonomy(nodes, dir.path() + "/names_quorix.dmp", tax, threads, f); }),
              want)
        << threads << " threads";
  }
}

std::string many_lines(int n, const std::string &line) {
  std::string s;
  for (int i = 0; i < n; ++i) s += line;
  return s;
}

std::string many_warnings() {
  std::string s;
  for (int i = 3; i <= 22; ++i)
    s += "@" + std::to_string(i) + "Ntaxon 2 given again (before on line " + std::to_string(i - 1) +
         "); this line replaces it\n";
  return s;
}

// A cycle is reported once, at the line of its first taxon in the file, and taxa hanging below it
// are not reported. Long cycles are cut after 8 ids. Two taxa with the same missing parent, 999,
// give one warning. A repeated id names the latest line before it, not the first. An empty line is
// only worth a warning if more lines follow it.
INSTANTIATE_TEST_SUITE_P(
    Files, NodesWarnings,
    ::testing::Values(
        NodesWarningCase{"good", "2\t|\t1\t|\tsuperkingdom\t|\n3\t|\t2\t|\tno_rank\t|\n", ""},
        NodesWarningCase{"cycle",
                         "2\t|\t1\t|\tfamily\t|\n561\t|\t562\t|\tgenus\t|\n562\t|\t561\t|\tspecies\t|\n"
                         "563\t|\t562\t|\tno_rank\t|\n",
                         "@3Ntaxon 561 is on a cycle of parents (561 -> 562 -> 561)" + kCut},
        NodesWarningCase{"cycle_of_no_rank", "7\t|\t9\t|\tno_rank\t|\n8\t|\t7\t|\tspecies\t|\n9\t|\t7\t|\tno_rank\t|\n",
                         "@2Ntaxon 7 is on a cycle of parents (7 -> 9 -> 7)" + kCut},
        NodesWarningCase{"long_cycle",
                         "10\t|\t11\t|\tno_rank\t|\n11\t|\t12\t|\tno_rank\t|\n12\t|\t13\t|\tno_rank\t|\n"
                         "13\t|\t14\t|\tno_rank\t|\n14\t|\t15\t|\tno_rank\t|\n15\t|\t16\t|\tno_rank\t|\n"
                         "16\t|\t17\t|\tno_rank\t|\n17\t|\t18\t|\tno_rank\t|\n18\t|\t10\t|\tgenus\t|\n",
                         "@2Ntaxon 10 is on a cycle of parents (10 -> 11 -> 12 -> 13 -> 14 -> 15 -> 16 -> 17 -> ...)" +
                             kCut},
        NodesWarningCase{"own_parent", "2\t|\t1\t|\tgenus\t|\n600\t|\t600\t|\tgenus\t|\n601\t|\t600\t|\tspecies\t|\n",
                         "@3Ntaxon 600 is its own parent" + kCut},
        NodesWarningCase{"parent_without_line",
                         "2\t|\t999\t|\tgenus\t|\n3\t|\t999\t|\tgenus\t|\n4\t|\t0\t|\tno_rank\t|\n",
                         "@2Ntaxon 2 has the parent 999, which has no line" + kCut +
                             "@4Ntaxon 4 has the parent 0, which has no line" + kCut},
        NodesWarningCase{"id_twice",
                         "2\t|\t1\t|\tgenus\t|\n3\t|\t2\t|\tspecies\t|\n2\t|\t1\t|\tfamily\t|\n2\t|\t1\t|\tgenus\t|\n",
                         "@4Ntaxon 2 given again (before on line 2); this line replaces it\n"
                         "@5Ntaxon 2 given again (before on line 4); this line replaces it\n"},
        NodesWarningCase{"empty_line_then_more", "2\t|\t1\t|\tgenus\t|\n\n3\t|\t2\t|\tspecies\t|\n",
                         "@3Nempty line; the lines after it are not read\n"},
        NodesWarningCase{"empty_line_last", "2\t|\t1\t|\tgenus\t|\n\n", ""},
        NodesWarningCase{"many", many_lines(26, "2\t|\t1\t|\tgenus\t|\n"),
                         many_warnings() + "5 more warnings about lines of % not shown\n"}),
    [](const ::testing::TestParamInfo<NodesWarningCase> &info) { return std::string(info.param.name); });

// A nodes line that cannot be read as it stands stops the reading at that
// line, whatever the number of threads, so that no taxon is read otherwise
// than the file says: each case's line after two sound ones.
TEST(TaxonomyFiles, LinesThatCannotBeReadStopTheReading) {
  // The first line of the file sets the number of separators, 3 here. Two records run together
  // have 6 and are refused, though the start of the line would read well.
  const struct {
    std::string line, why;
  } cases[] = {
      {"hello\n", "not a nodes line (a taxon id, \"|\", its parent's id, \"|\", its rank)"},
      {"2\t|\n", "not a nodes line (a taxon id, \"|\", its parent's id, \"|\", its rank)"},
      {"3\t|\t1\t|\n", "no rank after the parent's id"},
      {"444001|562|no_rank|x|\n", "4 field separators (\"|\"), where the first line has 3: a record cut short, or two run together?"},
      {"4\t|\t1\t|\tgenus\t|5\t|\t4\t|\tspecies\t|\n",
       "6 field separators (\"|\"), where the first line has 3: a record cut short, or two run together?"},
      {std::string("4\t|\t1\t|\tgen\0us\t|\n", 15), "a NUL byte"},
      {"4\t|\t1\t|\tgen", "no line end: the file ends inside this line (cut short? a whole last line needs its line end)"},
  };
  test::TempDir dir;
  const std::string nodes = dir.path() + "/nodes_quorix.dmp";
  for (const auto &c : cases) {
    test::write_file(nodes, "1\t|\t1\t|\tno_rank\t|\n2\t|\t1\t|\tsuperkingdom\t|\n" + c.line + "9\t|\t1\t|\tgenus\t|\n");
    // A line without its line end has to be the last in the file. With the sound line after it,
    // "gen" and "9" would join into one line that does end properly.
    if (c.line.back() != '\n') test::write_file(nodes, "1\t|\t1\t|\tno_rank\t|\n2\t|\t1\t|\tsuperkingdom\t|\n" + c.line);
    for (int threads : {1, 4}) {
      Taxonomy tax;
      EXPECT_EQ(build_taxonomy_maps(nodes, tax, threads), "Line 3 of " + nodes + ": " + c.why) << c.line << threads;
    }
  }
}

TEST(TaxonomyFiles, NumberConversion) {
  struct Row {
    const char *text;
    bool ok;
    int32_t value;
  };
  // Conversion skips blanks, takes a sign and stops at the first other character. The result is
  // the low 32 bits of a number held within 64: 4294967296 gives 0, 99999999999999999999 is held
  // at the largest 64-bit number, whose low bits are all ones, and so gives -1. Its negative ends
  // at the smallest, whose low bits are 0.
  for (const Row &r : {Row{"562", true, 562}, Row{"  +7x", true, 7}, Row{"-1", true, -1},
                       Row{"4294967296", true, 0}, Row{"99999999999999999999", true, -1},
                       Row{"-99999999999999999999", true, 0}, Row{"abc", false, 0},
                       Row{"-", false, 0}, Row{"", false, 0}}) {
    std::string s = r.text;
    int32_t v = 0;
    const char *end;
    EXPECT_EQ(parse_int32(s.data(), s.data() + s.size(), &v, &end), r.ok) << r.text;
    // The value only counts when a number was found.
    if (r.ok) {
      EXPECT_EQ(v, r.value) << r.text;
    }
  }
  std::string f = "12,";
  EXPECT_EQ(atoi_field(f.data(), f.data() + 2), 12u);  // the field ends before the comma
  f = "\r";
  EXPECT_EQ(atoi_field(f.data(), f.data() + 1), 0u);
}

// Death tests fork; OpenMP threads may be running, so the child starts afresh.
class TaxonomyDeathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The style is a flag of the whole program, so it is saved before the change and put back in
    // TearDown; otherwise later tests would run with it too.
    saved_ = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
  }
  void TearDown() override { GTEST_FLAG_SET(death_test_style, saved_); }

 private:
  std::string saved_;
};

TEST_F(TaxonomyDeathTest, MissingFileExits66) {
  Taxonomy tax;
  // A file that cannot be opened ends the process with status 66, unlike a bad line, which is
  // returned as text. The call therefore runs in a child process.
  EXPECT_EXIT(build_taxonomy_maps("/nonexistent-quorix/nodes_quorix.dmp", tax),
              ::testing::ExitedWithCode(66), "error opening /nonexistent-quorix/nodes_quorix.dmp");
  const std::string good = test::data_dir() + "/taxonomy/good";
  // The nodes file is sound here, so the exit has to come from the names file, and the message
  // must name that one.
  EXPECT_EXIT(load_taxonomy(good + "/nodes_quorix.dmp", good + "/missing_names.dmp", tax),
              ::testing::ExitedWithCode(66), "error opening .*/missing_names.dmp");
}

// The maps as the patterns read them, written plainly: the C library's sscanf
// on every line, three passes, walks with a step limit.
struct ReferenceMaps {
  // standard goes from a taxon to the standard rank above it; normal goes from a taxon to itself
  // if its rank is standard, otherwise to the nearest one above.
  std::map<uint32_t, uint32_t> parent, standard, normal;
  std::map<uint32_t, std::string> rank;
};

// Walks stop here: at a standard rank or at the root. An id without a rank is neither.
bool standard_or_root(const ReferenceMaps &m, uint32_t id) {
  auto it = m.rank.find(id);
  return it != m.rank.end() && (it->second == "root" || is_standard_rank(it->second));
}

// Gives 0 for an absent id, as the maps under test are expected to, and adds no entry, which the
// map's own brackets would do and so change the sizes compared later.
uint32_t lookup(const std::map<uint32_t, uint32_t> &m, uint32_t id) {
  auto it = m.find(id);
  return it == m.end() ? 0 : it->second;
}

ReferenceMaps reference_maps(const std::string &text) {
  ReferenceMaps m;
  std::vector<std::string> lines;
  std::istringstream in(text);
  // Stops at the first empty line, like the loader.
  for (std::string line; std::getline(in, line) && !line.empty();) lines.push_back(line);
  // The first pass collects all parents and ranks before any walk, since a parent's line may come
  // after its child's and a later line replaces an earlier one.
  for (const std::string &line : lines) {
    int id, parent;
    // A word cannot be longer than its line, so this buffer holds whatever %s reads, with its
    // final zero.
    std::vector<char> word(line.size() + 1);
    const int got = std::sscanf(line.c_str(), "%d\t|\t%d\t|\t%s", &id, &parent, word.data());
    // Two converted numbers are enough for the parent; the rank needs the third item.
    if (got >= 2) m.parent[uint32_t(id)] = uint32_t(parent);
    if (got == 3) m.rank[uint32_t(id)] = word.data();
  }
  // Set after the pass, so that they replace the root's own line, in which the root is its own
  // parent.
  m.parent[1] = 0;
  m.rank[1] = "root";
  // A walk that visits no id twice cannot take more steps than there are ids; a longer one is on a
  // cycle.
  const size_t limit = m.parent.size() + 1;
  // Returns p itself if it already is a standard rank or the root, otherwise the first such
  // ancestor. It gives 0 when the walk leaves the map or exceeds the limit.
  auto up = [&](uint32_t p) {
    for (size_t steps = 0; p != 0 && !standard_or_root(m, p); p = lookup(m.parent, p))
      if (++steps > limit) return 0u;
    return p;
  };
  // The lines are read again because only those with a standard rank write here. An id given as
  // species and later as no_rank thus keeps the entry of its earlier line.
  for (const std::string &line : lines) {
    int id, parent;
    std::vector<char> word(line.size() + 1);
    if (std::sscanf(line.c_str(), "%d\t|\t%d\t|\t%s", &id, &parent, word.data()) == 3 &&
        is_standard_rank(word.data()))
      m.standard[uint32_t(id)] = up(uint32_t(parent));
  }
  m.standard[1] = 0;
  // Follows the links between standard ranks and tells whether they come to an end. For 910003 and
  // 910004, which name each other, they never do, and the step limit gives false.
  auto chain_ends = [&](uint32_t t) {
    for (size_t steps = 0; steps <= limit; ++steps, t = lookup(m.standard, t))
      if (lookup(m.standard, t) == 0) return true;
    return false;
  };
  for (const auto &[id, word] : m.rank) {
    uint32_t v = standard_or_root(m, id) ? id : up(lookup(m.parent, id));
    // A taxon whose standard ranks run in a circle counts as having none, even when its own rank
    // is standard.
    m.normal[id] = v != 0 && !chain_ends(v) ? 0 : v;
  }
  return m;
}

// A generated taxonomy with later lines for some ids, a long run of no_rank
// nodes and cycles, its lines laid out as NCBI's.
std::string awkward_nodes() {
  test::TempDir dir;
  gen::GenTaxonomy g = gen::make_taxonomy(12000, 11);
  EXPECT_TRUE(gen::write_taxonomy(dir.path(), g));
  std::string text = test::read_file(dir.path() + "/nodes_quorix.dmp");
  std::ostringstream more;
  // The columns after the rank. Every line needs as many separators as the first line of the file,
  // so the added lines have to carry them too.
  const std::string tail = "\t|\t\t|\t0\t|\t1\t|\t11\t|\t1\t|\t0\t|\t1\t|\t0\t|\t0\t|\t\t|\n";
  // Every 97th species is moved below its neighbour in the list; the remainder lets the last one
  // wrap round to the first.
  for (size_t i = 0; i < g.species.size(); i += 97)  // a species becomes a strain, and back
    more << g.species[i] << "\t|\t" << g.species[(i + 1) % g.species.size()] << "\t|\tno_rank" << tail;
  // 194 is twice 97, so every second one of these gets its old parent and rank back, and the
  // others stay no_rank.
  for (size_t i = 0; i < g.species.size(); i += 194)
    more << g.species[i] << "\t|\t" << g.parent_of_species[i] << "\t|\tspecies" << tail;
  // Index 5 is no multiple of 97, so this species keeps its rank and can end the long walk.
  uint32_t above = g.species[5];
  for (uint32_t id = 900000; id < 900150; ++id) {  // 150 no_rank nodes in a line
    more << id << "\t|\t" << above << "\t|\tno_rank" << tail;
    above = id;
  }
  more << "900200\t|\t" << above << "\t|\tspecies" << tail;
  more << "910001\t|\t910002\t|\tno_rank" << tail << "910002\t|\t910001\t|\tno_rank" << tail;
  // Two genera in a cycle: each has a standard ancestor, so only a check of the whole chain shows
  // that it never reaches the root. The species added next hangs below them.
  more << "910003\t|\t910004\t|\tgenus" << tail << "910004\t|\t910003\t|\tgenus" << tail;
  more << "910005\t|\t910003\t|\tspecies" << tail;
  return text + more.str();
}

TEST(TaxonomyFiles, MatchesThePlainPatternsWhateverTheThreads) {
  const std::string text = awkward_nodes();
  const ReferenceMaps ref = reference_maps(text);
  test::TempDir dir;
  test::write_file(dir.path() + "/nodes_quorix.dmp", text);
  test::write_file(dir.path() + "/names_quorix.dmp", "");
  std::vector<uint32_t> ids;
  for (const auto &kv : ref.parent) ids.push_back(kv.first);
  // Some further ids, so that the answers for ids without a line are compared as well.
  for (uint32_t id : {0u, 3u, 899999u, 4000000u}) ids.push_back(id);
  std::string warned;
  for (int threads : {1, 3, 8}) {
    Taxonomy tax;
    const std::string said = test::capture([&](FILE *f) {
      load_taxonomy(dir.path() + "/nodes_quorix.dmp", dir.path() + "/names_quorix.dmp", tax, threads, f);
    });
    // The run with one thread comes first, and its warnings are the measure for the other two.
    if (threads == 1) warned = said;
    EXPECT_EQ(said, warned) << threads << " threads";
    // The sizes are compared as well, because get cannot tell an entry holding 0 from a missing
    // one.
    EXPECT_EQ(tax.parentMap.size(), ref.parent.size());
    EXPECT_EQ(tax.rankMap.size(), ref.rank.size());
    EXPECT_EQ(tax.standardMap.size(), ref.standard.size());
    size_t wrong = 0;
    for (uint32_t id : ids) {
      auto rank = ref.rank.find(id);
      const bool same = tax.parentMap.get(id) == lookup(ref.parent, id) &&
                        tax.rankMap.get(id) == (rank == ref.rank.end() ? "" : rank->second) &&
                        tax.standardMap.get(id) == lookup(ref.standard, id) &&
                        tax.normalMap.get(id) == lookup(ref.normal, id);
      // Every difference is counted, but only the first five are printed.
      if (!same && ++wrong <= 5) ADD_FAILURE() << "id " << id << " with " << threads << " threads";
    }
    EXPECT_EQ(wrong, 0u) << threads << " threads";
  }
  // the cases the test is about
  // ids given again by the hundred, cycles among them
  EXPECT_NE(warned.find("Line 12001 of " + dir.path() + "/nodes_quorix.dmp: taxon 8923 given again (before on line "
                        "7103); this line replaces it\n"),
            std::string::npos)
      << warned;
  EXPECT_NE(warned.find("119 more warnings about lines of"), std::string::npos) << warned;
  EXPECT_NE(lookup(ref.normal, 900149), 0u);  // 150 steps up to a species
  // 900200 lies below the same run of nodes, so its standard ancestor has to be the species that
  // 900149 reaches.
  EXPECT_EQ(lookup(ref.normal, 900149), lookup(ref.standard, 900200));
  EXPECT_EQ(lookup(ref.normal, 910001), 0u);  // no_rank cycle
  // 910005 is a species and would stand for itself, but its chain goes to 910003, 910004 and back
  // to 910003, so the result is 0.
  EXPECT_EQ(lookup(ref.normal, 910005), 0u);  // standard chain in a cycle
}

}  // namespace
}  // namespace quorix
