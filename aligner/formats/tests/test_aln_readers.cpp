/*
 * Runs the alignment readers on fixtures and small written files and compares names, rows and
 * lengths. Bad input has two outcomes: some calls return null, others print a message and end the
 * process, which is tested in a child. A reader returns an Alignment that may point to a set and
 * to a next alignment; Aln holds it and release frees the whole chain.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "readers_env.h"
#include "formats/aln_readers.h"
#include "formats/gotoh_reader.h"
#include "formats/seq_readers.h"
#include "records/alignment.h"
#include "records/sequence.h"
#include "records/small_records.h"

namespace {

// Frees an alignment chain and the sets it points to.
void release(Alignment *A) {
  // The link is saved and cleared before the record is freed, as it cannot be read afterwards.
  // free_aln hands back the set of the record, which is freed in turn.
  while (A) {
    Alignment *next = A->next;
    A->next = nullptr;
    free_sequence(free_aln(A), -1);
    A = next;
  }
}

// Owns a chain until the end of the test, also when an ASSERT returns early. One chain must have
// one owner, or it is freed twice.
struct Aln {
  Alignment *A;
  explicit Aln(Alignment *a) : A(a) {}
  ~Aln() { release(A); }
};

}  // namespace

TEST(MainReadAln, FastaRowsAndNormalForm) {
  Aln a(main_read_aln(fixture("fasta/good.2").c_str(), nullptr));
  ASSERT_NE(a.A, nullptr);
  ASSERT_EQ(a.A->nseq, 3);
  EXPECT_STREQ(a.A->seq_al[0], "AC-GT");
  EXPECT_STREQ(a.A->seq_al[2], "A--GT");
  EXPECT_EQ(a.A->len_aln, 5);
  ASSERT_NE(a.A->S, nullptr);
  // The set holds the row without gaps: A--GT becomes AGT.
  EXPECT_STREQ(a.A->S->seq[2], "AGT");
  EXPECT_STREQ(a.A->file[1], fixture("fasta/good.2").c_str());
}

TEST(MainReadAln, UnequalSequencesGiveNullAndLeaveTheCallersRecord) {
  Aln given(main_read_aln(fixture("fasta/good.2").c_str(), nullptr));
  EXPECT_EQ(main_read_aln(fixture("fasta/bad.2").c_str(), given.A), nullptr);
  ASSERT_EQ(given.A->nseq, 3);  // still usable
  EXPECT_STREQ(given.A->seq_al[1], "ACTGT");
  // main_read_aln does not take this file, although read_stockholm_aln reads the same fixture in a
  // test below.
  EXPECT_EQ(main_read_aln(fixture("stockholm/good.1").c_str(), given.A), nullptr);
  EXPECT_EQ(given.A->nseq, 3);
  EXPECT_EQ(main_read_aln(nullptr, nullptr), nullptr);
  EXPECT_EQ(main_read_aln("/nonexistent/aln", nullptr), nullptr);
}

TEST(MainReadAln, KindPrefixAndFillingAGivenAlignment) {
  std::string f = fixture("clustal/good.1");
  // The letter S in front of the path names the kind of file and must be taken off before opening
  // it.
  Aln a(main_read_aln(("S" + f).c_str(), nullptr));
  ASSERT_NE(a.A, nullptr);
  EXPECT_EQ(a.A->nseq, 2);
  Aln into(main_read_aln(fixture("fasta/good.2").c_str(), nullptr));
  // The set is detached before it is freed, so the reader does not find a pointer to freed memory
  // in the record it fills.
  Sequence *old = into.A->S;
  into.A->S = nullptr;
  free_sequence(old, -1);
  // The reader returns the record it was given. It already belongs to into, so the result is not
  // wrapped in a second Aln.
  EXPECT_EQ(main_read_aln(f.c_str(), into.A), into.A);
  EXPECT_EQ(into.A->nseq, 2);
  EXPECT_STREQ(into.A->seq_al[1], "ACTG-T-");
}

TEST(ClustalReader, BlocksNumbersAndConservationLines) {
  Aln a(main_read_aln(fixture("clustal/good.1").c_str(), nullptr));
  ASSERT_NE(a.A, nullptr);
  EXPECT_STREQ(a.A->name[0], "seq1");
  EXPECT_STREQ(a.A->seq_al[0], "AC-GTTT");
  EXPECT_STREQ(a.A->seq_al[1], "ACTG-T-");
}

TEST(ClustalReader, AllGapColumnsGoAndNamesAreCleaned) {
  Aln a(main_read_aln(fixture("clustal/good.2").c_str(), nullptr));
  ASSERT_NE(a.A, nullptr);
  EXPECT_STREQ(a.A->name[0], "a_b");
  EXPECT_STREQ(a.A->seq_al[0], "ACG");
  EXPECT_STREQ(a.A->seq_al[1], "AGG");
  // Columns with gaps in both rows are removed, so the length counts just the three that remain.
  EXPECT_EQ(a.A->len_aln, 3);
}

TEST(ClustalReaderDeathTest, BlankLineInsideABlockEndsTheRun) {
  std::string f = fixture("clustal/bad.1");
  // The pattern (.|\n)* spans the lines between the two messages, both of which must appear in
  // this order.
  EXPECT_EXIT(read_aln(f.c_str(), nullptr), testing::ExitedWithCode(1),
              "NOT an MSA in Clustalw format(.|\n)*Could Not Read File .*clustal/bad.1 \\[FATAL:ZORVAK\\]");
}

TEST(StockholmReader, AnnotationRowKeepsItsName) {
  Aln a(read_stockholm_aln(fixture("stockholm/good.1").c_str(), nullptr));
  ASSERT_NE(a.A, nullptr);
  ASSERT_EQ(a.A->nseq, 3);
  EXPECT_STREQ(a.A->name[0], "seq1");
  EXPECT_STREQ(a.A->seq_al[0], "AC--GUAA");
  // The name keeps its blank, where translate_name would cut a name at the first one. The dots of
  // the row stay dots, while the gaps of seq1 are dashes.
  EXPECT_STREQ(a.A->name[2], "#=GC SS_cons");
  EXPECT_STREQ(a.A->seq_al[2], "..<<..>>");
}

TEST(MsfReader, BlocksAndGapSymbols) {
  Aln a(main_read_aln(fixture("msf/good.1").c_str(), nullptr));
  ASSERT_NE(a.A, nullptr);
  ASSERT_EQ(a.A->nseq, 2);
  EXPECT_STREQ(a.A->seq_al[0], "AC-GTAA");
  EXPECT_STREQ(a.A->seq_al[1], "ACTG-CC");
}

TEST(MsfReaderDeathTest, RowsOutOfOrderEndTheRun) {
  std::string f = fixture("msf/bad.1");
  EXPECT_EXIT(read_msf_aln(f.c_str(), nullptr), testing::ExitedWithCode(1),
              "s1 Vs s2(.|\n)*file .*msf/bad.1 does not have a legal msf format \\[FATAL:ZORVAK\\]");
}

TEST(BlastReaderDeathTest, UnknownReportEndsTheRun) {
  for (const char *name : {"fasta/good.1", "blast/bad.1"}) {  // bad.1: a report without its statistics
    std::string f = fixture(name);
    // The empty pattern matches any message, so only the exit code is checked.
    EXPECT_EXIT(read_blast_aln(f.c_str(), nullptr), testing::ExitedWithCode(1), "") << name;
  }
}

TEST(ConcatenatedReader, ChainOfAlignmentsWithAtSigns) {
  Aln a(input_conc_aln(fixture("conc/good.1").c_str(), nullptr));
  ASSERT_NE(a.A, nullptr);
  EXPECT_EQ(a.A->nseq, 2);
  // An @ inside a name must stay part of the name.
  EXPECT_STREQ(a.A->name[1], "b@x");
  ASSERT_NE(a.A->next, nullptr);
  EXPECT_STREQ(a.A->next->seq_al[1], "GAG");
  EXPECT_EQ(a.A->next->next, nullptr);
}

TEST(NumberReader, BlocksHeaderAndCase) {
  Aln a(read_number_aln(fixture("number/good.1").c_str(), nullptr));
  ASSERT_EQ(a.A->nseq, 2);
  EXPECT_STREQ(a.A->name[0], "alpha");
  EXPECT_STREQ(a.A->seq_al[0], "acgtacgg");
  EXPECT_STREQ(a.A->seq_al[1], "ac-tacgg");
  // The header line is kept as a comment of the alignment and not read as a row.
  EXPECT_STREQ(a.A->aln_comment[0], "header of the block file");
  EXPECT_EQ(a.A->len_aln, 8);
}

TEST(NumberReaderDeathTest, DuplicatedNamesStopUnlessAllowed) {
  std::string f = fixture("number/bad.1");
  EXPECT_EXIT(read_number_aln(f.c_str(), nullptr), testing::ExitedWithCode(1),
              "Sequence alpha Duplicated in File .* \\[FATAL:ZORVAK\\]");
  // The refusal above ran in a child without the variable. It is set for this one call and removed
  // at once, so that later tests again see duplicates refused.
  setenv("ALLOW_DUPLICATE", "1", 1);
  Aln a(read_number_aln(f.c_str(), nullptr));
  unsetenv("ALLOW_DUPLICATE");
  // Both rows of the same name are kept.
  EXPECT_EQ(a.A->nseq, 2);
}

TEST(GotohReader, BlocksBarsAndFourthWordNames) {
  Aln a(read_gotoh_aln(fixture("gotoh/good.1").c_str(), nullptr));
  ASSERT_NE(a.A, nullptr);
  ASSERT_EQ(a.A->nseq, 2);
  EXPECT_STREQ(a.A->name[1], "second");
  EXPECT_STREQ(a.A->seq_al[0], "acgtt");
  EXPECT_STREQ(a.A->seq_al[1], "ac-gg");
  // len counts residues and len_aln columns: ac-gg has 4 and 5.
  EXPECT_EQ(a.A->len[1], 4);
  EXPECT_EQ(a.A->len_aln, 5);
  EXPECT_EQ(read_gotoh_aln("/nonexistent/gotoh", nullptr), nullptr);
}

TEST(GotohReaderDeathTest, DuplicatedNamesStop) {
  std::string f = fixture("gotoh/bad.1");
  EXPECT_EXIT(read_gotoh_aln(f.c_str(), nullptr), testing::ExitedWithCode(1),
              "WARNING \\(get_amps_seq_name\\): Sequence s1 Duplicated in File .*\\[FATAL:ZORVAK\\]");
}

TEST(AmpsAndSmallFiles, AmpsAlignmentScoresSimilaritiesDumpsAndFolds) {
  // After the 1* line each line is one column, with one character per sequence: AC, then A and a
  // blank, then G-. Read downwards, alpha is AAG and beta C--, the blank counting as a gap.
  std::string amps = work_file("amps.txt",
                               "Index\n 1 >alpha\n 2 >beta\n\n1*\n AC\n A \n G-\n **\n");
  Aln a(read_amps_aln(amps.c_str(), nullptr));
  ASSERT_EQ(a.A->nseq, 2);
  EXPECT_STREQ(a.A->name[1], "beta");
  EXPECT_STREQ(a.A->seq_al[0], "AAG");
  EXPECT_STREQ(a.A->seq_al[1], "C--");
  // Sequences are numbered from 1 in the file and from 0 in the tables. The tenth number of the
  // pair line, 7, goes to pair_score_b and the fifteenth, 9, to pair_score_a.
  std::string sd = work_file("sd.txt",
                             "Index\n1 >a\n2 >b\n1 2 0 0 0 0 0 0 0 7 0 0 0 0 9 0\n");
  Weights *W = get_amps_sd_scores(sd.c_str());
  EXPECT_EQ(W->pair_score_b[1][0], 7);
  EXPECT_EQ(W->pair_score_a[0][1], 9);
  EXPECT_STREQ(W->comment, "SD WEIGHTS GENERATED WITH THE PROGRAM AMPS IN PAIRWISE MODE");
  free_weights(W);
  // The index decides the place and not the order of the lines, so a comes first although it is
  // listed second.
  Aln s(similarities_file2aln(work_file("sim.txt", "SEQ_INDEX b 1\nSEQ_INDEX a 0\n").c_str()));
  EXPECT_EQ(s.A->nseq, 2);
  EXPECT_STREQ(s.A->name[0], "a");
  // The dump gives a row index and its text, the form dump_msa writes. Row 1 takes ten characters
  // although the alignment was made from names alone.
  undump_msa(s.A, work_file("dump.txt", "1 ACGTACGTAC\n").c_str());
  EXPECT_STREQ(s.A->seq_al[1], "ACGTACGTAC");
  Aln f(alifold2aln(work_file("fold.txt", "AC_GU\n((.))  -1.0\n").c_str()));
  EXPECT_STREQ(f.A->name[1], "#=GC SS_cons");
  // The dot of the fold is turned into z and the number behind the fold is dropped.
  EXPECT_STREQ(f.A->seq_al[0], "((z))");
}

TEST(BadInputs, ReadersReportWithoutCrashing) {
  // PIR and SwissProt files without records give empty sets.
  Sequence *S = get_pir_sequence(fixture("pir/bad.1").c_str(), nullptr);
  // The set is empty but not null, so it still has to be freed. The chain reader at the end
  // returns null instead, which leaves nothing to free.
  EXPECT_EQ(S->nseq, 0);
  free_sequence(S, -1);
  S = get_swissprot_sequence(fixture("swissprot/bad.1").c_str(), nullptr);
  EXPECT_EQ(S->nseq, 0);
  free_sequence(S, -1);
  // no separator: no alignment in the chain
  EXPECT_EQ(input_conc_aln(fixture("conc/bad.1").c_str(), nullptr), nullptr);
}

TEST(StockholmReaderDeathTest, RowsSplitOverBlocksEndTheRun) {
  std::string f = fixture("stockholm/bad.1");
  EXPECT_EXIT(read_stockholm_aln(f.c_str(), nullptr), testing::ExitedWithCode(1),
              "NOT an MSA in Clustalw format(.|\n)*Could Not Read File .*stockholm/bad.1 \\[FATAL:ZORVAK\\]");
}

TEST(MainReadAlnDeathTest, ClustalBlankLineInBlockExitsThroughMainReadAln) {
  // Another test gives this fixture to read_aln directly. Through main_read_aln the failure must
  // end the process as well, where unequal FASTA rows give null.
  std::string f = fixture("clustal/bad.1");
  EXPECT_EXIT(main_read_aln(f.c_str(), nullptr), testing::ExitedWithCode(1),
              "Could Not Read File .*clustal/bad.1 \\[FATAL:ZORVAK\\]");
}

TEST(BlastReader, TextReportBecomesQueryAnchoredRows) {
  Aln a(read_blast_aln(fixture("blast/good.1").c_str(), nullptr));
  ASSERT_NE(a.A, nullptr);
  ASSERT_EQ(a.A->nseq, 3);
  EXPECT_STREQ(a.A->name[0], "q1");
  EXPECT_STREQ(a.A->seq_al[0], "ACDEFGHI");
  EXPECT_STREQ(a.A->name[1], "sp|P1|A");
  // The hit is laid out over the eight columns of the query. Places it does not cover, under A, H
  // and I, are filled with dashes.
  EXPECT_STREQ(a.A->seq_al[1], "-CDKFA--");
}

// blastp -query HBA_HUMAN -subject HBB_HUMAN -outfmt 4 (real/fam1.seqs), by
// Debian's ncbi-blast+ 2.12: rows Query_1 and Subject_1 in two blocks.
TEST(BlastReader, QueryAnchoredReportOfBlastp) {
  Aln a(read_blast_aln(fixture("blast/good.2").c_str(), nullptr));
  ASSERT_NE(a.A, nullptr);
  ASSERT_EQ(a.A->nseq, 2);
  // The rows of the report carry the labels Query_1 and Subject_1, so the reader has to take the
  // real names from elsewhere in the report.
  EXPECT_STREQ(a.A->name[0], "HBA_HUMAN");
  EXPECT_STREQ(a.A->name[1], "HBB_HUMAN");
  // The query has gaps of its own here, so the columns where the subject has extra residues are
  // kept.
  EXPECT_STREQ(a.A->seq_al[0],
               "LSPADKTNVKAAWGKVGAHAGEYGAEALERMFLSFPTTKTYFPHF-DLS-----HGSAQVKGHGKKVADALTNAVAHVDDMPNALSALSDLHAHKL");
  EXPECT_STREQ(a.A->seq_al[1],
               "LTPEEKSAVTALWGKV--NVDEVGGEALGRLLVVYPWTQRFFESFGDLSTPDAVMGNPKVKAHGKKVLGAFSDGLAHLDNLKGTFATLSELHCDKL");
}

// blastp itself on one query and two subjects: the second subject's pair
// ends inside the second block.
TEST(BlastReader, BlastpReportOfBundledProteins) {
  Sequence *F = get_fasta_sequence(fixture("real/fam1.seqs").c_str(), nullptr);
  ASSERT_NE(F, nullptr);
  ASSERT_GE(F->nseq, 3);
  std::string q = work_file("blast_q.fa", std::string(">") + F->name[0] + "\n" + F->seq[0] + "\n");
  std::string s = work_file("blast_s.fa", std::string(">") + F->name[1] + "\n" + F->seq[1] + "\n>" + F->name[2] +
                                              "\n" + F->seq[2] + "\n");
  // An empty file is made just to get a path that blastp can write to.
  std::string report = work_file("blast_report.txt", "");
  // Needs blastp on the search path; any failure gives a status other than 0 and stops the test.
  // The quotes keep paths with blanks in one piece.
  ASSERT_EQ(std::system(("blastp -query '" + q + "' -subject '" + s + "' -outfmt 4 -out '" + report + "'").c_str()), 0);
  Aln a(read_blast_aln(report.c_str(), nullptr));
  ASSERT_NE(a.A, nullptr);
  ASSERT_EQ(a.A->nseq, 3);
  for (int i = 0; i < 3; i++) {
    EXPECT_STREQ(a.A->name[i], F->name[i]);
    std::string row = a.A->seq_al[i], residues;
    EXPECT_EQ((int)row.size(), a.A->len_aln);
    for (char c : row)
      if (c != '-') residues += c;
    // A local alignment may cover only part of a protein, so the row without gaps must be an
    // unbroken piece of the input and need not equal it.
    EXPECT_NE(std::string(F->seq[i]).find(residues), std::string::npos) << F->name[i] << " " << row;
    // An empty row would pass the search above, since an empty string is found in every string;
    // asking for more than 60 residues rules that out.
    EXPECT_GT(residues.size(), 60u) << F->name[i];
  }
  free_sequence(F, -1);
}
