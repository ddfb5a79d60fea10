/*
 * Checks that a sequence finds its structure file through its template, that an RNA record takes
 * its sizes from the set, and that a file list grows name by name.
 */
#include "formats/set_utils.h"

#include <gtest/gtest.h>

#include <string>

#include "alnutil/templates.h"
#include "formats/similarity_files.h"
#include "base/arrays.h"
#include "base/memory.h"
#include "records/sequence.h"

TEST(SetUtils, StructureFileListAndRnaRecord) {
  Sequence *S = declare_sequence(4, 4, 2);
  strcpy(S->name[0], "a");
  strcpy(S->seq[0], "ACGU");
  // Without a template there is no structure file, so the answer is null.
  EXPECT_EQ(seq_is_pdb_struc(S, 0), nullptr);
  X_template *X = fill_X_template("a", "x.pdb", "_P_");
  // The template owns its file name, so the old one is freed before the new one goes in.
  vfree(X->template_file);
  X->template_file = static_cast<char *>(vcalloc(10, 1));
  strcpy(X->template_file, "/d/x.pdb");
  set_seq_template(S, 0, X);
  EXPECT_STREQ(seq_is_pdb_struc(S, 0), "/d/x.pdb");
  EXPECT_EQ(seq_is_pdb_struc(nullptr, 0), nullptr);

  Rna_numbering *R = declare_rna_structure_num(S);
  EXPECT_EQ(read_array_size(R->pairs, sizeof(int *)), 4);
  EXPECT_EQ(read_array_size(R->helices[3], sizeof(int)), 3);
  EXPECT_EQ(R->n_pairs, 0);
  free_rna_numbering(R);
  free_seq_templates(S);
  free_sequence(S, -1);

  Sequence *L = nullptr;
  // A null list starts a new one; the result must replace L after each call.
  for (int i = 0; i < 12; i++) L = add_file2file_list(("file_" + std::to_string(i) + ".txt").c_str(), L);
  ASSERT_EQ(L->nseq, 12);
  EXPECT_STREQ(L->name[0], "file_0.txt");
  EXPECT_STREQ(L->name[11], "file_11.txt");
  // A name far longer than the earlier ones must be kept whole.
  std::string longer(300, 'n');
  L = add_file2file_list(longer.c_str(), L);
  EXPECT_EQ(std::string(L->name[12]), longer);
  free_sequence(L, -1);
}
