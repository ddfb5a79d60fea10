/*
 * Remembers the first caller's pid and compares later callers with it.
 */
#include "system/process_root.h"

#include <unistd.h>

namespace {
int root_pid = 0;
}

int is_rootpid() {
  if (!root_pid) root_pid = static_cast<int>(getpid());
  return root_pid == static_cast<int>(getpid());
}

int get_root_pid() { return root_pid; }
