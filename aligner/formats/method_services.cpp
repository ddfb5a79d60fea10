#include "formats/method_services.h"

int is_in_pre_set_method_list(char *name)
{
  (void)name;
  return 0;
}
