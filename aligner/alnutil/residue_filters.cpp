#include "alnutil/residue_filters.h"

#include <cstring>

#include "runtime/memory.h"
#include "runtime/strings.h"

char *complement_string(const char *s) {
  if (!s) return nullptr;
  size_t n = strlen(s);
  char *c = (char *)vcalloc(n + 1, sizeof(char));
  static const char kFrom[] = "ATGCatgc", kTo[] = "TACGtacg";
  for (size_t i = 0; i < n; i++) {
    const char *p = strchr(kFrom, s[i]);
    c[i] = p ? kTo[p - kFrom] : s[i];
  }
  return invert_string2(c);
}
