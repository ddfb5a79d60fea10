// The outside profile engines on a real pair with the Debian programs:
// rows of one length holding their residues; a failing program stops the
// run, and so does output that leaves rows unaligned or missing.
#include "msa/outside_profile_pair.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "records/alignment.h"
#include "base/arrays.h"
#include "base/memory.h"
#include "base/tests/private_dir.h"
#include "records/tests/test_util.h"

namespace {

const char *const SEQ_A = "MKVLAAGIVGLLLAQSTHEEKWRRCPDGLNAVFKEAGHGRSTVVAEKLW";
const char *const SEQ_B = "MKVLAGIVGLLAQSTHDEKWRKCPEGLNAVFREAGHGRSSVVAEKLW";
// The two-row group is an alignment with a gap (clustalo takes no gapless
// group of several rows as a profile).
const char *const SEQ_C = "MRVLAGIVGLLAQSTHDEKW-KCPEGLNAIFREAGHGRSSVVAEKLW";

std::string ungapped(const std::string &r) {
  std::string s;
  for (char c : r)
    if (c != '-') s += c;
  return s;
}

typedef int (*Engine)(Alignment *, int *, int **, Constraint_list *);

void check_engine(Engine engine) {
  Alignment *A = zvt::make_aln({{"a", SEQ_A}, {"b", SEQ_B}, {"c", SEQ_C}});
  int *ns = static_cast<int *>(vcalloc(2, sizeof(int)));
  int **ls = declare_int(2, 2);
  ns[0] = 1, ns[1] = 2;
  ls[0][0] = 0, ls[1][0] = 1, ls[1][1] = 2;
  EXPECT_EQ(engine(A, ns, ls, nullptr), 100);
  const std::vector<std::string> rows = zvt::rows_of(A);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ((int)rows[0].size(), A->len_aln);
  EXPECT_EQ(rows[1].size(), rows[0].size());
  EXPECT_EQ(rows[2].size(), rows[0].size());
  EXPECT_GE(A->len_aln, (int)std::string(SEQ_A).size());
  EXPECT_EQ(ungapped(rows[0]), SEQ_A);
  EXPECT_EQ(ungapped(rows[1]), SEQ_B);
  EXPECT_EQ(ungapped(rows[2]), ungapped(SEQ_C));
  vfree(ns);
  free_int(ls, -1);
  free_aln(A);
}

// A folder whose program of that name ends with the given status and
// writes nothing.
std::string failing_program(const char *name, int status) {
  std::string dir = private_test_path("zv_failing_" + (name + std::to_string(status)));
  mkdir(dir.c_str(), 0700);
  const std::string path = dir + "/" + name;
  FILE *f = fopen(path.c_str(), "w");
  fprintf(f, "#!/bin/sh\nexit %d\n", status);
  fclose(f);
  chmod(path.c_str(), 0700);
  return dir;
}

// The first two sequences aligned with dir first on the PATH.
void align_pair(Engine engine, const std::string &dir) {
  setenv("PATH", (dir + ":" + getenv("PATH")).c_str(), 1);
  Alignment *A = zvt::make_aln({{"a", SEQ_A}, {"b", SEQ_B}});
  int *ns = static_cast<int *>(vcalloc(2, sizeof(int)));
  int **ls = declare_int(2, 1);
  ns[0] = ns[1] = 1;
  ls[1][0] = 1;
  engine(A, ns, ls, nullptr);
}

}  // namespace

TEST(OutsideProfile, ClustaloAlignsTheGroups) { check_engine(co_pair_wise); }

TEST(OutsideProfile, HhalignAlignsTheGroups) { check_engine(hh_pair_wise); }

TEST(OutsideProfileDeathTest, FailingProgramsStopTheRun) {
  const struct {
    const char *program;
    Engine engine;
    int status;
    const char *message;
  } cases[] = {{"clustalo", co_pair_wise, 1, ""},
               {"hhmake", hh_pair_wise, 1, ""},
               {"hhalign", hh_pair_wise, 1, ""},
               {"clustalo", co_pair_wise, 0, "clustalo left rows of the two groups unaligned or missing"},
               {"hhmake", hh_pair_wise, 0, "hhmake wrote no model"},
               {"hhalign", hh_pair_wise, 0, "hhalign left the two groups unaligned"}};
  for (const auto &c : cases) {
    const std::string dir = failing_program(c.program, c.status);
    EXPECT_EXIT(align_pair(c.engine, dir), testing::ExitedWithCode(1), c.message) << c.program << " " << c.status;
  }
}
