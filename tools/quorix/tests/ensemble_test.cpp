// Reading the ensemble file and writing the details file.
#include <gtest/gtest.h>

#include "ensemble.h"
#include "test_util.h"

namespace quorix {
namespace {

struct Parsed {
  bool ok;
  uint32_t numTools;
  std::vector<std::string> names;
  std::vector<std::vector<uint32_t>> taxa;
  std::string warnings;
};

Parsed parse(const std::string &text, bool create = true) {
  test::TempDir dir;
  const std::string path = dir.path() + "/in.csv";
  if (create) test::write_file(path, text);
  Parsed p;
  Ensemble ens;
  p.warnings = test::capture([&](FILE *f) { p.ok = read_ensemble(path, ens, f); });
  p.numTools = ens.numTools;
  for (const readsInfo &r : ens.reads) {
    p.names.emplace_back(r.seqID);
    p.taxa.emplace_back(r.annotation.begin(), r.annotation.end());
  }
  for (size_t at; (at = p.warnings.find(path)) != std::string::npos;)
    p.warnings.replace(at, path.size(), "IN");
  return p;
}

TEST(EnsembleFile, Lines) {
  Parsed p = parse("read1,0,9606,abc\nread2,,562,\nread 3,  12 ,-0,+7\r\nlast,1,2,3");
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.numTools, 3u);
  EXPECT_EQ(p.names, (std::vector<std::string>{"read1", "read2", "read 3", "last"}));
  EXPECT_EQ(p.taxa, (std::vector<std::vector<uint32_t>>{{0, 9606, 0}, {0, 562, 0}, {12, 0, 7}, {1, 2, 3}}));
  EXPECT_EQ(p.warnings, "");
}

TEST(EnsembleFile, EmptyFieldsAreNoTaxon) {
  Parsed p = parse("read2,,562\n");
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.numTools, 2u);
  EXPECT_EQ(p.taxa, (std::vector<std::vector<uint32_t>>{{0, 562}}));
}

TEST(EnsembleFile, OtherFieldCounts) {
  Parsed p = parse("a,1,2,3\nb,4,5\nname, with comma,6,7,8\n\nd,10,11,12\n");
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.numTools, 3u);
  EXPECT_EQ(p.names, (std::vector<std::string>{"a", "b", "name", "", "d"}));
  EXPECT_EQ(p.taxa, (std::vector<std::vector<uint32_t>>{
                        {1, 2, 3}, {4, 5, 0}, {0, 6, 7}, {0, 0, 0}, {10, 11, 12}}));
  EXPECT_EQ(p.warnings,
            "Line 2 of IN: expected 3 taxon fields, found 2 (missing ones count as 0, extra ones are not read)\n"
            "Line 3 of IN: expected 3 taxon fields, found 4 (missing ones count as 0, extra ones are not read)\n"
            "Line 4 of IN: expected 3 taxon fields, found 0 (missing ones count as 0, extra ones are not read)\n");
}

TEST(EnsembleFile, EdgeFiles) {
  Parsed empty = parse("");
  EXPECT_TRUE(empty.ok);
  EXPECT_EQ(empty.numTools, 0u);
  EXPECT_TRUE(empty.names.empty());

  Parsed names_only = parse("x\ny\n");
  EXPECT_TRUE(names_only.ok);
  EXPECT_EQ(names_only.numTools, 0u);
  EXPECT_EQ(names_only.names, (std::vector<std::string>{"x", "y"}));

  Parsed lone_newline = parse("\n");
  EXPECT_EQ(lone_newline.names, std::vector<std::string>{""});

  EXPECT_FALSE(parse("", false).ok);
}

TEST(DetailsFile, Lines) {
  uint32_t taxa[] = {562, 0, 564};
  readsInfo r;
  r.seqID = "read 1";
  r.annotation = TaxonList{taxa, 3};
  r.numToolsUsed = 3;
  r.numToolsReported = 2;
  r.numToolsAgreed = 2;
  r.resolvedTaxon = 561;
  struct Row {
    double score;
    const char *text;
  };
  for (const Row &row : {Row{1.0, "1"}, Row{0.5, "0.5"}, Row{1.0 / 3, "0.333333"},
                         Row{-1.0 / 6, "-0.166667"}, Row{0.0, "0"}, Row{2.0 / 3, "0.666667"}}) {
    r.score = row.score;
    std::string line;
    append_details_line(r, line);
    EXPECT_EQ(line, std::string("read 1\t3\t2\t2\t") + row.text + "\t\t562\t0\t564\t561\n");
  }
  readsInfo bare;
  bare.seqID = "e";
  bare.score = 1.0;
  std::string line;
  append_details_line(bare, line);
  EXPECT_EQ(line, "e\t0\t0\t0\t1\t\t0\n");
}

TEST(DetailsFile, WrittenInOrderWhateverTheThreads) {
  test::TempDir dir;
  std::vector<uint32_t> taxa(100000);
  std::vector<readsInfo> reads(taxa.size());
  std::string expected;
  for (size_t i = 0; i < reads.size(); ++i) {
    taxa[i] = uint32_t(i);
    reads[i].seqID = "r";
    reads[i].annotation = TaxonList{&taxa[i], 1};
    reads[i].resolvedTaxon = uint32_t(i * 3);
    append_details_line(reads[i], expected);
  }
  for (int threads : {1, 3, 16}) {
    const std::string path = dir.path() + "/out_QUORIX_Details.txt";
    bool failed = true;
    ASSERT_TRUE(write_details(path, reads, threads, &failed));
    EXPECT_FALSE(failed);
    EXPECT_EQ(test::read_file(path), expected) << threads;
  }
  bool failed = false;
  EXPECT_FALSE(write_details(dir.path() + "/no/such/folder/x", reads, 1, &failed));
}

}  // namespace
}  // namespace quorix
