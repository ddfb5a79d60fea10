#include "library/method_log.h"

#include "formats/alphabet/name_codes.h"
#include "runtime/errors.h"

namespace {

void log_name_codes(int root) {
  if (!root) return;
  char *codes = decode_name(nullptr, ZV_CODELIST);
  if (codes) add_method_output2method_log(nullptr, nullptr, nullptr, nullptr, codes);
}

}  // namespace

int add_method_output2method_log(const char *, const char *, Alignment *, Constraint_list *, const char *) {
  return 0;
}

void connect_method_log_exit_step(void) { add_exit_step(log_name_codes); }
