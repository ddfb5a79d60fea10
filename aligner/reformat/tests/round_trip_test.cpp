// Every writer whose format the suite reads back: the rows that come back
// are the rows that were written.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "formats/aln_readers.h"
#include "formats/aln_writers.h"
#include "reformat/output_dispatch.h"
#include "formats/tests/writer_test_util.h"
#include "records/alignment.h"
#include "base/memory.h"
#include "records/sequence.h"

using zvt::make_aln;
using zvw::normal;
using zvw::path;

namespace {

// Rows of more than 80 columns, so that writers which break lines have to split them and readers
// have to join them again. They have gaps at the start, inside and at the end, and names with a
// dot, an underscore and fourteen characters.
const zvt::Rows kRows = {
    {"fourteen_chars", "--MKVLACDEFGHIKLMNPQRSTVWYACDEFGHIKLMNPQRSTVWYACDEFGHIKLMNPQRSTVWYACDEFGHIKLMNPQRSTVWYWQ-TS"},
    {"seq.2", "MMKVL-ACDEFGHIKLMNPQRSTVWYACDEFGHIKLMNPQRSTVWYACDEFGHIKLMNPQRSTVWYACDEFGHIKLMNPQRSTVWYWQRT-"},
    {"s3_x", "-MKIL-ACDEFGHIKLMNPQRSTVWYACDEFGHIKL-NPQRSTVWYACDEFGHIKLMNPQRSTVWYACDEFGHIKLMNPQRSTVWY-QRTS"},
};

// One writer's format name with the reader that has to understand its output.
struct Pair {
  const char *format;
  Alignment *(*read)(const char *file);
};

// The two wrappers fix the second argument, so both readers fit the one function type in Pair.
Alignment *read_main(const char *file) { return main_read_aln(file, nullptr); }
Alignment *read_sto(const char *file) { return read_stockholm_aln(file, nullptr); }

class RoundTrip : public testing::TestWithParam<Pair> {};

// Writes the rows through main_output and reads the file back. Names have to match exactly, while
// rows are compared after normal() on both sides.
TEST_P(RoundTrip, SameRowsComeBack)
{
  const Pair &p = GetParam();
  Alignment *A = make_aln(kRows);
  A->residue_case = 2;
  Sequence_data_struc *D = declare_sequence_data_struc();
  D->A = A;
  std::string f = path(std::string("round.") + p.format);
  ASSERT_EQ(main_output(D, nullptr, nullptr, p.format, f.c_str()), 0);
  Alignment *B = p.read(f.c_str());
  ASSERT_NE(B, nullptr) << p.format;
  ASSERT_EQ(B->nseq, (int)kRows.size()) << p.format;
  for (int i = 0; i < B->nseq; i++) {
    EXPECT_STREQ(B->name[i], kRows[(size_t)i].first.c_str()) << p.format;
    EXPECT_EQ(normal(B->seq_al[i]), normal(kRows[(size_t)i].second.c_str())) << p.format << " row " << i;
  }
  // The pointer is taken before free_aln(B), because B can no longer be read afterwards.
  Sequence *S = B->S;
  free_aln(B);
  free_sequence(S, -1);
  free_aln(A);
  // Frees the shell alone, as the alignment it points to is already gone.
  vfree(D);
}

// Nucleotide rows are written with the PIR code DL: the names still come back.
TEST(RoundTripPir, NucleotideRowsKeepTheirNames)
{
  const zvt::Rows dna = {{"dna_one", "ACGTACGTAC-GTACGTACGTAA"}, {"dna_two", "ACGTACGTACGGTACGTAC-TAA"}};
  Alignment *A = make_aln(dna);
  A->residue_case = 2;
  Sequence_data_struc *D = declare_sequence_data_struc();
  D->A = A;
  std::string f = path("round_dna.pir_aln");
  ASSERT_EQ(main_output(D, nullptr, nullptr, "pir_aln", f.c_str()), 0);
  Alignment *B = main_read_aln(f.c_str(), nullptr);
  ASSERT_NE(B, nullptr);
  ASSERT_EQ(B->nseq, 2);
  EXPECT_STREQ(B->name[0], "dna_one");
  EXPECT_STREQ(B->name[1], "dna_two");
  Sequence *S = B->S;
  free_aln(B);
  free_sequence(S, -1);
  free_aln(A);
  vfree(D);
}

// The format name becomes part of the test name, so it may hold nothing but letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Writers, RoundTrip,
                         testing::Values(Pair{"fasta_aln", read_main}, Pair{"clustal_aln", read_main},
                                         Pair{"aln", read_main}, Pair{"msf_aln", read_main},
                                         Pair{"pir_aln", read_main}, Pair{"stockholm_aln", read_sto}),
                         [](const testing::TestParamInfo<Pair> &info) { return std::string(info.param.format); });

}  // namespace
