// The format table: names, kinds and the columns the kinds promise; the name
// lists read from it.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "reformat/format_table.h"
#include "reformat/output_dispatch.h"
#include "reformat/reformat_input.h"

namespace {

std::set<std::string> names_of(const Format_row &row)
{
  std::set<std::string> names{row.name};
  for (const char *a : row.aliases)
    if (a) names.insert(a);
  return names;
}

TEST(FormatTable, EveryNameResolvesToItsRow)
{
  int n = 0;
  const Format_row *rows = format_rows(&n);
  ASSERT_GT(n, 0);
  std::set<std::string> seen;
  for (int i = 0; i < n; i++) {
    const Format_row &row = rows[i];
    for (const std::string &name : names_of(row)) {
      SCOPED_TRACE(name);
      if (row.test != NAME_IS) continue;  // a prefix or a word, not a name
      EXPECT_TRUE(seen.insert(name).second) << "named by two rows";
      EXPECT_EQ(find_format(name.c_str()), &row);
      // no earlier prefix or word row of the dispatcher hides an output name
      if (row.kind & FORMAT_OUT) {
        EXPECT_EQ(match_output_format(name.c_str()), &row);
      }
    }
  }
  EXPECT_EQ(find_format("bogus"), nullptr);
  EXPECT_EQ(find_format(nullptr), nullptr);
  EXPECT_EQ(match_output_format("bogus"), nullptr);
}

TEST(FormatTable, KindsAndColumnsAgree)
{
  int n = 0;
  const Format_row *rows = format_rows(&n);
  for (int i = 0; i < n; i++) {
    const Format_row &row = rows[i];
    SCOPED_TRACE(row.name);
    EXPECT_NE(row.kind, 0);
    EXPECT_EQ(row.reader != nullptr, (row.kind & FORMAT_IN) != 0);
    EXPECT_EQ(row.writer != nullptr, (row.kind & FORMAT_OUT) != 0);
    EXPECT_EQ(row.probe != nullptr, (row.kind & FORMAT_PROBE) != 0);
    if (!(row.kind & FORMAT_OUT)) {
      EXPECT_EQ(row.needs, 0);
    }
    if (row.test != NAME_IS) {
      EXPECT_EQ(row.kind, FORMAT_OUT) << "patterns are output names only";
    }
    // a stream is opened only once the data the writer needs are checked
    // (or for a writer that needs none)
    if (row.needs & OUT_STREAM) {
      EXPECT_TRUE((row.needs & (OUT_ALIGNMENT | OUT_MATRIX)) || row.needs == OUT_STREAM) << row.name;
    }
  }
}

// Each probe accepts the good files of its format.
TEST(FormatTable, ProbesAcceptTheirFormat)
{
  namespace fs = std::filesystem;
  int n = 0;
  const Format_row *rows = format_rows(&n);
  for (int i = 0; i < n; i++) {
    const Format_row &row = rows[i];
    if (!row.probe) continue;
    const fs::path dir = fs::path(ZV_FORMATS_TEST_DATA) / row.name;
    ASSERT_TRUE(fs::is_directory(dir)) << dir;
    int good = 0;
    for (const auto &e : fs::directory_iterator(dir)) {
      if (e.path().filename().string().rfind("good", 0) != 0) continue;
      good++;
      EXPECT_NE(row.probe(e.path().c_str()), 0) << e.path();
    }
    EXPECT_GT(good, 0) << row.name;
  }
}

TEST(FormatTable, NameListsComeFromTheTable)
{
  for (const char *n : {"clustal_aln", "fasta_seq", "stockholm_aln", "gor_struc", "pdb"})
    EXPECT_EQ(is_in_format_list(n), 1) << n;
  for (const char *n : {"clustal", "", "fasta", "pdb_struc"}) EXPECT_EQ(is_in_format_list(n), 0) << n;
  EXPECT_EQ(is_in_format_list(nullptr), 0);
  EXPECT_EQ(is_struc_in_format_list("rna_number"), 1);
  EXPECT_EQ(is_struc_in_format_list("fasta_aln"), 0);

  // input names of the reformatting tool: its own names, not the output aliases
  for (const char *n : {"clustal_aln", "kelda_aln", "new_hampshire", "tree_list", "zv_lib", "perl_x.pl", "matrix"})
    EXPECT_EQ(reformat_input_format_is_known(n), 1) << n;
  for (const char *n : {"clustal", "msf", "phylip", "binary", "est_fasta", "rna_number", "score_html"})
    EXPECT_EQ(reformat_input_format_is_known(n), 0) << n;

  // output names: equal, prefix and word rows; input-only names are not outputs
  for (const char *n : {"gcg", "score_html", "color_ascii", "tcs_residue_filter3", "my_overaln", "extended_pair3",
                        "x_age_matrix2", "sarsim1", "statistics_nl", "new_gorbel_age_channel"})
    EXPECT_EQ(is_out_format_list(n), 1) << n;
  for (const char *n : {"pdb", "new_hampshire", "tree_list", "est_fasta", "rna_number", "amps_aln"})
    EXPECT_EQ(is_out_format_list(n), 0) << n;
}

// The first matching row writes: the table order decides between rows.
TEST(FormatTable, FirstMatchingRowWrites)
{
  struct Case {
    const char *name, *row;
    Format_test test;
  } cases[] = {
      {"score", "score", NAME_IS},           {"score_html", "score", NAME_PREFIX},
      {"color_exoset", "color_exoset", NAME_IS}, {"color_pdf", "color", NAME_PREFIX},
      {"score_tcs", "score", NAME_PREFIX},   {"tcs_upper", "tcs", NAME_CONTAINS},
      {"upper_tcs", "upper", NAME_PREFIX},   {"sim_overaln", "overaln", NAME_CONTAINS},
      {"sarsim2", "sarsim", NAME_PREFIX},    {"simidscore", "sim", NAME_PREFIX},
      {"multiple", "mult", NAME_PREFIX},     {"statistics_age_matrix", "age_matrix", NAME_CONTAINS},
  };
  for (const Case &c : cases) {
    const Format_row *row = match_output_format(c.name);
    ASSERT_NE(row, nullptr) << c.name;
    EXPECT_STREQ(row->name, c.row) << c.name;
    EXPECT_EQ(row->test, c.test) << c.name;
  }
}

}  // namespace
