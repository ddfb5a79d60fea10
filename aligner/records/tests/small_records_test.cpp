/*
 * Exercises the small records and the file-name routines: splitting and rejoining names, finding
 * the working folder, and declaring, copying and freeing weights, profiles, structures and
 * parameter records. The record tests write a marker value into the source, copy it and look for
 * the marker in the copy, which shows which fields are copied, shared or left out. They also
 * compare the allocated memory at both ends, so the free functions must release whatever the
 * declare and duplicate functions made.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "base/arrays.h"
#include "base/memory.h"
#include "records/small_records.h"

TEST(SmallRecords, ParseFname) {
  struct Case {
    const char *full, *path, *name, *suffix;
  } cases[] = {
      {"/data/run/seqs.fasta", "/data/run/", "seqs", "fasta"},
      {"a.b.c", "", "a.b", "c"},
      {"noext", "", "noext", ""},
      {".hidden", "", "", "hidden"},
      {"dir/", "dir/", "", ""},
  };
  // The last '/' ends the path, and the last '.' after it starts the suffix: "a.b.c" gives name
  // "a.b" and suffix "c". A leading dot counts as well, so ".hidden" has an empty name. Absent
  // parts are empty strings, not null.
  for (const Case &c : cases) {
    Fname *F = parse_fname(c.full);
    EXPECT_STREQ(F->full, c.full);
    EXPECT_STREQ(F->path, c.path) << c.full;
    EXPECT_STREQ(F->name, c.name) << c.full;
    EXPECT_STREQ(F->suffix, c.suffix) << c.full;
    free_fname(F);
  }
  // Far longer than usual names, to show that the fields are sized from the text and nothing is
  // cut.
  std::string longname(3000, 'x');
  Fname *F = parse_fname(longname.c_str());
  EXPECT_EQ(std::string(F->name), longname);
  free_fname(F);
  free_fname(nullptr);
}

TEST(SmallRecords, Path2Filename) {
  char *a = path2filename("/data/run/seqs.fasta");
  EXPECT_STREQ(a, "seqs.fasta");
  // Without a suffix the result must not end in a stray dot.
  char *b = path2filename("/data/run/seqs");
  EXPECT_STREQ(b, "seqs");
  vfree(a);
  vfree(b);
}

TEST(SmallRecords, GetPwd) {
  char *p = get_pwd(nullptr);
  char here[1024];
  // Stops the test if the present folder does not fit in 1024 characters, since there would be
  // nothing to compare with.
  ASSERT_NE(getcwd(here, sizeof(here)), nullptr);
  EXPECT_STREQ(p, here);
  EXPECT_EQ(read_array_size(p, 1), 4100);
  vfree(p);
}

// A working folder deeper than 4,100 characters (made and entered in a child
// process, one level at a time).
TEST(SmallRecordsDeathTest, GetPwdOfALongFolder) {
  // The child adds 22 levels of 200 characters and a slash, 22 * 201 = 4422, so the path exceeds
  // 4100 whatever the base. The allocated text must begin with the base and be exactly its length
  // plus a terminator. The fixed buffer must be refused, and that call prints the message matched
  // below. The child leaves the tree before deleting it, and exit codes 2 to 4 tell a setup or
  // cleanup failure from a wrong result, 1.
  EXPECT_EXIT(
      {
        std::string base = testing::TempDir() + "zv_long_pwd_XXXXXX";
        if (!mkdtemp(&base[0]) || chdir(base.c_str()) != 0) _exit(2);
        const std::string level(200, 'd');
        for (int i = 0; i < 22; i++)
          if (mkdir(level.c_str(), 0700) != 0 || chdir(level.c_str()) != 0) _exit(3);
        char *p = get_pwd(nullptr);
        bool whole = p && strlen(p) > 4100 && std::string(p).rfind(base, 0) == 0 &&
                     read_array_size(p, 1) == (long)strlen(p) + 1;
        char buffer[1024];
        bool refused = get_pwd(buffer) == nullptr;
        vfree(p);
        std::string cmd = "rm -rf '" + base + "'";
        if (chdir("/") != 0 || system(cmd.c_str()) != 0) _exit(4);
        _exit(whole && refused ? 0 : 1);
      },
      testing::ExitedWithCode(0), "getcwd\\(\\) error");
}

TEST(SmallRecords, WeightsDeclareAndDuplicate) {
  double mem0 = get_alloc_mem();
  Weights *W = declare_weights(3);
  // Two name rows per sequence: 2 * 3 = 6.
  EXPECT_EQ(read_array_size(W->seq_name, 8), 6);
  EXPECT_EQ(read_array_size(W->seq_name[0], 1), 200);
  EXPECT_EQ(W->pair_score_a[2][2], 0);
  strcpy(W->mode, "henikoff");
  strcpy(W->seq_name[1], "b");
  W->seq_weight[1] = 1.5f;
  W->pair_score_b[1][2] = 4;
  Weights *D = duplicate_weights(W);
  // One value from each kind of field: a text, a name row, a float array and a score table.
  EXPECT_STREQ(D->mode, "henikoff");
  EXPECT_STREQ(D->seq_name[1], "b");
  EXPECT_EQ(D->seq_weight[1], 1.5f);
  EXPECT_EQ(D->pair_score_b[1][2], 4);
  EXPECT_EQ(free_weights(D), 0);
  EXPECT_EQ(free_weights(W), 0);
  EXPECT_EQ(free_weights(nullptr), 0);
  EXPECT_EQ(get_alloc_mem(), mem0);
}

TEST(SmallRecords, ProfileAndStructure) {
  double mem0 = get_alloc_mem();
  Profile *P = declare_profile("ACGT", 7);
  EXPECT_EQ(P->alp_size, 4);
  // Four letters plus two extra rows make 6, while count2 has 100 rows whatever the alphabet.
  EXPECT_EQ(read_array_size(P->count, 8), 6);
  EXPECT_EQ(read_array_size(P->count2, 8), 100);
  EXPECT_EQ(read_array_size(P->cons_count[0], 4), 7);
  // The last cell of the table, so a copy that stops one row or column short is caught.
  P->count2[99][6] = 3;
  Profile *C = copy_profile(P);
  EXPECT_EQ(C->count2[99][6], 3);
  EXPECT_STREQ(C->alphabet, "ACGT");
  free_profile(C);
  free_profile(P);
  EXPECT_EQ(copy_profile(nullptr), nullptr);
  char s0[] = "ACGT", s1[] = "ACGTAC";
  char *strings[2] = {s0, s1};
  Structure *S = declare_structure(2, strings);
  EXPECT_EQ(S->n_fields, 1);
  // Each string gets its length plus two rows: 4 + 2 = 6 and 6 + 2 = 8.
  EXPECT_EQ(read_array_size(S->struc[0], 8), 6);
  EXPECT_EQ(read_array_size(S->struc[1], 8), 8);
  S->struc[1][3][0] = 9;
  // Works on S itself, so the result can be ignored. Every residue gains one field: the old value
  // stays in field 0 and the new field starts at 0.
  extend_structure(S);
  EXPECT_EQ(S->n_fields, 2);
  EXPECT_EQ(read_array_size(S->struc[1][3], 4), 2);
  EXPECT_EQ(S->struc[1][3][0], 9);
  EXPECT_EQ(S->struc[1][3][1], 0);
  free_structure(S);
  EXPECT_EQ(get_alloc_mem(), mem0);
}

TEST(SmallRecords, OtherRecordCopies) {
  double mem0 = get_alloc_mem();
  EXPECT_EQ(duplicate_distance_matrix(nullptr), nullptr);
  // Allocated with vcalloc because free_distance_matrix is later called on this record as well as
  // on its copy.
  Distance_matrix *M = static_cast<Distance_matrix *>(vcalloc(1, sizeof(Distance_matrix)));
  M->similarity_matrix = declare_int(2, 2);
  M->score_matrix = declare_int(2, 2);
  M->distance_matrix = declare_int(2, 2);
  M->similarity_matrix[0][1] = 80;
  strcpy(M->mode, "idmat");
  Distance_matrix *MC = duplicate_distance_matrix(M);
  EXPECT_EQ(MC->similarity_matrix[0][1], 80);
  // The copy takes the matrices but not the mode text, which stays empty although the source says
  // "idmat".
  EXPECT_STREQ(MC->mode, "");
  free_distance_matrix(MC);
  free_distance_matrix(M);

  // The source records from here on live on the stack, so only their copies go to the free
  // functions.
  Blast_param B = {};
  B.min_sim = 30;
  B.max_sim = 90;
  strcpy(B.db, "pdb");
  Blast_param *BC = duplicate_blast_param(&B);
  EXPECT_EQ(BC->min_sim, 30);
  EXPECT_EQ(BC->max_sim, 90);
  EXPECT_STREQ(BC->db, "pdb");
  free_blast_param(BC);

  char cmd[] = "NO";
  ZV_param Z = {cmd};
  ZV_param *ZC = duplicate_ZV_param(&Z);
  // The command text is shared, not copied. It is a local array here, so free_ZV_param must leave
  // it alone.
  EXPECT_EQ(ZC->external_aligner, cmd);
  free_ZV_param(ZC);

  Fennic F = {};
  F.scale = -50;
  F.residue_mask = declare_int(2, 3);
  F.residue_mask[1][2] = 4;
  Fennic *FC = duplicate_fennic(&F);
  EXPECT_EQ(FC->scale, -50);
  EXPECT_EQ(FC->residue_mask[1][2], 4);
  // The mask is a table of its own in the copy, so free_fennic releases one and free_int below
  // releases the other.
  EXPECT_NE(FC->residue_mask, F.residue_mask);
  free_fennic(FC);
  free_int(F.residue_mask, -1);
  EXPECT_EQ(duplicate_fennic(nullptr), nullptr);
  EXPECT_EQ(get_alloc_mem(), mem0);
}
