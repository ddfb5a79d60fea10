#include "formats/method_services.h"

namespace {

int (*pre_set_lookup)(char *) = nullptr;

}  // namespace

void connect_pre_set_method_list(int (*lookup)(char *name)) { pre_set_lookup = lookup; }

int is_pre_set_method(char *name) { return pre_set_lookup && name ? pre_set_lookup(name) : 0; }
