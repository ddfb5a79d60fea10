/*
 * Converts and compares text without regard to case, and reads an address from decimal text; null
 * is accepted throughout.
 */
#include "base/text_case.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

char *lower_string(char *text) {
  // The cast matters because tolower is undefined for negative values other than EOF.
  for (char *p = text; p && *p; p++) *p = (char)tolower((unsigned char)*p);
  return text;
}

char *upper_string(char *text) {
  for (char *p = text; p && *p; p++) *p = (char)toupper((unsigned char)*p);
  return text;
}

int strim(const char *a, const char *b) {
  // Two nulls are not equal here, while the prefix test below accepts them.
  if (!a || !b) return 0;
  if (strlen(a) != strlen(b)) return 0;
  for (; *a; a++, b++)
    if (tolower((unsigned char)*a) != tolower((unsigned char)*b)) return 0;
  return 1;
}

int case_insensitive_strcmp(const char *a, const char *b) {
  if (!a && !b) return 1;
  if (!a) return 0;
  size_t n = strlen(a);
  // An empty beginning fits even a null b, so this comes before the check of b.
  if (n == 0) return 1;
  if (!b) return 0;
  for (size_t i = 0; i < n; i++) {
    if (tolower((unsigned char)a[i]) != tolower((unsigned char)b[i])) return 0;
    if (!b[i]) return 0;
  }
  return 1;
}

void *atop(const char *text) {
  if (!text) return nullptr;
  return reinterpret_cast<void *>(strtol(text, nullptr, 10));
}
