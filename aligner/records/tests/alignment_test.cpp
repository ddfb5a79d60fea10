/*
 * Exercises alignment records: declaring and growing them, copying, extracting and shrinking rows,
 * tables of alignments, and the register of live ones. Tests that need row text build it with
 * make_aln, run an operation and read the fields back, with allocated sizes taken from
 * read_array_size. The AlignmentTest fixture notes the allocated memory and the register size
 * before a test and compares both afterwards. A test in it must therefore release all it made, and
 * a field that the tested code forgets to release fails there even when no line of the test names
 * it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "records/alignment.h"
#include "base/arrays.h"
#include "base/memory.h"
#include "records/sequence.h"
#include "records/small_records.h"

namespace {

// An alignment of the given rows, named s0, s1, ...
Alignment *make_aln(std::initializer_list<const char *> rows) {
  // The widest row sets both the allocation and len_aln, so shorter rows such as "CC" beside
  // "AAAA" are stored unpadded. The len entries count gap symbols too: "AC-G" gets 4. The score 10
  // * i and the numbered name and comment mark each row, so a test can tell where a row came from
  // after it moved.
  int n = (int)rows.size(), w = 0;
  for (const char *r : rows) w = std::max(w, (int)strlen(r));
  Alignment *A = declare_aln2(n, w);
  int i = 0;
  for (const char *r : rows) {
    strcpy(A->seq_al[i], r);
    snprintf(A->name[i], 101, "s%d", i);
    set_text_row(A->seq_comment, i, ("comment " + std::to_string(i)).c_str());
    A->len[i] = (int)strlen(r);
    A->score_seq[i] = 10 * i;
    i++;
  }
  A->nseq = n;
  A->len_aln = w;
  return A;
}

class AlignmentTest : public testing::Test {
 protected:
  void SetUp() override {
    mem0 = get_alloc_mem();
    stack0 = aln_stack_size();
  }
  void TearDown() override {
    // Compared with the starting values, not with zero, because other alignments or memory may
    // already be live in the process when a test begins.
    EXPECT_EQ(aln_stack_size(), stack0);
    EXPECT_EQ(get_alloc_mem(), mem0);
  }
  double mem0 = 0;
  int stack0 = 0;
};

}  // namespace

TEST_F(AlignmentTest, DeclareWithoutSetAndDoubleFree) {
  Alignment *A = declare_Alignment(nullptr);
  EXPECT_EQ(A->max_n_seq, 1);
  EXPECT_EQ(A->declared_len, 1);
  EXPECT_EQ(A->nseq, 0);
  EXPECT_EQ(A->order[0][0], 0);
  EXPECT_EQ(aln_stack_size(), stack0 + 1);
  EXPECT_EQ(free_aln(A), nullptr);
  EXPECT_EQ(aln_stack_size(), stack0);
  EXPECT_EQ(free_aln(A), nullptr);  // no longer registered: nothing happens
}

TEST_F(AlignmentTest, DeclareSizes) {
  Alignment *A = declare_aln2(3, 10);
  // One spare row is added to the 3 asked for, and the length is doubled plus a terminator: 2 * 10
  // + 1 = 21.
  EXPECT_EQ(A->max_n_seq, 4);
  EXPECT_EQ(A->declared_len, 21);
  EXPECT_EQ(A->S, nullptr);
  EXPECT_EQ(A->order[3][0], 3);
  EXPECT_EQ(read_array_size(A->seq_al[3], 1), 21);
  // A request below the present sizes must change nothing; the record never shrinks here.
  realloc_aln2(A, 2, 5);
  EXPECT_EQ(A->max_n_seq, 4);
  EXPECT_EQ(A->declared_len, 21);
  // Growing by length alone still adds one row, 4 to 5, and the new length is 30 + 1 = 31, not
  // doubled. Old and new rows must both have the new width.
  realloc_aln(A, 30);
  EXPECT_EQ(A->max_n_seq, 5);
  EXPECT_EQ(A->declared_len, 31);
  EXPECT_EQ(read_array_size(A->seq_al, 8), 5);
  EXPECT_EQ(read_array_size(A->seq_al[4], 1), 31);
  EXPECT_EQ(read_array_size(A->name[4], 1), 101);
  free_aln(A);
  Alignment *B = realloc_alignment2(nullptr, 2, 3);
  EXPECT_EQ(B->max_n_seq, 3);
  free_aln(B);
}

TEST_F(AlignmentTest, DeclareFromSetCopiesNames) {
  Sequence *S = declare_sequence(3, 7, 2);
  strcpy(S->name[0], "alpha");
  strcpy(S->name[1], "beta");
  Alignment *A = declare_aln(S);
  // The set gives 2 sequences of at most 7 residues, hence 2 + 1 rows and 2 * 7 + 1 = 15
  // characters. free_aln returns the attached set without releasing it, so the caller still has to
  // free S.
  EXPECT_EQ(A->max_n_seq, 3);
  EXPECT_EQ(A->declared_len, 15);
  EXPECT_STREQ(A->name[1], "beta");
  EXPECT_EQ(free_aln(A), S);
  EXPECT_STREQ(S->name[0], "alpha");  // the set is still usable
  free_sequence(S, -1);
}

TEST_F(AlignmentTest, CopySharesSequenceAndLibrary) {
  Sequence *S = declare_sequence(4, 4, 2);
  Alignment *A = make_aln({"AC-G", "A-TG"});
  A->S = S;
  // A made-up address: the test can pass only if the library pointer is carried over as a value
  // and not followed. S is shared in the same way and released once, after both alignments are
  // gone. The other fields set below are owned by A, and the memory check in TearDown shows that
  // free_aln releases them, the chained alignment included.
  A->CL = reinterpret_cast<Constraint_list *>(0x1234);
  A->header_comment = static_cast<char *>(vcalloc(6, 1));
  strcpy(A->header_comment, "head");
  A->P = declare_profile("ACGT", 4);
  A->P->count[1][2] = 7;
  A->tree_dist_mat = declare_double(2, 2);
  A->tree_dist_mat[0][1] = 0.5;
  A->res_cache = declare_int(2, 3);
  A->next = make_aln({"XY"});
  Alignment *B = copy_aln(A, nullptr);
  EXPECT_NE(B, A);
  EXPECT_EQ(B->S, S);
  EXPECT_EQ(B->CL, A->CL);
  EXPECT_EQ(B->nseq, 2);
  EXPECT_STREQ(B->seq_al[0], "AC-G");
  EXPECT_STREQ(B->seq_al[1], "A-TG");
  EXPECT_STREQ(B->name[1], "s1");
  EXPECT_STREQ(B->header_comment, "head");
  EXPECT_EQ(B->P->count[1][2], 7);
  EXPECT_NE(B->P, A->P);
  EXPECT_EQ(B->tree_dist_mat[0][1], 0.5);
  ASSERT_NE(B->next, nullptr);
  EXPECT_STREQ(B->next->seq_al[0], "XY");
  EXPECT_EQ(B->score_seq[1], 10);
  EXPECT_EQ(free_aln(B), S);
  EXPECT_STREQ(A->seq_al[1], "A-TG");  // the source is intact
  A->CL = nullptr;
  free_aln(A);
  free_sequence(S, -1);
}

TEST_F(AlignmentTest, CopyIntoExistingTargetAndFromNull) {
  Alignment *A = make_aln({"AAAA", "CCCC", "GGGG"});
  Alignment *B = make_aln({"T"});
  B->next = make_aln({"Z"});
  // The target starts with one row and must grow to three, so the returned pointer is the one to
  // use. Its old chained alignment has no counterpart in A: it must be released as well as
  // unlinked, or the memory check fails.
  B = copy_aln(A, B);
  EXPECT_EQ(B->nseq, 3);
  EXPECT_STREQ(B->seq_al[2], "GGGG");
  EXPECT_EQ(B->next, nullptr);
  EXPECT_EQ(copy_aln(A, A), A);
  EXPECT_EQ(copy_aln(nullptr, B), nullptr);  // releases B
  free_aln(A);
}

TEST_F(AlignmentTest, TextFieldsAreSizedToTheirText) {
  Alignment *A = make_aln({"AAAA", "CCCC"});
  EXPECT_EQ(read_array_size(A->file[0], 1), 1);  // "" until set
  const std::string long_comment(1500, 'c');
  set_text_row(A->seq_comment, 1, long_comment.c_str());
  set_text_row(A->file, 0, "in.fa");
  // Three rows were allocated at first, so indexes up to 5 exist only after this call, and the
  // added text rows must be readable empty strings. The 1500 character comment must survive both
  // this growth and the copy below.
  A = realloc_aln2(A, 5, 4);  // more rows: text kept, new rows empty
  EXPECT_EQ(A->seq_comment[1], long_comment);
  EXPECT_STREQ(A->seq_comment[5], "");
  EXPECT_STREQ(A->tree_order[5], "");
  Alignment *B = copy_aln(A, nullptr);
  EXPECT_EQ(B->seq_comment[1], long_comment);
  // Five characters of "in.fa" plus the terminator.
  EXPECT_EQ(read_array_size(B->file[0], 1), 6);
  int rows[] = {1};
  Alignment *C = extract_sub_aln(B, 1, rows);
  EXPECT_EQ(C->seq_comment[0], long_comment);
  free_aln(C);
  free_aln(B);
  free_aln(A);
}

TEST_F(AlignmentTest, ExtractRows) {
  Alignment *A = make_aln({"AAA", "CCC", "GGG"});
  struct Case {
    std::vector<int> rows;
    std::vector<std::string> want;
  } cases[] = {
      {{1, 0}, {"CCC", "AAA"}},
      {{2, -1, 0}, {"GGG", "AAA"}},  // an unknown row leaves no hole
      {{-1, 1}, {"CCC"}},
      {{-1}, {}},
  };
  // Rows come out in the order asked for, and -1 is skipped without using up an output row: {2,
  // -1, 0} gives GGG then AAA. When nothing is left, nseq is 0 but len_aln stays 3, the width of
  // the source.
  for (const Case &c : cases) {
    Alignment *B = extract_sub_aln(A, (int)c.rows.size(), c.rows.data());
    ASSERT_EQ(B->nseq, (int)c.want.size());
    EXPECT_EQ(B->len_aln, 3);
    for (int i = 0; i < B->nseq; i++) EXPECT_EQ(B->seq_al[i], c.want[i]);
    EXPECT_EQ(B->S, nullptr);
    free_aln(B);
  }
  // The unmatched name is dropped, so s0 lands in row 1 and brings "comment 0" with it. Row 0 is
  // the source row s2, hence the score 10 * 2 = 20.
  char n0[] = "s2", n1[] = "nope", n2[] = "s0";
  char *names[3] = {n0, n1, n2};
  Alignment *B = extract_sub_aln2(A, 3, names);
  ASSERT_EQ(B->nseq, 2);
  EXPECT_STREQ(B->name[0], "s2");
  EXPECT_STREQ(B->seq_al[1], "AAA");
  EXPECT_STREQ(B->seq_comment[1], "comment 0");
  EXPECT_EQ(B->score_seq[0], 20);
  free_aln(B);
  free_aln(A);
}

TEST_F(AlignmentTest, ShrinkInPlace) {
  Alignment *A = make_aln({"AAAA", "CC"});
  // Row 1 moves to row 0 in the same record, and len_aln drops from 4 to 2 because the longer row
  // is gone. The temporary vector lives until the end of the full expression, so its data stays
  // valid during the call.
  EXPECT_EQ(shrink_aln(A, 1, std::vector<int>{1}.data()), A);
  EXPECT_EQ(A->nseq, 1);
  EXPECT_STREQ(A->seq_al[0], "CC");
  EXPECT_STREQ(A->name[0], "s1");
  EXPECT_STREQ(A->seq_comment[0], "comment 1");
  EXPECT_EQ(A->len_aln, 2);
  free_aln(A);
}

TEST_F(AlignmentTest, RandomTagsAreConsecutive) {
  Alignment *A = declare_aln2(1, 1), *B = declare_aln2(1, 1);
  update_aln_random_tag(A);
  update_aln_random_tag(B);
  // Only the difference between the tags is checked, so the test does not depend on how many were
  // handed out before.
  EXPECT_EQ(B->random_tag, A->random_tag + 1);
  EXPECT_EQ(update_aln_random_tag(nullptr), nullptr);
  free_aln(A);
  free_aln(B);
}

TEST_F(AlignmentTest, FreeDataInAlnKeepsTheRecord) {
  Alignment *A = make_aln({"AC"});
  A->S = declare_sequence(1, 2, 1);
  // Unlike free_aln, this call also releases the attached set: the test keeps no other pointer to
  // it, and the memory check would report it. The emptied record stays registered, and free_aln
  // must accept it with its fields null.
  free_data_in_aln(A);
  EXPECT_EQ(A->seq_al, nullptr);
  EXPECT_EQ(A->S, nullptr);
  EXPECT_EQ(aln_stack_size(), stack0 + 1);
  free_aln(A);
}

TEST_F(AlignmentTest, AlignmentTables) {
  Alignment **t = declare_aln_array(2);
  // The second argument is a change in size, not a new size: 2 + 2 = 4, then 4 - 1 = 3. The entry
  // cut off must be released along with its slot.
  t = realloc_aln_array(t, 2);
  EXPECT_EQ(read_array_size(t, sizeof(Alignment *)), 4);
  t = realloc_aln_array(t, -1);
  EXPECT_EQ(read_array_size(t, sizeof(Alignment *)), 3);
  Alignment **l = declare_aln_array(2);
  realloc_aln(l[1], 4);
  strcpy(l[1]->seq_al[0], "Q");
  l[1]->nseq = 1;
  // Takes entries from 1 up to but excluding 2, so just l[1] is appended, at index 3. The test
  // does not free l afterwards; the memory check passes only if the call disposes of the source
  // table and its unused entry.
  t = cat_aln_list(l, 1, 2, t);
  EXPECT_EQ(read_array_size(t, sizeof(Alignment *)), 4);
  EXPECT_STREQ(t[3]->seq_al[0], "Q");
  free_aln_array(t);
}

TEST_F(AlignmentTest, ManyLiveAlignmentsFreeInAnyOrder) {
  std::vector<Alignment *> v;
  for (int i = 0; i < 3000; i++) v.push_back(declare_aln2(1, 1));
  // Freeing the even entries first removes records from the middle of the register, not just from
  // its end. The final loop asks for each address and expects 0, meaning none of them is still
  // registered.
  for (size_t i = 0; i < v.size(); i += 2) free_aln(v[i]);
  for (size_t i = 1; i < v.size(); i += 2) free_aln(v[i]);
  for (Alignment *a : v) EXPECT_EQ(aln_stack(a, '$'), 0);
}

TEST(AlignmentDeathTest, UnknownStackMode) {
  Alignment *A = declare_aln2(1, 1);
  // EXPECT_EXIT runs the statement in a child process, so A is still live here and must be freed
  // below. A null alignment returns 0 before the mode is judged, which is why the same bad mode
  // does not exit there.
  EXPECT_EXIT(aln_stack(A, 'x'), testing::ExitedWithCode(1), "Unknown mode for aln_stack");
  EXPECT_EQ(aln_stack(nullptr, 'x'), 0);
  free_aln(A);
}
