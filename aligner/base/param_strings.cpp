// Formatted scanning and parameter strings.
#include "base/param_strings.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#define DIGITS "0123456789ABCDEF"

// A character that is no digit comes back as its own code, so read_digits asks my_isnumber before
// calling this.
int tonumber(char c)
{
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c;
}

int my_isnumber(char c, int base)
{
  if (base < 1 || base > 16) return 0;
  // The position in DIGITS is the digit's value: 'B' sits at 11, so it counts in base 12 but not
  // in base 11.
  const char *p = strchr(DIGITS, c);
  return c != '\0' && p && (p - DIGITS) < base;
}

char *strscn(const char *text, const char *set)
{
  if (!text || !set) return nullptr;
  for (; *text; text++)
    if (strchr(set, *text)) return (char *)text;
  return nullptr;
}

// Reads digits of base (after leading zeros, and for base 16 an "x" and the
// zeros after it) from p; 64-bit accumulation, 2147483647 on overflow.
static const char *read_digits(const char *p, int base, int64_t *value, bool *any)
{
  *any = false;
  // A lone "0" is used up here, so any must be set before the digit loop runs. In base 16, "0x1F"
  // loses its "0x" and gives 1 * 16 + 15 = 31.
  while (*p == '0') { p++; *any = true; }
  if (base == 16 && *p == 'x') {
    p++;
    while (*p == '0') { p++; *any = true; }
  }
  uint64_t v = 0;
  bool overflow = false;
  while (my_isnumber(*p, base)) {
    uint64_t d = (uint64_t)tonumber(*p);
    // The first test keeps v * base + d from wrapping in 64 bits, the second keeps the result
    // within int64_t. After an overflow the loop still passes over the remaining digits, so the
    // returned pointer lies behind the whole number.
    if (v > (UINT64_MAX - d) / (uint64_t)base || v * base + d > (uint64_t)INT64_MAX) overflow = true;
    else v = v * base + d;
    p++;
    *any = true;
  }
  *value = overflow ? 2147483647 : (int64_t)v;
  return p;
}

unsigned long long strtou(const char *text, int base, char **end)
{
  int64_t v = 0;
  bool any;
  const char *p = read_digits(text, base, &v, &any);
  if (end) *end = (char *)p;
  return (unsigned long long)v;
}

long long strtoi(const char *text, int base, char **end)
{
  int sign = 1;
  const char *p = text;
  // The increment steps over either sign, and only '-' makes the result negative.
  if (*p == '-' || *p == '+') sign = (*p++ == '-') ? -1 : 1;
  int64_t v = 0;
  bool any;
  p = read_digits(p, base, &v, &any);
  if (end) *end = (char *)p;
  return sign * v;
}

// Stores an integer in the destination width the size modifier gives.
static void store_int(va_list &ap, int size, int64_t v, bool is_unsigned)
{
  // The size must match the type of the caller's pointer. The list comes by reference, so the next
  // conversion finds the next argument.
  if (size == 1) {
    if (is_unsigned) *va_arg(ap, unsigned short *) = (unsigned short)v;
    else *va_arg(ap, short *) = (short)v;
  } else if (size == 2) {
    if (is_unsigned) *va_arg(ap, uint64_t *) = (uint64_t)v;
    else *va_arg(ap, int64_t *) = v;
  } else {
    if (is_unsigned) *va_arg(ap, unsigned *) = (unsigned)v;
    else *va_arg(ap, int *) = (int)v;
  }
}

int my_vsscanf(const char *input, const char *format, va_list ap_in)
{
  if (!input || !format) return 0;
  va_list ap;
  // Arguments are taken from a copy, which leaves ending the original list to the caller.
  va_copy(ap, ap_in);
  const char *p = input;
  int count = 0;
  bool in_conv = false, suppress = false;
  long width = 0;
  int size = 0;
  for (const char *f = format; *f; f++) {
    char c = *f;
    if (c == '%') {
      in_conv = true; suppress = false; width = 0; size = 0;
      continue;
    }
    if (!in_conv) continue;
    if (c == '*') { suppress = true; continue; }
    if (isdigit((unsigned char)c)) {
      width = width * 10 + (c - '0');
      // The cap keeps a long run of width digits from overflowing; only "%s" uses the width.
      if (width > 2147483647) width = 2147483647;
      continue;
    }
    if (c == 'h' || c == 'n') { size = 1; continue; }
    if (c == 'l') { size = 2; continue; }
    in_conv = false;
    const char *start_set = nullptr;
    switch (c) {
      case 'd': case 'i': start_set = "1234567890-+"; break;
      case 'u': start_set = "1234567890"; break;
      case 'x': start_set = "1234567890xabcdefABCDEF"; break;
      case 'e': case 'f': case 'g': start_set = "1234567890.e+-"; break;
      case 's': case 'c': break;
      // An unknown conversion letter is dropped without taking an argument.
      default: continue;
    }
    if (start_set) {
      while (*p && !strchr(start_set, *p)) p++;
      // When the input runs out before a number can start, the whole scan ends and later
      // destinations stay untouched. Otherwise "x=1-2" read with "%d%d" gives 1 and -2, as the
      // sign belongs to the start set.
      if (!*p) break;
    }
    if (c == 'd' || c == 'i' || c == 'u' || c == 'x') {
      int sign = 1;
      if ((c == 'd' || c == 'i') && (*p == '-' || *p == '+')) sign = (*p++ == '-') ? -1 : 1;
      int64_t v;
      bool any;
      p = read_digits(p, (c == 'x') ? 16 : 10, &v, &any);
      if (!any) continue;
      if (!suppress) {
        store_int(ap, size, sign * v, c == 'u' || c == 'x');
        count++;
      }
    } else if (c == 'e' || c == 'f' || c == 'g') {
      char *end;
      double v = strtod(p, &end);
      if (end == p) continue;
      p = end;
      if (!suppress) {
        if (size == 1) *va_arg(ap, float *) = (float)v;
        else *va_arg(ap, double *) = v;
        count++;
      }
    } else if (c == 's') {
      char *dest = va_arg(ap, char *);
      long max = width > 0 ? width : ZV_SCAN_WORD_MAX;
      while (*p && isspace((unsigned char)*p)) p++;
      long n = 0;
      while (*p && !isspace((unsigned char)*p)) {
        // Characters beyond the limit are passed over but not stored: "%3s" on "abcdef gh" stores
        // "abc", and the next conversion starts at " gh".
        if (n < max) dest[n++] = *p;
        p++;
      }
      dest[n] = '\0';
      count++;
    } else {  // 'c'
      // Blanks are not skipped here, and at the end of the input '\0' is stored and still counted.
      char *dest = va_arg(ap, char *);
      *dest = *p;
      if (*p) p++;
      count++;
    }
  }
  va_end(ap);
  return count;
}

int strscanf(const char *input, const char *marker, const char *format, ...)
{
  if (!input || !marker) return 0;
  const char *at = strstr(input, marker);
  if (!at) return 0;
  va_list ap;
  va_start(ap, format);
  int n = my_vsscanf(at + strlen(marker), format, ap);
  va_end(ap);
  return n;
}

int strget_param(const char *parameters, const char *key, const char *def, const char *format, ...)
{
  // Null parameters return before the default is scanned, so the destinations keep their values.
  if (!parameters) return 0;
  va_list ap;
  va_start(ap, format);
  int n;
  const char *at = key ? strstr(parameters, key) : nullptr;
  if (at) {
    // The value is edited in a copy because parameters is const. For key "_MODE_",
    // "predict__NPOS_2" becomes "predict NPOS_2", so "%s" stops after "predict".
    std::string copy(at + strlen(key));
    for (size_t k; (k = copy.find("__")) != std::string::npos;) copy.replace(k, 2, " ");
    n = my_vsscanf(copy.c_str(), format, ap);
  } else {
    // A null default makes my_vsscanf return 0 and store nothing.
    n = my_vsscanf(def, format, ap);
  }
  va_end(ap);
  return n;
}
