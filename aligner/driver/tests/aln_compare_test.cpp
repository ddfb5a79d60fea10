// The aln_compare sub-program run through the built zorvak: scores of an
// alignment against itself and against hand-computed references, report
// letters, brackets, the sequence check and the option errors.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "driver_test_support.h"

namespace {

// Each test builds a Sandbox, writes small alignments into it, has compare() start the program on
// them and checks the exit status and the captured output and error text. The expected figures
// follow from REF and TEST residue by residue, so changing a gap or letter in these constants
// invalidates the percentages and totals further down. Column widths are part of the expectations
// too, because the report text is matched literally, blanks included.
const char *REF =
    "CLUSTAL W (1.83) multiple sequence alignment\n\n"
    "a               AC-DE\n"
    "b               AC-DE\n"
    "c               ACGDE\n";
// column 3 and 4 moved in row a: 3 of 5 columns and 10 of 11 pairs stay
const char *TEST =
    "CLUSTAL W (1.83) multiple sequence alignment\n\n"
    "a               ACD-E\n"
    "b               AC-DE\n"
    "c               ACGDE\n";

// Puts the sub-program selection ahead of the test's own options, so callers list just what
// follows it. The status is not checked here; each test decides whether failure is expected.
Zorvak_run compare(const Sandbox &box, std::vector<std::string> extra) {
  std::vector<std::string> args = {"-other_pg", "aln_compare"};
  args.insert(args.end(), extra.begin(), extra.end());
  return box.run(args);
}

TEST(AlnCompare, IdenticalAlignmentsScoreFull) {
  Sandbox box;
  const std::string t = box.write("t.aln", REF);
  const Zorvak_run run = compare(box, {"-al1", t, "-al2", t, "-io_format", "hts"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The row starts with the file name without its extension, then the number of sequences.
  EXPECT_NE(run.out.find("t             3      "), std::string::npos) << run.out;
  // 12 aligned pairs, each counted from both residues
  EXPECT_NE(run.out.find("100.0 [100.0]   [   24]\n"), std::string::npos) << run.out;
  // Two blanks before the zero make this match a zero score but not the tail of 100.0.
  EXPECT_EQ(run.out.find("  0.0"), std::string::npos) << run.out;
  // Row a covers the pairs that involve a: 4 with b and 4 with c, doubled to 16.
  EXPECT_NE(run.out.find("a          ..           100.0   100.0 [100.0]   [   16]\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(std::string(16 + 37, '*') + "\nseq1       seq2          Sim   [ALL]"), std::string::npos)
      << run.out;
}

// The percentages are taken over the pairs of -al1. With TEST there, 10 of its 11 pairs are in
// REF, giving 90.9 and a doubled total of 22; swapping the files would divide by REF's 12 pairs
// and give 83.3.
TEST(AlnCompare, ShiftedCopyGivesHandComputedScores) {
  Sandbox box;
  const std::string ref = box.write("ref.aln", REF), test = box.write("test.aln", TEST);
  const Zorvak_run sp = compare(box, {"-al1", test, "-al2", ref, "-io_format", "t"});
  ASSERT_EQ(sp.status, 0) << sp.err;
  EXPECT_NE(sp.out.find(" 90.9 [100.0]   [   22]\n"), std::string::npos) << sp.out;
  const Zorvak_run tc = compare(box, {"-al1", test, "-al2", ref, "-compare_mode", "tc", "-io_format", "t"});
  ASSERT_EQ(tc.status, 0) << tc.err;
  // the bracketed share and the total stay 0 in this mode
  EXPECT_NE(tc.out.find(" 60.0 [  0.0]   [    0]\n"), std::string::npos) << tc.out;
  // Column 4 separates this mode from the default one. Its b-c pair of D's exists in REF, but
  // there a's D stands in the same column, so the column as a whole is not confirmed and 10 pairs
  // drop to 9.
  const Zorvak_run col = compare(box, {"-al1", test, "-al2", ref, "-compare_mode", "column", "-io_format", "t"});
  ASSERT_EQ(col.status, 0) << col.err;
  // confirmed columns hold 3 + 3 + 3 of the 11 pairs
  EXPECT_NE(col.out.find(" 81.8 [100.0]   [   22]\n"), std::string::npos) << col.out;
}

TEST(AlnCompare, ReportLettersAndBrackets) {
  Sandbox box;
  const std::string ref = box.write("ref.aln", REF), test = box.write("test.aln", TEST);
  const Zorvak_run pt = compare(box, {"-al1", test, "-al2", ref, "-io_format", "pt"});
  ASSERT_EQ(pt.status, 0) << pt.err;
  // The rows come out in the order of the format letters: "pt" puts the pair rows before the
  // total, while "Hhtsp" in a later test puts the total first.
  const size_t pair = pt.out.find("a          b"), total = pt.out.find("test          3");
  ASSERT_NE(pair, std::string::npos) << pt.out;
  ASSERT_NE(total, std::string::npos) << pt.out;
  EXPECT_LT(pair, total);
  // Here -sep is followed by another option, so it gets no value and the brackets turn into
  // blanks; -al1 must still be read as an option.
  const Zorvak_run blank = compare(box, {"-sep", "-al1", test, "-al2", ref, "-io_format", "t"});
  EXPECT_NE(blank.out.find(" 90.9  100.0        22 \n"), std::string::npos) << blank.out;
  // The first character selects the bracket pair, and the closing brace is supplied to match; the
  // x leaves no trace in the row.
  const Zorvak_run curly = compare(box, {"-al1", test, "-al2", ref, "-io_format", "t", "-sep", "{x"});
  EXPECT_NE(curly.out.find(" 90.9 {100.0}   {   22}\n"), std::string::npos) << curly.out;
  // The whole output is compared, so H alone must print the two file names and no score rows.
  const Zorvak_run large = compare(box, {"-al1", test, "-al2", ref, "-io_format", "H"});
  EXPECT_EQ(large.out, "AL1: " + test + "\nAL2: " + ref + "\n");
}

TEST(AlnCompare, AgreementWrittenByCase) {
  Sandbox box;
  const std::string ref = box.write("ref.aln", REF), test = box.write("test.aln", TEST);
  const std::string out = box.path("case.fa");
  const Zorvak_run run = compare(box, {"-al1", test, "-al2", ref, "-io_format", "x", "-output_aln", "-output_aln_file",
                                       out, "-output_aln_format", "fasta_aln"});
  ASSERT_EQ(run.status, 0) << run.err;
  // Lower case marks the residues of the one pair REF lacks, a's D against c's G. The D's of b and
  // c stay upper case because their pair is in REF.
  EXPECT_EQ(read_file(out), ">a\nACd-E\n>b\nAC-DE\n>c\nACgDE\n");
}

// A residue of al1 that al2 lacks (a's last K) is hidden, marked '>';
// the annotation layer sorts the pairs into the 3d_ali categories.
const char *TEST_EXTRA =
    "CLUSTAL W (1.83) multiple sequence alignment\n\n"
    "a               ACD-EK\n"
    "b               AC-DE-\n"
    "c               ACGDE-\n";
// One letter per residue, gaps not counted: a has five letters because TEST_EXTRA gives it the
// extra K.
const char *LAYER = ">a\nhhbbh\n>b\nhhbb\n>c\nhebbe\n";

// The [struc] score counts pairs whose two letters agree, h,h or b,b here. That is 7 of the 11
// pairs, hence [ 63.6], and 6 of those 7 are in REF, hence 85.7. Sim averages the pair identities:
// (100 + 75 + 100) / 3 = 91.7.
TEST(AlnCompare, CategoriesOfAnAnnotationLayer) {
  Sandbox box;
  const std::string ref = box.write("ref.aln", REF), test = box.write("test.aln", TEST_EXTRA);
  const std::string layer = box.write("ss.fa", LAYER), out = box.path("case.fa");
  const Zorvak_run sp = compare(box, {"-al1", test, "-al2", ref, "-st", layer, "pep", "-io_cat", "3d_ali",
                                      "-io_format", "Hhtsp", "-print_pair", "-output_aln", "-output_aln_modif", "x",
                                      "-output_aln_threshold", "60", "-output_aln_file", out,
                                      "-output_aln_format", "fasta_aln"});
  ASSERT_EQ(sp.status, 0) << sp.err;
  EXPECT_EQ(sp.out, "AL1: " + test + "\nAL2: " + ref + "\nST 0: " + layer +
                        " [pep]/[*x ]\n"
                        "*********************************************************************\n"
                        "seq1       seq2          Sim   [struc]         [tot]           Tot  \n"
                        "test          3          91.7    85.7 [ 63.6]    90.9 [100.0]   [   22]\n"
                        "a          ..            87.5    80.0 [ 71.4]    85.7 [100.0]   [   14]\n"
                        "b          ..           100.0   100.0 [ 71.4]   100.0 [100.0]   [   14]\n"
                        "c          ..            87.5    75.0 [ 50.0]    87.5 [100.0]   [   16]\n"
                        "a          b            100.0   100.0 [100.0]   100.0 [100.0]   [    6]\n"
                        "a          c             75.0    50.0 [ 50.0]    75.0 [100.0]   [    8]\n"
                        "b          c            100.0   100.0 [ 50.0]   100.0 [100.0]   [    8]\n");
  // With the x setting, residues under the threshold of 60 become x instead of lower case: a's D
  // and c's G have their single pair unconfirmed, so they score 0.
  EXPECT_EQ(read_file(out), ">a\nACx-E>\n>b\nAC-DE-\n>c\nACxDE-\n");
  // one line per pair and category it falls in
  std::map<std::string, int> pairs;
  // The step of 6 skips the "HERE: " just matched, and the rest of the line becomes the key. The
  // D-G pair, for example, is printed from both residues and for both [struc] and [tot], which
  // makes 4 lines of b,b,N.
  for (size_t at = 0; (at = sp.err.find("HERE: ", at)) != std::string::npos; at += 6)
    pairs[sp.err.substr(at + 6, sp.err.find('\n', at) - at - 6)]++;
  EXPECT_EQ(pairs, (std::map<std::string, int>{{"b,b,N", 4}, {"b,b,Y", 8}, {"b,e,Y", 2}, {"e,b,Y", 2},
                                               {"e,h,Y", 2}, {"h,e,Y", 2}, {"h,h,Y", 16}}))
      << sp.err;

  // the same layer under the two column modes (tc leaves the bracketed
  // shares and the total at 0), the similarity taken in al2
  const std::vector<std::pair<std::string, std::string>> modes = {
      {"tc",
       "test          3         100.0    33.3 [  0.0]    60.0 [  0.0]   [    0]\n"
       "a          b            100.0   100.0 [  0.0]   100.0 [  0.0]   [    0]\n"
       "a          c            100.0    50.0 [  0.0]    75.0 [  0.0]   [    0]\n"
       "b          c            100.0    50.0 [  0.0]    75.0 [  0.0]   [    0]\n"},
      {"column",
       "test          3         100.0    71.4 [ 63.6]    81.8 [100.0]   [   22]\n"
       "a          b            100.0   100.0 [100.0]   100.0 [100.0]   [    6]\n"
       "a          c            100.0    50.0 [ 50.0]    75.0 [100.0]   [    8]\n"
       "b          c            100.0    50.0 [ 50.0]    75.0 [100.0]   [    8]\n"},
  };
  // Even the pair rows judge a column by all three sequences: b-c falls from 100.0 to 75.0 because
  // column 4 lacks a's D. Under tc, [struc] takes columns 1, 3 and 4, where all pairs agree in
  // letter, and just column 1 is confirmed: 33.3. Sim is 100.0 since REF aligns identical
  // residues.
  for (const auto &m : modes) {
    const Zorvak_run run = compare(box, {"-al1", test, "-al2", ref, "-st", layer, "pep", "-io_cat", "3d_ali",
                                         "-sim_aln", "al2", "-sim_cat", "3d_ali", "-io_format", "tp",
                                         "-compare_mode", m.first});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, m.second) << m.first;
  }
}

TEST(AlnCompare, SequenceCheck) {
  Sandbox box;
  const std::string ref = box.write("ref.aln", REF);
  // Lower case in a and the missing gaps must not count as differences, so this check prints
  // nothing.
  const std::string same = box.write("same.fa", ">a\nacde\n>b\nACDE\n>c\nACGDE\n");
  // Sequence c is left out and b gains a K, so one run yields all three messages; the absence of c
  // shows up just in the count of sequences.
  const std::string other = box.write("other.fa", ">a\nACDE\n>b\nACDEK\n");
  Zorvak_run run = compare(box, {"-al1", ref, "-pep2", same});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  run = compare(box, {"-al1", ref, "-pep2", other, "-count"});
  EXPECT_EQ(run.out,
            "Number of seq: 3 3\na               4 4\nb               4 4\nc               5 5\n"
            "DIFFERENCE TYPE 1: Different number of sequences   3/  2"
            "DIFFERENCE TYPE 2: b is different in the 2 files\n"
            "DIFFERENCE TYPE 3: b has != length in the 2 files (4-5)\n"
            "\nDIFFERENCES found between:\n\t" + ref + "\n\t" + other + "\n**********\n\n");
}

// Files whose names start with "-" are read as the values of -al1 and -al2;
// a missing one is still named.
TEST(AlnCompare, FileNamesStartingWithADash) {
  Sandbox box;
  box.write("-ref.aln", REF);
  box.write("-test.aln", TEST);
  // Unlike the valueless -sep above, -al1 and -al2 take the next word even when it begins with a
  // dash.
  const Zorvak_run run = compare(box, {"-al1", "-test.aln", "-al2", "-ref.aln", "-io_format", "t"});
  ASSERT_EQ(run.status, 0) << run.err;
  const Zorvak_run plain = compare(box, {"-al1", box.write("test.aln", TEST), "-al2", box.write("ref.aln", REF),
                                         "-io_format", "t"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  // the same figures after the file name column ("%-13s")
  ASSERT_GT(run.out.size(), 13u);
  // The names differ in length but are padded to the same width, so the rows agree from position
  // 13 on. The size check before this keeps substr from throwing on short output.
  EXPECT_EQ(run.out.substr(13), plain.out.substr(13)) << run.out;
  const Zorvak_run missing = compare(box, {"-al1", "-test.aln", "-al2", "-missing.aln"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("-missing.aln DOES NOT EXIST[FATAL:ZORVAK]"), std::string::npos) << missing.err;
}

TEST(AlnCompare, Errors) {
  Sandbox box;
  const std::string ref = box.write("ref.aln", REF);
  // An unknown option stops the run before anything reaches the output, even though -al1 is valid.
  Zorvak_run run = compare(box, {"-al1", ref, "-frob"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("\nOPTION -frob UNKNOWN[FATAL]\n"), std::string::npos);
  EXPECT_EQ(run.out, "");
  run = compare(box, {"-al1", ref, "-al2", box.path("missing.aln")});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("ERROR: " + box.path("missing.aln") + " DOES NOT EXIST[FATAL:ZORVAK]"), std::string::npos);
  // Nothing follows -al1, so there is no word to take as its value, dashed or not.
  run = compare(box, {"-al1"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("\nOPTION -al1 NEEDS A VALUE[FATAL]\n"), std::string::npos) << run.err;
  // Without options the program lists its options on the error stream and still exits with 0, so
  // the status alone does not show that a comparison took place.
  run = compare(box, {});
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.err.find("-output_aln_motif     [lower]\n"), std::string::npos);
}

}  // namespace
