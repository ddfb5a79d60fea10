// Custom residue-pair scoring slots.
#include "library/custom_pair_scores.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/errors.h"
#include "system/file_access.h"
#include "system/file_utils.h"

namespace {

// Maps slot names to residue-pair scoring functions, of which only slot 1 does more than return 0.
// Slot 1 asks the connected reader for strings, writes them to a file and ends the run. The reader
// is held in this one pointer, so it has to be connected before slot 1 runs, or the file carries
// just the closing "TEST OK".
Custom_score_strings score_strings = nullptr;

}  // namespace

void connect_custom_score_strings(Custom_score_strings f) { score_strings = f; }

int custom_pair_score_function1(Constraint_list *CL, int, int, int, int)
{
  int n = 0;
  char **strings = score_strings ? score_strings(CL, &n) : nullptr;
  FILE *fp = vfopen("test_file", "w");
  for (int i = 0; strings && i < n; i++) fprintf(fp, "\n\t%s", strings[i]);
  fprintf(fp, "\nTEST OK");
  vfclose(fp);
  myexit(EXIT_SUCCESS);
  return 0;
}

#define ZERO_SLOT(k) \
  int custom_pair_score_function##k(Constraint_list *, int, int, int, int) { return 0; }
ZERO_SLOT(2)
ZERO_SLOT(3)
ZERO_SLOT(4)
ZERO_SLOT(5)
ZERO_SLOT(6)
ZERO_SLOT(7)
ZERO_SLOT(8)
ZERO_SLOT(9)
ZERO_SLOT(10)
#undef ZERO_SLOT

Custom_pair_score custom_pair_score_function(const char *name)
{
  static const Custom_pair_score slots[] = {
      custom_pair_score_function1, custom_pair_score_function2, custom_pair_score_function3,
      custom_pair_score_function4, custom_pair_score_function5, custom_pair_score_function6,
      custom_pair_score_function7, custom_pair_score_function8, custom_pair_score_function9,
      custom_pair_score_function10};
  // k counts from 1 like the names, the array from 0: "custom_pair_score_function3" returns
  // slots[2]. A null name matches nothing.
  for (int k = 1; k <= 10; k++)
    if (name && std::string(name) == "custom_pair_score_function" + std::to_string(k)) return slots[k - 1];
  return nullptr;
}
