/*
 * Exercises sequence sets: declaring, growing, duplicating and recounting their lengths. Each test
 * builds a small set, applies one operation and checks the texts, the counts and the allocated
 * sizes. Two tests also compare the allocated memory before and after, so there the set and its
 * copy must be released completely.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "base/arrays.h"
#include "base/memory.h"
#include "records/sequence.h"
#include "records/small_records.h"

TEST(SequenceRecord, DeclareAndGrow) {
  double mem0 = get_alloc_mem();
  Sequence *S = declare_sequence(0, 5, 3);
  EXPECT_EQ(S->nseq, 3);
  EXPECT_EQ(S->max_nseq, 3);
  EXPECT_STREQ(S->type, "");
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(read_array_size(S->seq[i], 1), 6);
    EXPECT_STREQ(S->seq[i], "");
    EXPECT_EQ(S->templates[i][0].P, nullptr);
    EXPECT_EQ(S->templates[i][0].seq_type[0], 0);
  }
  strcpy(S->seq[0], "ACGT");
  strcpy(S->seq[2], "GG");
  // Asking for 2 sequences when 3 are allocated changes nothing, even though the length asked for
  // is larger: rows stay at 5 + 1 characters.
  EXPECT_EQ(realloc_sequence(S, 2, 10), S);
  EXPECT_EQ(read_array_size(S->seq[0], 1), 6);
  // Growing the count widens the old rows as well, to 10 + 1 characters, and keeps their text. The
  // new rows add capacity only, so nseq stays 3 while max_nseq becomes 5.
  realloc_sequence(S, 5, 10);
  EXPECT_EQ(S->max_nseq, 5);
  EXPECT_EQ(S->max_len, 10);
  EXPECT_EQ(S->nseq, 3);
  for (int i = 0; i < 5; i++) EXPECT_EQ(read_array_size(S->seq[i], 1), 11);
  EXPECT_STREQ(S->seq[0], "ACGT");
  EXPECT_STREQ(S->seq[2], "GG");
  EXPECT_STREQ(S->seq[4], "");
  EXPECT_EQ(read_array_size(S->templates, 8), 5);
  free_sequence(S, -1);
  free_sequence(nullptr, -1);
  EXPECT_EQ(get_alloc_mem(), mem0);
}

TEST(SequenceRecord, DuplicateSkipsNullRowsAndSharesTemplates) {
  double mem0 = get_alloc_mem();
  Sequence *S = declare_sequence(2, 4, 3);
  const char *seqs[3] = {"ACGT", nullptr, "GG"};
  for (int i = 0; i < 3; i++) {
    snprintf(S->name[i], 101, "n%d", i);
    if (seqs[i]) strcpy(S->seq[i], seqs[i]);
    S->len[i] = seqs[i] ? (int)strlen(seqs[i]) : 0;
    S->fasta_coor[i][0] = i + 1;
  }
  // The row is released before it is set to null; otherwise the memory comparison at the end would
  // be off.
  vfree(S->seq[1]);
  S->seq[1] = nullptr;
  // A made-up address that shows the template pointer is shared: neither the duplication nor
  // free_sequence may follow or release it.
  X_template *fake = reinterpret_cast<X_template *>(0x10);
  S->templates[2][0].P = fake;
  S->templates[2][0].seq_type[0] = 'P';
  strcpy(S->type, "DNA");
  S->weights = declare_weights(3);
  S->weights->seq_weight[2] = 0.5f;
  Sequence *D = duplicate_sequence(S);
  // The null row is left out and later rows move up, so source row 2 becomes row 1 with its name,
  // length, template and coordinate 2 + 1 = 3. Capacity stays 3. The weights are copied as they
  // stand, without closing the gap, so 0.5 is still at index 2.
  EXPECT_EQ(D->nseq, 2);
  EXPECT_EQ(D->max_nseq, 3);
  EXPECT_STREQ(D->seq[0], "ACGT");
  EXPECT_STREQ(D->seq[1], "GG");
  EXPECT_STREQ(D->name[1], "n2");
  EXPECT_EQ(D->len[1], 2);
  EXPECT_EQ(D->fasta_coor[1][0], 3);
  EXPECT_EQ(D->templates[1][0].P, fake);
  EXPECT_EQ(D->templates[1][0].seq_type[0], 'P');
  EXPECT_STREQ(D->type, "DNA");
  EXPECT_EQ(D->weights->seq_weight[2], 0.5f);
  EXPECT_NE(D->weights, S->weights);
  EXPECT_EQ(duplicate_sequence(nullptr), nullptr);
  free_sequence(D, -1);
  free_sequence(S, -1);
  EXPECT_EQ(get_alloc_mem(), mem0);
}

TEST(SequenceRecord, DuplicateCopiesGenomicInfo) {
  Sequence *S = declare_sequence(1, 1, 1);
  strcpy(S->seq[0], "A");
  S->genomic_info = static_cast<Genomic_info *>(vcalloc(1, sizeof(Genomic_info)));
  S->genomic_info[0].seg_name = static_cast<char *>(vcalloc(4, 1));
  strcpy(S->genomic_info[0].seg_name, "chr");
  S->genomic_info[0].strand = '+';
  Sequence *D = duplicate_sequence(S);
  EXPECT_STREQ(D->genomic_info[0].seg_name, "chr");
  // The segment name must be a separate text, since the loop below frees it once for each set.
  EXPECT_NE(D->genomic_info[0].seg_name, S->genomic_info[0].seg_name);
  EXPECT_EQ(D->genomic_info[0].strand, '+');
  for (Sequence *x : {S, D}) {  // free_sequence leaves genomic records to their owner
    vfree(x->genomic_info[0].seg_name);
    vfree(x->genomic_info);
    free_sequence(x, -1);
  }
}

TEST(SequenceRecord, GrowAnEmptySet) {
  Sequence *S = declare_sequence(0, 0, 0);
  // Starts with no rows at all, so every row must be made from nothing: 4 + 1 characters for a
  // sequence and 101 for a name.
  realloc_sequence(S, 2, 4);
  EXPECT_EQ(S->max_nseq, 2);
  EXPECT_EQ(read_array_size(S->seq[1], 1), 5);
  EXPECT_EQ(read_array_size(S->name[1], 1), 101);
  free_sequence(S, -1);
}

TEST(SequenceRecord, ResetLengths) {
  Sequence *S = declare_sequence(0, 6, 2);
  strcpy(S->seq[0], "ACGTAC");
  strcpy(S->seq[1], "ACG");
  // The test never fills len, so the lengths must be counted from the texts: 6 and 3.
  EXPECT_EQ(reset_sequence_len(S), S);
  EXPECT_EQ(S->max_len, 6);
  EXPECT_EQ(S->min_len, 3);
  // Ending the text early turns "ACG" into "A", and the recount must lower both this length and
  // the minimum to 1.
  S->seq[1][1] = '\0';
  reset_sequence_len(S);
  EXPECT_EQ(S->len[1], 1);
  EXPECT_EQ(S->min_len, 1);
  S->nseq = 0;
  // With no sequences there is no minimum or maximum to report, and the call returns null, as it
  // does for a null set.
  EXPECT_EQ(reset_sequence_len(S), nullptr);
  EXPECT_EQ(reset_sequence_len(nullptr), nullptr);
  free_sequence(S, -1);
}
