/*
 * Prints report lines about the program, its command line and its parameters to the caller's
 * stream, from state kept for the whole process, with in_cl pointing at a static empty text until
 * set_command_line gives it a copy.
 */
#include "base/program_info.h"

#include <cstring>

#include "base/memory.h"
#include "base/strings.h"

static char empty_cl[1] = "";
char *in_cl = empty_cl;

namespace {
int warning_mode = 0;
enum { MAX_PRINTED_PARAM = 1000 };
const char *printed_param[MAX_PRINTED_PARAM];
int n_printed_param = 0;
}  // namespace

FILE *print_program_information(FILE *stream, const char *text) {
  fprintf(stream, "# Results Produced with %s %s (%s)\n", PROGRAM, VERSION, BUILD_INFO);
  fprintf(stream, "# %s is available from %s\n", PROGRAM, ZV_WEB_ADDRESS);
  fprintf(stream, "# Register on: %s\n", ZV_DISCUSSION_GROUP);
  if (text) fprintf(stream, "# %s\n", text);
  return stream;
}

FILE *print_command_line(FILE *stream) {
  fprintf(stream, "# Command Line: %s [PROGRAM:%s]\n", in_cl, PROGRAM);
  return stream;
}

void set_command_line(const char *text) {
  char *old = in_cl;
  if (text) {
    size_t n = strlen(text) + 1;
    in_cl = static_cast<char *>(vcalloc(n, 1));
    memcpy(in_cl, text, n);
  } else {
    in_cl = empty_cl;
  }
  // The old text goes only after the copy is made, so text may be in_cl itself. The static
  // empty_cl has no block header and must not reach vfree.
  if (old != empty_cl) vfree(old);
}

int set_warning_mode(int mode) { return warning_mode = mode; }
int get_warning_mode(void) { return warning_mode; }

int print_param(const char *text, FILE *stream) {
  // Texts are matched by address, not content; once the table is full, new ones are printed on
  // every call.
  for (int i = 0; i < n_printed_param; i++)
    if (printed_param[i] == text) return 0;
  if (n_printed_param < MAX_PRINTED_PARAM) printed_param[n_printed_param++] = text;
  fprintf(stream, "\nPARAMETERS: %s\n", text);
  return 1;
}
