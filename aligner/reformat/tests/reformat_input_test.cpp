// Inputs of the reformatting tool read by their layout: the format fixtures
// and FASTA files that carry another format's key words are identified as
// what they are and come back unchanged when written in their format and
// read again.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "formats/tests/hostile_inputs.h"
#include "formats/tests/writer_test_util.h"
#include "records/alignment.h"
#include "records/sequence.h"
#include "reformat/output_dispatch.h"
#include "reformat/reformat_input.h"
#include "base/memory.h"

using zvw::path;

namespace {

// What a data set holds: its format and, per row, name, row and comment
// (without its leading blanks, which the FASTA writer adds one of).
struct Rows {
  std::string format;
  std::vector<std::string> names, rows, comments;
  bool operator==(const Rows &o) const { return names == o.names && rows == o.rows && comments == o.comments; }
};

// Reads file as the tool does with no input format given; with output set,
// also writes the data in that format to out.
Rows read_rows(const std::string &file, const char *output = nullptr, const std::string &out = "")
{
  Action_data_struc settings = {};
  settings.keep_case = 1;
  Rows r;
  Sequence_data_struc *D = read_data_structure("", file.c_str(), &settings);
  if (!D) return r;
  r.format = D->format;
  for (int i = 0; i < D->A->nseq; i++) {
    r.names.push_back(D->A->name[i]);
    r.rows.push_back(D->A->seq_al[i]);
    const std::string c = D->A->seq_comment[i] ? D->A->seq_comment[i] : "";
    r.comments.push_back(c.substr(std::min(c.size(), c.find_first_not_of(' '))));
  }
  if (output) {
    EXPECT_EQ(main_output(D, nullptr, nullptr, output, out.c_str()), 0) << file;
  }
  Sequence *S = D->S;
  free_aln(D->A);
  free_sequence(S, -1);
  free_sequence_data_struc(D);
  return r;
}

}  // namespace

TEST(ReformatInput, HostileInputsKeepTheirFormatAndRoundTrip)
{
  for (const hostile::Fixture &f : hostile::fixtures()) {
    if (!f.output) continue;
    const std::string file = std::string(ZV_FORMATS_TEST_DATA) + "/" + f.file, out = path("round");
    const Rows in = read_rows(file, f.output, out);
    EXPECT_EQ(in.format, f.format) << f.file;
    ASSERT_FALSE(in.names.empty()) << f.file;
    const Rows back = read_rows(out);
    EXPECT_EQ(back.format, f.format) << f.file;
    EXPECT_TRUE(back == in) << f.file;
  }
  for (const hostile::Key_words &k : hostile::key_words())
    for (hostile::Place p : {hostile::FIRST_LINE, hostile::SECOND_LINE, hostile::DEEP_INSIDE}) {
      const std::string text = hostile::fasta_with(k, p), file = path("hostile.fa"), out = path("hostile.out");
      std::ofstream(file) << text;
      const Rows in = read_rows(file, "fasta_seq", out);
      EXPECT_EQ(in.format, "fasta_seq") << text;
      EXPECT_EQ(in.names.size(), 8u) << text;
      const Rows back = read_rows(out);
      EXPECT_EQ(back.format, "fasta_seq") << text;
      EXPECT_TRUE(back == in) << text;
    }
}

// The annotation lines of a Stockholm file are not sequences of the data
// set, but for its consensus structure, the alignment's fold, which stays a
// row named "#=GC SS_cons" and is written with the rows.
TEST(ReformatInput, StockholmAnnotationLinesAreNoRowsButTheFold)
{
  const std::string file = std::string(ZV_FORMATS_TEST_DATA) + "/stockholm/good.1";
  const Rows r = read_rows(file, "fasta_aln", path("annotation.fa"));
  EXPECT_EQ(r.names, (std::vector<std::string>{"seq1", "seq2", "#=GC SS_cons"}));
  EXPECT_EQ(r.rows, (std::vector<std::string>{"AC--GUAA", "ACA-GUCC", "..<<..>>"}));
  EXPECT_EQ(zvw::slurp(path("annotation.fa")), ">seq1\nAC--GUAA\n>seq2\nACA-GUCC\n>#=GC SS_cons\n..<<..>>\n");
  const Rows s = read_rows(file, "stockholm_aln", path("annotation.sto"));
  EXPECT_EQ(s.names, r.names);
  EXPECT_NE(zvw::slurp(path("annotation.sto")).find("\n#=GC SS_cons    ..<<..>>\n"), std::string::npos);
}
