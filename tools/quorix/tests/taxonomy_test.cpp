// The taxonomy maps as read from the prepared nodes and names files.
#include <gtest/gtest.h>

#include <memory>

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

struct NodeCase {
  const char *folder;
  uint32_t id;
  uint32_t parent;
  std::string rank;
  uint32_t standard;
};

class TaxonomyMaps : public ::testing::TestWithParam<NodeCase> {};

TEST_P(TaxonomyMaps, Lookup) {
  const NodeCase &c = GetParam();
  static std::map<std::string, std::unique_ptr<Taxonomy>> cache;
  auto &tax = cache[c.folder];
  if (!tax) tax = load(c.folder);
  EXPECT_EQ(tax->parentMap.get(c.id), c.parent);
  EXPECT_EQ(tax->rankMap.get(c.id), c.rank);
  EXPECT_EQ(tax->standardMap.get(c.id), c.standard);
}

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
        // separators without tabs; %s reads up to white space
        NodeCase{"broken", 444001, 562, "no_rank|x|", 0},
        NodeCase{"broken", 444002, 561, "species", 561},
        NodeCase{"broken", 444003, 562, std::string(300, 'r'), 0},
        // lines that do not match are skipped
        NodeCase{"broken", 444004, 0, "", 0},
        NodeCase{"broken", 444005, 561, "", 0},
        // a later line for the same id holds
        NodeCase{"broken", 444006, 561, "species", 561},
        // an empty line ends the pass
        NodeCase{"emptyline", 561, 543, "genus", 543},
        NodeCase{"emptyline", 562, 0, "", 0},
        NodeCase{"emptyline", 1224, 0, "", 0}));

TEST(TaxonomyFiles, Names) {
  auto good = load("good");
  EXPECT_EQ(good->nameMap.get(562), "Escherichia_coli");
  EXPECT_EQ(good->nameMap.get(511145), "Escherichia_coli_str._K-12_substr._MG1655");
  EXPECT_EQ(good->nameMap.get(7), "");
  auto broken = load("broken");
  EXPECT_EQ(broken->nameMap.get(444003), std::string(2500, 'N'));
  EXPECT_EQ(broken->nameMap.get(444004), "|");  // the word after the blanks
  auto cut = load("emptyline");
  EXPECT_EQ(cut->nameMap.size(), 2u);
  EXPECT_EQ(cut->parentMap.size(), 4u);
}

TEST(TaxonomyFiles, StandardRanksAreExactWords) {
  for (const char *w : {"superkingdom", "kingdom", "phylum", "class", "order", "family", "genus",
                        "species"})
    EXPECT_TRUE(is_standard_rank(w)) << w;
  for (const char *w : {"root", "no_rank", "species_group", "Species", "subspecies", "genus ", ""})
    EXPECT_FALSE(is_standard_rank(w)) << w;
}

TEST(TaxonomyFiles, LargeAndNegativeIds) {
  test::TempDir dir;
  test::write_file(dir.path() + "/nodes_quorix.dmp",
                   "4000000000\t|\t1\t|\tgenus\t|\n"
                   "4000000001\t|\t4000000000\t|\tspecies\t|\n"
                   "-5\t|\t1\t|\tgenus\t|\n");
  test::write_file(dir.path() + "/names_quorix.dmp", "");
  Taxonomy tax;
  load_taxonomy(dir.path() + "/nodes_quorix.dmp", dir.path() + "/names_quorix.dmp", tax);
  // %d narrows to 32 bits as the C library does
  EXPECT_EQ(tax.parentMap.get(4000000000u), 1u);
  EXPECT_EQ(tax.standardMap.get(4000000001u), 4000000000u);
  EXPECT_EQ(tax.rankMap.get(uint32_t(-5)), "genus");
}

TEST(TaxonomyFiles, NumberConversion) {
  struct Row {
    const char *text;
    bool ok;
    int32_t value;
  };
  for (const Row &r : {Row{"562", true, 562}, Row{"  +7x", true, 7}, Row{"-1", true, -1},
                       Row{"4294967296", true, 0}, Row{"99999999999999999999", true, -1},
                       Row{"-99999999999999999999", true, 0}, Row{"abc", false, 0},
                       Row{"-", false, 0}, Row{"", false, 0}}) {
    std::string s = r.text;
    int32_t v = 0;
    const char *end;
    EXPECT_EQ(parse_int32(s.data(), s.data() + s.size(), &v, &end), r.ok) << r.text;
    if (r.ok) {
      EXPECT_EQ(v, r.value) << r.text;
    }
  }
  std::string f = "12,";
  EXPECT_EQ(atoi_field(f.data(), f.data() + 2), 12u);  // the field ends before the comma
  f = "\r";
  EXPECT_EQ(atoi_field(f.data(), f.data() + 1), 0u);
}

using TaxonomyDeathTest = ::testing::Test;

TEST_F(TaxonomyDeathTest, MissingFileExits66) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Taxonomy tax;
  EXPECT_EXIT(build_full_taxid_map("/nonexistent-quorix/nodes_quorix.dmp", tax),
              ::testing::ExitedWithCode(66), "error opening /nonexistent-quorix/nodes_quorix.dmp");
  const std::string good = test::data_dir() + "/taxonomy/good";
  EXPECT_EXIT(load_taxonomy(good + "/nodes_quorix.dmp", good + "/missing_names.dmp", tax),
              ::testing::ExitedWithCode(66), "error opening .*/missing_names.dmp");
}

}  // namespace
}  // namespace quorix
