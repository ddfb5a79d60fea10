/*
 * Checks the plain-integer dump of a library: the bytes written, what reading them back adds, and
 * which damaged inputs stop the process. A pair is held from both of its sides, so it is dumped as
 * two entries of seven integers. The tests take the text from dump_text, or put it in a temporary
 * file for undump_constraint_list, and compare libraries through canonical. Reading a dump merges
 * it into the library it is given and removes the file.
 */
#include <gtest/gtest.h>

#include "library/lib_dump.h"
#include "lib_test_util.h"

using namespace zvl;

namespace {

std::string dump_text(Constraint_list *CL, Sequence *target = nullptr) {
  std::string p = temp_path("dump");
  safe_dump_constraint_list(CL, p.c_str(), "w", target);
  std::string t = slurp(p);
  remove(p.c_str());
  return t;
}

}  // namespace

TEST(LibDump, OnePairIsFourteenIntegers)
{
  Lib L;
  add_pair(L.CL, 0, 1, 2, 3, 30, 1, 4);
  std::string p = temp_path("dump");
  EXPECT_EQ(dump_constraint_list(L.CL, p.c_str(), "w"), 2);
  // An entry gives the partner's sequence and residue, the weight, the count, the last value, then
  // the owner's sequence and residue. Here 2 3 30 1 4 0 1 is the pair seen from residue 1 of
  // sequence 0, and the second half is its mirror.
  EXPECT_EQ(slurp(p), "2 3 30 1 4 0 1 0 1 30 1 4 2 3 ");
  Lib R;
  undump_constraint_list(R.CL, p.c_str());
  EXPECT_FALSE(exists(p));
  EXPECT_EQ(canonical(R.CL), canonical(L.CL));
}

TEST(LibDump, DumpUndumpRedumpGiveIdenticalBytes)
{
  Lib L(4, 30);
  for (int i = 0; i < 4; i++)
    for (int j = i + 1; j < 4; j++)
      for (int r = 1; r <= 30; r += 3) add_pair(L.CL, i, r, j, 31 - r, -7 + r * j, i + 1, r % 3);
  // The weights start at -6 (r = 1, j = 1) and pass through 0 (r = 7, j = 1), so the round trip
  // covers values that are not positive.
  std::string first = dump_text(L.CL);
  std::string p = temp_file("dump", first);
  Lib R(4, 30);
  undump_constraint_list(R.CL, p.c_str());
  EXPECT_EQ(dump_text(R.CL), first);
  // Read twice: weights as they were, cons doubled.
  p = temp_file("dump", first);
  undump_constraint_list(R.CL, p.c_str());
  EXPECT_EQ(row_of(R.CL, 0, 1)[0][3], 2);
  EXPECT_EQ(row_of(R.CL, 0, 1)[0][2], row_of(L.CL, 0, 1)[0][2]);
}

TEST(LibDump, EmptyLibraryEmptyFile)
{
  Lib L;
  std::string p = temp_path("dump");
  EXPECT_EQ(dump_constraint_list(L.CL, p.c_str(), "w"), 0);
  EXPECT_EQ(slurp(p), "");
  undump_constraint_list(L.CL, p.c_str());
  EXPECT_EQ(L.CL->ne, 0);
  EXPECT_FALSE(exists(p));
}

TEST(LibDump, TargetSetTranslatesAndOmits)
{
  Sequence *S = make_seq({{"a", "ACDE"}, {"b", "KLMN"}, {"c", "PQRS"}});
  Constraint_list *CL = make_lib(S);
  add_pair(CL, 0, 1, 1, 2, 10);
  add_pair(CL, 1, 3, 2, 4, 20);
  Sequence *T = make_seq({{"c", "PQRS"}, {"b", "KLMN"}});
  // Numbers are those of the target, c = 0 and b = 1, but the rows come in the library's order, b
  // before c. The pair a-b is left out because the target has no a.
  EXPECT_EQ(dump_text(CL, T), "0 4 20 1 0 1 3 1 3 20 1 0 0 4 ");
  free_sequence(T, -1);
  free_constraint_list_full(CL);
}

TEST(LibDump, FrozenLibraryHandsBackOnlyWhatChanged)
{
  Lib L;
  freeze_constraint_list(L.CL);
  add_pair(L.CL, 0, 2, 1, 2, 30);
  EXPECT_EQ(dump_text(L.CL), "1 2 30 1 0 0 2 0 2 30 1 0 1 2 ");
  unfreeze_constraint_list(L.CL);

  // Rows already filled: a new pair sorting before old ones, a raised
  // weight and a second contribution to an old pair.
  add_pair(L.CL, 0, 3, 2, 5, 40);
  add_pair(L.CL, 0, 3, 2, 6, 40);
  // P must equal L as it stands at the second freeze, because the dump taken after it carries just
  // the later changes.
  Lib P;  // the parent's copy
  add_pair(P.CL, 0, 2, 1, 2, 30);
  add_pair(P.CL, 0, 3, 2, 5, 40);
  add_pair(P.CL, 0, 3, 2, 6, 40);
  freeze_constraint_list(L.CL);
  add_pair(L.CL, 0, 3, 1, 1, 15);
  add_pair(L.CL, 0, 3, 2, 5, 60);
  add_pair(L.CL, 0, 3, 2, 6, 10);
  std::string p = temp_file("dump", dump_text(L.CL));
  undump_constraint_list(P.CL, p.c_str());
  unfreeze_constraint_list(L.CL);
  EXPECT_EQ(canonical(P.CL), canonical(L.CL));
}

TEST(LibDumpDeathTest, CutOrDamagedDumpIsRefused)
{
  Lib L;
  add_pair(L.CL, 0, 1, 2, 3, 30);
  std::string whole = dump_text(L.CL);
  // A cut that ends on an entry boundary reads as a shorter dump: the
  // caller refuses it by its writer's exit status.
  for (size_t cut : {whole.size() - 1, whole.size() - 2, whole.size() / 2 + 2, (size_t)3}) {
    // The whole dump is 30 bytes, 15 for each entry. The cuts at 29 and 28 lose the final space
    // and the final digit, 17 stops one integer into the second entry, and 3 leaves a number
    // without its closing space.
    std::string p = temp_file("dump", whole.substr(0, cut));
    Lib R;
    EXPECT_EXIT(undump_constraint_list(R.CL, p.c_str()), testing::ExitedWithCode(1), "is cut short") << cut;
    remove(p.c_str());
  }
  std::string p = temp_file("dump", "1 2 x 4 5 6 7 ");
  Lib R;
  EXPECT_EXIT(undump_constraint_list(R.CL, p.c_str()), testing::ExitedWithCode(1), "not a number");
  remove(p.c_str());
  // Seven complete integers pass the length check; the sixth, the owner, names sequence 9, which
  // the library does not have.
  p = temp_file("dump", "1 2 3 4 5 9 1 ");
  EXPECT_EXIT(undump_constraint_list(R.CL, p.c_str()), testing::ExitedWithCode(1), "Library out of bounds");
  remove(p.c_str());
}
