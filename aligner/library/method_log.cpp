#include "library/method_log.h"

int add_method_output2method_log(const char *, const char *, Alignment *, Constraint_list *, const char *) {
  return 0;
}
