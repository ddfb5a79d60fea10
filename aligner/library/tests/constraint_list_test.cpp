/*
 * Constraint libraries are created, copied and released here, with the focus on who owns which
 * table. A library holds a list per residue, found by sequence and residue number, and
 * append_entry grows such a list as library code would. Soft copies share the tables of their
 * source, hard copies get their own, and a third kind keeps only the sequences and starts with an
 * empty index. The tests therefore release copies before their source and read the source
 * afterwards, which fails if a shared table was freed or changed.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "base/arrays.h"
#include "library/constraint_list.h"
#include "base/memory.h"

// A set of sequences of the given lengths.
static Sequence *make_set(std::initializer_list<int> lens)
{
  // Only lengths are filled in; the letters are never written, so the sets suit tests that look at
  // table sizes and not at residues.
  int mx = 0;
  for (int l : lens) mx = std::max(mx, l);
  Sequence *S = declare_sequence(0, mx, (int)lens.size());
  int i = 0;
  for (int l : lens) S->len[i++] = l;
  S->nseq = (int)lens.size();
  return S;
}

static void append_entry(Constraint_list *CL, int s, int r, int value)
{
  // A reference to the slot in the index, because vrealloc may move the list and the new address
  // must be stored there. Element 0 holds the used length including itself: an empty list has 1,
  // and after one entry of 7 fields it has 8, with the values at 1 to 7.
  int *&list = CL->residue_index[s][r];
  int used = list[0];
  list = (int *)vrealloc(list, (used + CL->entry_len) * sizeof(int));
  for (int k = 0; k < CL->entry_len; k++) list[used + k] = value;
  list[0] = used + CL->entry_len;
}

TEST(ConstraintList, SimpleDefaults)
{
  Sequence *S = make_set({3, 5});
  Constraint_list *CL = declare_constraint_list_simple(S);
  EXPECT_EQ(CL->S, S);
  EXPECT_EQ(CL->entry_len, 7);
  EXPECT_EQ(CL->el_size, 4u);
  EXPECT_EQ(CL->weight_field, 2);
  EXPECT_EQ(CL->cpu, 1);
  EXPECT_EQ(CL->ne, 0);
  EXPECT_EQ(CL->copy_mode, 0);
  EXPECT_EQ(CL->extend_threshold, 0);
  EXPECT_STREQ(CL->clean_mode, "");
  ASSERT_NE(CL->residue_index, nullptr);
  EXPECT_EQ(read_array_size(CL->residue_index, sizeof(int **)), 2);
  // Two slots more than residues: 3 + 2 and 5 + 2. Slot 0 exists although residues start at 1, and
  // the last slot is a null pointer that ends the row.
  const int want[2] = {5, 7};
  for (int s = 0; s < 2; s++) {
    EXPECT_EQ(read_array_size(CL->residue_index[s], sizeof(int *)), want[s]);
    for (int r = 0; r < want[s] - 1; r++) {
      ASSERT_NE(CL->residue_index[s][r], nullptr);
      EXPECT_EQ(read_array_size(CL->residue_index[s][r], sizeof(int)), 1);
      EXPECT_EQ(CL->residue_index[s][r][0], 1);
    }
    EXPECT_EQ(CL->residue_index[s][want[s] - 1], nullptr);
  }
  EXPECT_EQ(read_array_size(CL->seq_for_quadruplet, sizeof(int)), 2);
  EXPECT_EQ(read_array_size(CL->ssec_matrix, sizeof(char *)), 20);
  // The plain release hands the sequences back to the caller, who must free them.
  // free_constraint_list_full takes them as well and returns null.
  EXPECT_EQ(free_constraint_list(CL), S);
  free_sequence(S, -1);

  // Without sequences there is nothing to size the index by, so the tables that depend on them
  // stay null while name and entry count are still stored.
  CL = declare_constraint_list(nullptr, "my_lib", nullptr, 12, nullptr, nullptr);
  EXPECT_EQ(CL->residue_index, nullptr);
  EXPECT_EQ(CL->seq_for_quadruplet, nullptr);
  EXPECT_STREQ(CL->list_name, "my_lib");
  EXPECT_EQ(CL->ne, 12);
  EXPECT_EQ(CL->entry_len, 7);
  EXPECT_EQ(free_constraint_list(CL), nullptr);
  EXPECT_EQ(free_constraint_list(nullptr), nullptr);
}

TEST(ConstraintListDeathTest, RetiredListArgument)
{
  Constraint_list *dummy = (Constraint_list *)vcalloc(1, sizeof(Constraint_list));
  // This exit has status 0, unlike an error, so the message is what tells it from a normal end.
  EXPECT_EXIT(declare_constraint_list(nullptr, nullptr, dummy, 0, nullptr, nullptr), testing::ExitedWithCode(0),
              "The USE of L is now Deprecated with Constraint Lists");
  vfree(dummy);
}

TEST(ConstraintList, SoftCopySharesAndLeavesSourceIntact)
{
  Sequence *S = make_set({3, 5});
  Constraint_list *L = declare_constraint_list(S, nullptr, nullptr, 0, nullptr, declare_int(4, 4));
  append_entry(L, 0, 1, 9);
  // The pointers for index and matrix are equal in both records. Releasing K must compare against
  // copy_source to spare them, and still free the translation table that L does not have.
  Constraint_list *K = duplicate_constraint_list_soft(L);
  EXPECT_EQ(K->copy_mode, 1);
  EXPECT_EQ(K->copy_source, L);
  EXPECT_EQ(K->residue_index, L->residue_index);
  EXPECT_EQ(K->matrix, L->matrix);
  // A table the copy holds alone is released with it.
  K->translation = (int *)vcalloc(2, sizeof(int));
  EXPECT_EQ(free_constraint_list(K), S);
  EXPECT_EQ(L->residue_index[0][1][0], 8);
  EXPECT_EQ(L->residue_index[0][1][7], 9);
  EXPECT_EQ(L->matrix[3][3], 0);
  EXPECT_EQ(free_constraint_list_full(L), nullptr);
}

TEST(ConstraintList, SoftCopyWithoutSourceReleasesOnlyTheRecord)
{
  Sequence *S = make_set({2});
  Constraint_list *L = declare_constraint_list_simple(S);
  Constraint_list *K = duplicate_constraint_list_soft(L);
  // With no source to compare against, shared and own tables cannot be told apart, so the release
  // must leave the tables alone and give back only the record.
  K->copy_source = nullptr;
  EXPECT_EQ(free_constraint_list(K), S);
  EXPECT_EQ(L->residue_index[0][0][0], 1);
  free_constraint_list_full(L);
}

TEST(ConstraintList, HardCopyIsIndependent)
{
  Sequence *S = make_set({3, 5});
  Constraint_list *L = declare_constraint_list(S, "lib", nullptr, 3, nullptr, declare_int(4, 4));
  // The values set from here on cover the kinds of member a copy has to handle: plain numbers,
  // text held in the record, allocated arrays, string tables and residue lists.
  L->matrix[1][2] = 7;
  L->gop = -10;
  L->gep = -1;
  L->extend_threshold = 5;
  strcpy(L->genepred_score, "nsd");
  strcpy(L->dp_mode, "myers_miller_pair_wise");
  L->master = (int *)vcalloc(2, sizeof(int));
  L->master[1] = 1;
  L->translation = (int *)vcalloc(2, sizeof(int));
  L->translation[1] = 1;
  L->comments = (char *)vcalloc(8, 1);
  strcpy(L->comments, "!CMT: x");
  strcpy(L->ssec_matrix[2], "abc");
  append_entry(L, 1, 4, 3);
  char *formats[] = {nullptr};
  (void)formats;
  L->out_aln_format = declare_char(2, 10);
  strcpy(L->out_aln_format[0], "fasta_aln");

  Constraint_list *K = duplicate_constraint_list(L);
  EXPECT_EQ(K->copy_mode, 2);
  EXPECT_NE(K->S, L->S);
  EXPECT_EQ(K->S->nseq, 2);
  EXPECT_NE(K->residue_index, L->residue_index);
  EXPECT_EQ(K->residue_index[1][4][0], 8);
  EXPECT_EQ(K->residue_index[1][4][7], 3);
  // The null slot at the end of the row, index 5 + 2 - 1 = 6, must be copied as null and not as an
  // empty list.
  EXPECT_EQ(K->residue_index[1][6], nullptr);
  EXPECT_EQ(K->matrix[1][2], 7);
  EXPECT_EQ(K->gop, -10);
  EXPECT_EQ(K->extend_threshold, 5);
  EXPECT_STREQ(K->genepred_score, "nsd");
  EXPECT_STREQ(K->dp_mode, "myers_miller_pair_wise");
  EXPECT_STREQ(K->list_name, "lib");
  EXPECT_EQ(K->ne, 3);
  EXPECT_EQ(K->master[1], 1);
  EXPECT_STREQ(K->comments, "!CMT: x");
  EXPECT_NE(K->comments, L->comments);
  EXPECT_STREQ(K->ssec_matrix[2], "abc");
  EXPECT_STREQ(K->out_aln_format[0], "fasta_aln");

  // Changing the copy leaves the source alone.
  K->gop = -3;
  K->matrix[1][2] = 0;
  // Growing a list of the copy may move it. The source must still report 8, one entry, which it
  // would not if the lists were shared.
  append_entry(K, 1, 4, 6);
  EXPECT_EQ(L->gop, -10);
  EXPECT_EQ(L->matrix[1][2], 7);
  EXPECT_EQ(L->residue_index[1][4][0], 8);

  free_constraint_list_full(K);
  // Read after the copy is gone: the source lists must survive its full release.
  EXPECT_EQ(L->residue_index[1][4][7], 3);
  EXPECT_EQ(L->translation[1], 1);
  free_char(L->out_aln_format, -1);
  free_constraint_list_full(L);
}

TEST(ConstraintList, ResidueIndexCopyAndLibComputation)
{
  EXPECT_EQ(declare_residue_index(nullptr), nullptr);
  EXPECT_EQ(duplicate_residue_index(nullptr), nullptr);
  Sequence *S = make_set({1, 2});
  Constraint_list *L = declare_constraint_list(S, nullptr, nullptr, 4, nullptr, declare_int(2, 2));
  // The sequences are shared, while the matrix and the entry count of 4 are not taken over. The
  // index is new and empty, so a library can be computed into it without touching L.
  Constraint_list *K = duplicate_constraint_list4lib_computation(L);
  EXPECT_EQ(K->S, S);
  EXPECT_EQ(K->matrix, nullptr);
  EXPECT_EQ(K->ne, 0);
  ASSERT_NE(K->residue_index, nullptr);
  EXPECT_NE(K->residue_index, L->residue_index);
  // Needs its own release function because S still belongs to L, which is read right after.
  free_constraint_list4lib_computation(K);
  EXPECT_EQ(L->residue_index[1][2][0], 1);
  // A bare index carries its sizes in its arrays, so it can be copied without a library. Sequence
  // 1 has 2 residues and so 4 slots.
  int ***copy = duplicate_residue_index(L->residue_index);
  EXPECT_EQ(read_array_size(copy[1], sizeof(int *)), 4);
  EXPECT_EQ(copy[1][3], nullptr);
  free_arrayN(copy, 3);
  free_constraint_list_full(L);
}

TEST(ConstraintList, EntryFileOfHardCopyIsItsOwn)
{
  Sequence *S = make_set({2});
  FILE *fp = tmpfile();
  Constraint_list *L = declare_constraint_list(S, nullptr, nullptr, 0, fp, nullptr);
  // Mode 2 is the hard copy, the value seen in copy_mode above. It must open a file of its own,
  // since both libraries are released in full below.
  Constraint_list *K = copy_constraint_list(L, 2);
  ASSERT_NE(K->entry_file, nullptr);
  EXPECT_NE(K->entry_file, L->entry_file);
  free_constraint_list_full(K);
  free_constraint_list_full(L);
}
