#include "library/residue_pairs.h"

#include <cstdio>

#include "runtime/errors.h"
#include "runtime/program_info.h"

Constraint_list *add_entry2list(int *, Constraint_list *CL) {
  printf_exit(1, stderr, "\nadding residue pairs to the library is not available in this build [FATAL:%s]\n", PROGRAM);
  return CL;
}
