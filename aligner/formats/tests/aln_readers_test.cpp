/*
 * Runs the alignment and sequence readers on fixtures and on small files written by the tests,
 * then compares the returned records with expected rows, names and scores. Alignments are held by
 * Aln, whose destructor frees the whole chain even when an ASSERT leaves a test early. Sequence
 * sets and weights read directly are freed by hand. The last test starts blastp through the shell
 * and therefore needs it on the PATH.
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
  // next is saved and unlinked first, so that each alignment is freed on its own; free_aln hands
  // back the set, which free_sequence then releases.
  while (A) {
    Alignment *next = A->next;
    A->next = nullptr;
    free_sequence(free_aln(A), -1);
    A = next;
  }
}

struct Aln {
  Alignment *A;
  explicit Aln(Alignment *a) : A(a) {}
  ~Aln() { release(A); }
};

}  // namespace

TEST(MainReadAln, UnequalSequencesGiveNullAndLeaveTheCallersRecord) {
  Aln given(main_read_aln(fixture("fasta/good.2").c_str(), nullptr));
  EXPECT_EQ(main_read_aln(fixture("fasta/bad.2").c_str(), given.A), nullptr);
  ASSERT_EQ(given.A->nseq, 3);  // still usable
  EXPECT_STREQ(given.A->seq_al[1], "ACTGT");
  EXPECT_EQ(main_read_aln(fixture("oligo_aln/good.1").c_str(), given.A), nullptr);  // a format it does not read
  EXPECT_EQ(given.A->nseq, 3);
  EXPECT_EQ(main_read_aln(nullptr, nullptr), nullptr);
  EXPECT_EQ(main_read_aln("/nonexistent/aln", nullptr), nullptr);
}

TEST(MainReadAln, FillingAGivenAlignment) {
  std::string f = fixture("clustal/good.1");
  Aln into(main_read_aln(fixture("fasta/good.2").c_str(), nullptr));
  Sequence *old = into.A->S;
  // The old set is detached before it is freed, so that neither the reader nor release meets a
  // dangling pointer.
  into.A->S = nullptr;
  free_sequence(old, -1);
  // The reader returns the record it was given, so the result must not go into a second Aln, which
  // would free it twice.
  EXPECT_EQ(main_read_aln(f.c_str(), into.A), into.A);
  EXPECT_EQ(into.A->nseq, 2);
  EXPECT_STREQ(into.A->seq_al[1], "ACTG-T-");
}

TEST(AmpsAndSmallFiles, AmpsAlignmentScoresSimilaritiesDumpsAndFolds) {
  // After "1*" each line is one alignment column with one character per row. The lines "AC", "A "
  // and "G-" give the rows "AAG" and "C--", the blank being read as a gap.
  std::string amps = work_file("amps.txt",
                               "Index\n 1 >alpha\n 2 >beta\n\n1*\n AC\n A \n G-\n **\n");
  Aln a(read_amps_aln(amps.c_str(), nullptr));
  ASSERT_EQ(a.A->nseq, 2);
  EXPECT_STREQ(a.A->name[1], "beta");
  EXPECT_STREQ(a.A->seq_al[0], "AAG");
  EXPECT_STREQ(a.A->seq_al[1], "C--");
  // The 7 is the tenth field and the 9 the fifteenth; they are expected in pair_score_b and
  // pair_score_a. Sequences 1 and 2 of the file are indices 0 and 1.
  std::string sd = work_file("sd.txt",
                             "Index\n1 >a\n2 >b\n1 2 0 0 0 0 0 0 0 7 0 0 0 0 9 0\n");
  Weights *W = get_amps_sd_scores(sd.c_str());
  EXPECT_EQ(W->pair_score_b[1][0], 7);
  EXPECT_EQ(W->pair_score_a[0][1], 9);
  EXPECT_STREQ(W->comment, "SD WEIGHTS GENERATED WITH THE PROGRAM AMPS IN PAIRWISE MODE");
  free_weights(W);
  // b is listed first but has index 1, which shows that rows are placed by index and not by line
  // order.
  Aln s(similarities_file2aln(work_file("sim.txt", "SEQ_INDEX b 1\nSEQ_INDEX a 0\n").c_str()));
  EXPECT_EQ(s.A->nseq, 2);
  EXPECT_STREQ(s.A->name[0], "a");
  // The leading 1 is the row index, so the second row is the one replaced.
  undump_msa(s.A, work_file("dump.txt", "1 ACGTACGTAC\n").c_str());
  EXPECT_STREQ(s.A->seq_al[1], "ACGTACGTAC");
  Aln f(alifold2aln(work_file("fold.txt", "AC_GU\n((.))  -1.0\n").c_str()));
  EXPECT_STREQ(f.A->name[1], "#=GC SS_cons");
  EXPECT_STREQ(f.A->seq_al[0], "((z))");
}

TEST(BadInputs, ReadersReportWithoutCrashing) {
  // PIR and SwissProt files without records give empty sets.
  Sequence *S = get_pir_sequence(fixture("pir/bad.1").c_str(), nullptr);
  // The reader gives an empty set here, not null, so it still has to be freed.
  EXPECT_EQ(S->nseq, 0);
  free_sequence(S, -1);
  S = get_swissprot_sequence(fixture("swissprot/bad.1").c_str(), nullptr);
  EXPECT_EQ(S->nseq, 0);
  free_sequence(S, -1);
  // no separator: no alignment in the chain
  EXPECT_EQ(input_conc_aln(fixture("conc/bad.1").c_str(), nullptr), nullptr);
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
  // The empty file serves to get a path, and blastp then writes its report there.
  std::string report = work_file("blast_report.txt", "");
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
    // A local alignment may leave out the ends of a sequence, so the residues of a row only have
    // to form one unbroken piece of the original.
    EXPECT_NE(std::string(F->seq[i]).find(residues), std::string::npos) << F->name[i] << " " << row;
    EXPECT_GT(residues.size(), 60u) << F->name[i];
  }
  free_sequence(F, -1);
}
