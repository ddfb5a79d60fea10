/*
 * Declares, resizes and releases accounted tables, from plain rows of numbers to deeper nestings,
 * text rows and blocked arrays, and reads their shape back with read_array_size. A resize may move
 * the table, so the tests carry on with the returned address and drop the one passed in. Several
 * tests note the accounted usage first and expect the same figure after the last release, so one
 * forgotten row is enough to fail them.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "base/arrays.h"
#include "base/memory.h"

TEST(Arrays, DeclareIntShapeAndZeros) {
  double before = get_alloc_mem();
  int **a = declare_int(3, 4);
  // The second argument must be the element size at that level: 8 for the table of row pointers, 4
  // for a row of ints. A wrong size would give a wrong count.
  EXPECT_EQ(read_array_size(a, 8), 3);
  EXPECT_EQ(read_array_size(a[0], 4), 4);
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 4; j++) EXPECT_EQ(a[i][j], 0);
  free_int(a, -1);
  EXPECT_EQ(get_alloc_mem(), before);
}

TEST(Arrays, ZeroAndNegativeDimensions) {
  // A zero or negative dimension gives null here, but a row length of 0 in declare_int still gives
  // a table, whose rows are null.
  EXPECT_EQ(declare_int(0, 4), nullptr);
  EXPECT_EQ(declare_arrayN(2, 4, 3, -1), nullptr);
  int **a = declare_int(3, 0);
  ASSERT_NE(a, nullptr);
  for (int i = 0; i < 3; i++) EXPECT_EQ(a[i], nullptr);
  free_int(a, 3);
  free_int(nullptr, 5);
}

TEST(Arrays, DeclareAndFreeRestoreUsageForOneToFourDimensions) {
  double before = get_alloc_mem();
  // The number of levels and the element size come first, then the dimensions from the outermost
  // inwards.
  void *a1 = declare_arrayN(1, sizeof(int), 7);
  void *a2 = declare_arrayN(2, sizeof(double), 3, 5);
  void *a3 = declare_arrayN(3, sizeof(double), 2, 3, 4);
  void *a4 = declare_arrayN(4, sizeof(short), 2, 2, 3, 4);
  double ***t = static_cast<double ***>(a3);
  EXPECT_EQ(read_array_size(t, 8), 2);
  EXPECT_EQ(read_array_size(t[1], 8), 3);
  EXPECT_EQ(read_array_size(t[1][2], 8), 4);
  EXPECT_EQ(t[1][2][3], 0.0);
  // The second argument must match the declared number of levels, as it tells how many layers of
  // pointers to follow.
  free_arrayN(a1, 1);
  free_arrayN(a2, 2);
  free_arrayN(a3, 3);
  free_arrayN(a4, 4);
  EXPECT_EQ(get_alloc_mem(), before);
  // The N2 forms take the dimensions as an array and the element size last. The nomemset forms are
  // only declared and released here, as their contents cannot be relied on.
  int dims[3] = {2, 2, 2};
  void *l = declare_arrayN2(3, dims, 4);
  free_arrayN(l, 3);
  l = declare_arrayNnomemset(2, 4, 2, 2);
  free_arrayN(l, 2);
  l = declare_arrayN2nomemset(3, dims, 4);
  free_arrayN(l, 3);
  EXPECT_EQ(get_alloc_mem(), before);
}

TEST(Arrays, RelativeResize) {
  int **a = declare_int(3, 4);
  a[2][3] = 9;
  // The two -1 have the current sizes read from the blocks, and the last two arguments are added
  // to them: 3 + 2 = 5 rows. Added rows are zeroed and take the existing length of 4.
  a = realloc_int(a, -1, -1, 2, 0);
  EXPECT_EQ(read_array_size(a, 8), 5);
  EXPECT_EQ(a[2][3], 9);
  EXPECT_EQ(a[4][3], 0);
  EXPECT_EQ(read_array_size(a[4], 4), 4);
  a = realloc_int(a, -1, -1, -3, 0);
  EXPECT_EQ(read_array_size(a, 8), 2);
  free_int(a, -1);
  // A null table counts as 0 x 0, so the increments become the dimensions.
  int **b = realloc_int(nullptr, -1, -1, 2, 5);
  EXPECT_EQ(read_array_size(b, 8), 2);
  EXPECT_EQ(read_array_size(b[1], 4), 5);
  b = realloc_int(b, -1, -1, 0, 3);
  EXPECT_EQ(read_array_size(b[1], 4), 8);
  free_int(b, -1);
}

TEST(Arrays, AbsoluteResizeKeepsText) {
  char **a = declare_char(3, 4);
  strcpy(a[1], "abc");
  // Here the sizes are the wanted totals, not increments, and -1 leaves that dimension as it is.
  a = new_realloc_char(a, -1, 10);
  EXPECT_EQ(read_array_size(a[1], 1), 10);
  EXPECT_STREQ(a[1], "abc");
  a = new_realloc_char(a, 5, -1);
  EXPECT_EQ(read_array_size(a, 8), 5);
  // Rows added later take the current row length of 10, not the 4 of the declaration.
  EXPECT_EQ(read_array_size(a[4], 1), 10);
  a = new_realloc_char(a, 2, -1);
  EXPECT_EQ(read_array_size(a, 8), 2);
  free_char(a, -1);
}

TEST(Arrays, ReallocArrayNGrowsRowsOfOneElement) {
  void **a = static_cast<void **>(declare_arrayN(2, 88, 3, 1));
  memset(a[0], 7, 88);
  a = static_cast<void **>(realloc_arrayN(2, a, 88, 5, 1));
  EXPECT_EQ(read_array_size(a, 8), 5);
  // Byte 87 is the last of the single 88-byte element, so this shows that the whole element
  // survived the resize.
  EXPECT_EQ(static_cast<unsigned char *>(a[0])[87], 7);
  for (int r = 3; r < 5; r++) {
    EXPECT_EQ(read_array_size(a[r], 88), 1);
    EXPECT_EQ(static_cast<unsigned char *>(a[r])[0], 0);
  }
  // A size below -1, or zero levels, gives null and leaves the table untouched: it is resized
  // again and released below.
  EXPECT_EQ(realloc_arrayN(2, a, 88, -2, 1), nullptr);
  EXPECT_EQ(realloc_arrayN(0, a, 88), nullptr);
  // Here -1 keeps the 5 rows while each row grows to 2 elements.
  a = static_cast<void **>(realloc_arrayN(2, a, 88, -1, 2));
  EXPECT_EQ(read_array_size(a[4], 88), 2);
  free_arrayN(a, 2);
}

TEST(Arrays, DeclareInt2RowsOfGivenLengths) {
  int len[3] = {2, 0, 1};
  // The last argument is added to each given length: 2 + 1 = 3 and 0 + 1 = 1. Without that extra,
  // a length of 0 gives a null row.
  int **a = declare_int2(3, len, 1);
  EXPECT_EQ(read_array_size(a[0], 4), 3);
  EXPECT_EQ(read_array_size(a[1], 4), 1);
  free_int(a, -1);
  int **b = declare_int2(3, len, 0);
  EXPECT_EQ(b[1], nullptr);
  free_int(b, -1);
}

TEST(Arrays, TypedShorthands) {
  double before = get_alloc_mem();
  free_short(declare_short(2, 2), -1);
  free_float(declare_float(2, 2), -1);
  // A resize takes over the table it is given, so releasing its result releases everything.
  free_double(realloc_double(declare_double(2, 2), -1, -1, 1, 1), -1);
  free_float(new_realloc_float(declare_float(2, 2), 3, 3), -1);
  free_arrayN(declare_array(2, 3, 16), 2);
  free_char(declare_char_nomemset(2, 3), -1);
  EXPECT_EQ(get_alloc_mem(), before);
}

TEST(Arrays, TextRowsSizedToTheirText) {
  double before = get_alloc_mem();
  // A new row is an empty string in a block of one byte, not a null pointer.
  char **t = declare_text_rows(3);
  ASSERT_EQ(read_array_size(t, sizeof(char *)), 3);
  for (int i = 0; i < 3; i++) {
    EXPECT_STREQ(t[i], "");
    EXPECT_EQ(read_array_size(t[i], 1), 1);
  }
  // A limit of 0 means no limit; otherwise it counts the terminating zero, so 4 keeps the three
  // characters of "cut". The cases share row 1, which must therefore shrink as well as grow: 10,
  // 4, 1 and 1 bytes.
  struct Case {
    const char *text;
    long limit;
    const char *want;
  } cases[] = {
      {"a comment", 0, "a comment"},
      {"cut here", 4, "cut"},
      {nullptr, 0, ""},
      {"", 0, ""},
  };
  for (const Case &c : cases) {
    set_text_row(t, 1, c.text, c.limit);
    EXPECT_STREQ(t[1], c.want);
    EXPECT_EQ(read_array_size(t[1], 1), (long)strlen(c.want) + 1);
  }
  set_text_row(t, 0, "first row");
  set_text_row(t, 2, t[0]);  // a copy of another row of the table
  // The source lies inside the block being replaced, so its text must be taken before that block
  // is released. Offset 6 of "first row" is "row".
  set_text_row(t, 0, t[0] + 6);  // a copy of its own tail
  EXPECT_STREQ(t[0], "row");
  EXPECT_STREQ(t[2], "first row");
  t = grow_text_rows(t, 5);
  EXPECT_STREQ(t[2], "first row");
  EXPECT_STREQ(t[4], "");
  // A null row is allowed in a text table, and the copy keeps it null instead of making it an
  // empty string.
  vfree(t[3]);
  t[3] = nullptr;
  char **c = copy_text_rows(t, nullptr);
  EXPECT_EQ(c[3], nullptr);
  EXPECT_STREQ(c[2], "first row");
  EXPECT_EQ(read_array_size(c[2], 1), 10);
  free_char(c, -1);
  free_char(t, -1);
  EXPECT_EQ(get_alloc_mem(), before);
}

TEST(Arrays, BlockedArraysGrowAndFreeLikeArrays) {
  double before = get_alloc_mem();
  int **t = reinterpret_cast<int **>(declare_blocked_array(3, 5, sizeof(int)));
  ASSERT_EQ(read_array_size(t, sizeof(int *)), 3);
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(read_array_size(t[i], sizeof(int)), 5);
    for (int j = 0; j < 5; j++) EXPECT_EQ(t[i][j], 0);
    t[i][4] = i + 1;
  }
  // A single row can be released with vfree, whichever way the rows were laid out.
  vfree(t[1]);
  t[1] = nullptr;  // a null row is made again
  t = reinterpret_cast<int **>(grow_blocked_array(reinterpret_cast<void **>(t), 5, 40, sizeof(int)));
  ASSERT_EQ(read_array_size(t, sizeof(int *)), 5);
  for (int i = 0; i < 5; i++) EXPECT_EQ(read_array_size(t[i], sizeof(int)), 40) << i;
  EXPECT_EQ(t[0][4], 1);
  EXPECT_EQ(t[2][4], 3);
  // The remade row starts from zeros, so the 2 it held is gone, while rows 0 and 2 keep their
  // values.
  EXPECT_EQ(t[1][4], 0);
  EXPECT_EQ(t[2][39], 0);
  free_int(t, -1);
  EXPECT_EQ(declare_blocked_array(0, 5, 1), nullptr);
  // Growing a null table amounts to declaring one.
  free_char(reinterpret_cast<char **>(grow_blocked_array(nullptr, 2, 3, 1)), -1);
  EXPECT_EQ(get_alloc_mem(), before);
}

TEST(Arrays, BlockedArraysOfLargeRowsAreOwnBlocks) {
  double before = get_alloc_mem();
  // The expected usage is exact: one header for the table of pointers and one for each row.
  // Growing the rows from 5000 to 6000 bytes must therefore add 3000 bytes and no more.
  const double table = 3 * sizeof(char *) + ZV_MEM_HEADER;
  char **t = reinterpret_cast<char **>(declare_blocked_array(3, 5000, 1));
  EXPECT_EQ(get_alloc_mem() - before, table + 3 * (5000 + ZV_MEM_HEADER));  // nothing reserved
  strcpy(t[1], "kept");
  t = reinterpret_cast<char **>(grow_blocked_array(reinterpret_cast<void **>(t), 3, 6000, 1));
  EXPECT_STREQ(t[1], "kept");
  EXPECT_EQ(read_array_size(t[1], 1), 6000);
  EXPECT_EQ(get_alloc_mem() - before, table + 3 * (6000 + ZV_MEM_HEADER));
  free_char(t, -1);
  EXPECT_EQ(get_alloc_mem(), before);
}
