/*
 * Classifies and cleans lines of text in place, and prints messages to standard error. The
 * functions warning, error and fatal hand their arguments to message, so they differ only in the
 * heading, except that fatal then ends the run through myexit. The allocation wrappers call fatal
 * on a null block, which is why their callers need no null test.
 */
#include "formats/console.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/errors.h"
#include "base/memory.h"
#include "base/text_case.h"

int linetype(const char *line, const char *code) {
  return line && code && strncmp(line, code, strlen(code)) == 0;
}

// Digits, '*' and '.' count as blank besides white space, so a ruler or a mark line such as " 10
// **.*" separates blocks like an empty line. Null is blank too.
int blankline(const char *line) {
  for (const char *p = line; p && *p && *p != '\n'; p++) {
    unsigned char c = (unsigned char)*p;
    if (!isdigit(c) && !isspace(c) && c != '*' && c != '.') return 0;
  }
  return 1;
}

char *rtrim(char *s) {
  if (!s) return s;
  size_t n = strlen(s);
  while (n > 0 && isspace((unsigned char)s[n - 1])) s[--n] = '\0';
  return s;
}

char *blank_to_(char *s) {
  for (char *p = s; p && *p; p++)
    if (strchr(";,():", *p)) *p = '_';
  return s;
}

char *lowstr(char *s) { return lower_string(s); }

char *upstr(char *s) { return upper_string(s); }

// Keeps name up to its last dot, or adds one: "ab.aln" gives "ab." and "ab" gives "ab.". A dot
// before the last ']' does not count, so "[x.y]ab" gives "[x.y]ab.".
void get_path(const char *name, char *target) {
  strcpy(target, name);
  size_t n = strlen(target);
  if (n && target[n - 1] == '.') return;
  char *dot = strrchr(target, '.');
  char *bracket = strrchr(target, ']');
  if (dot && (!bracket || dot > bracket)) {
    dot[1] = '\0';
    return;
  }
  strcat(target, ".");
}

static void message(const char *head, const char *fmt, va_list ap) {
  fprintf(stderr, "\n\n%s", head);
  vfprintf(stderr, fmt, ap);
  fprintf(stderr, "\n\n");
}

void warning(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  message("WARNING: ", fmt, ap);
  va_end(ap);
}

void error(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  message("ERROR: ", fmt, ap);
  va_end(ap);
}

void fatal(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  message("FATAL ERROR: ", fmt, ap);
  va_end(ap);
  myexit(1);
}

void *ckalloc(size_t bytes) {
  void *p = vcalloc(bytes, 1);
  if (!p) fatal("Out of memory\n");
  return p;
}

void *ckvrealloc(void *block, size_t bytes) {
  void *p = vrealloc(block, bytes);
  if (!p) fatal("Out of memory\n");
  return p;
}

void *ckfree(void *block) {
  vfree(block);
  return nullptr;
}
